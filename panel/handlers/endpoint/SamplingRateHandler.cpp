/*
 * Drives the sampling-rate page. It asks the driver which formats the device takes, lays the
 * supported rate buttons out in the grid, offers only the bit depths the current rate allows, and
 * shows the diagram for the chosen rate and depth. InitUI rebuilds the whole page from the device
 * and runs again after each rate or DTS click, while a bit-depth click refreshes only the depth
 * part. CaptureRatePositions must run before ShowSupportedRates moves any canvas, because the grid
 * slots come from the markup's original positions.
 */
#include "handlers/endpoint/SamplingRateHandler.h"

#include <cstring>
#include <iterator>

#include "device/DriverInstance.h"
#include "handlers/endpoint/PageHelpers.h"
#include "shell/AppServices.h"
#include "ui/SkinCtrl.h"

using namespace pagehelp;

const SampleRateCanvasRow SampleRateCanvasTable[kSampleRateCount] = {
    {44100, L"Canvas44100", L"Hz44100", L"Diagram44100"},     {48000, L"Canvas48000", L"Hz48000", L"Diagram48000"},
    {88200, L"Canvas88200", L"Hz88200", L"Diagram88200"},     {96000, L"Canvas96000", L"Hz96000", L"Diagram96000"},
    {176400, L"Canvas176400", L"Hz176400", L"Diagram176400"}, {192000, L"Canvas192000", L"Hz192000", L"Diagram192000"},
    {384000, L"Canvas384000", L"Hz384000", L"Diagram384000"},
};

namespace {

constexpr wchar_t kRateKey[] = L"DevSampleRateControl";
constexpr wchar_t kBitsKey[] = L"DevBitDepthControl";
constexpr wchar_t kChannelsKey[] = L"DevChannelNumControl";
constexpr wchar_t kDtsKey[] = L"DTSInteractiveControl";
constexpr wchar_t kDefaultRateButton[] = L"Hz48000";
constexpr wchar_t kDefaultRateDiagram[] = L"Diagram48000";

// The markup's grid read row by row: the slots the supported rates fill in table order.
constexpr const wchar_t* kGridOrder[kSampleRateCount] = {
    L"Canvas44100", L"Canvas96000", L"Canvas48000", L"Canvas176400", L"Canvas88200", L"Canvas192000", L"Canvas384000",
};

struct BitDepthRow {
    WORD bits;
    const wchar_t* canvas;
    const wchar_t* button;
    const wchar_t* diagram;
};
constexpr BitDepthRow kBitDepths[] = {
    {16, L"Canvas16", L"BitDepth16", L"Diagram16Bits"},
    {24, L"Canvas24", L"BitDepth24", L"Diagram24Bits"},
    {32, L"Canvas32", L"BitDepth32", L"Diagram32Bits"},
};

// "IsSupportFormat": 1 when the device takes the format.
bool IsFormatSupported(int channels, int bits, int rate)
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return false;
    unsigned char parameter[8] = {};
    const WORD channels16 = static_cast<WORD>(channels);
    const WORD bits16 = static_cast<WORD>(bits);
    const UINT32 rate32 = static_cast<UINT32>(rate);
    std::memcpy(parameter, &channels16, 2);
    std::memcpy(parameter + 2, &bits16, 2);
    std::memcpy(parameter + 4, &rate32, 4);
    int supported = 0;
    return driver->GetProperty(L"IsSupportFormat", &supported, 1, 4, parameter, 4, 8, 1, 0) == 0 && supported == 1;
}

int ReadChannelCount()
{
    int channels = 0;
    // A failed read leaves 0.
    ReadInt(kChannelsKey, channels, Read::Refreshing, 2);
    return channels;
}

}  // namespace

int CSamplingRateHandler::SetSampleRate(int nRate) { return WriteInt(kRateKey, nRate); }

int CSamplingRateHandler::GetSampleRate()
{
    int rate = 0;
    ReadInt(kRateKey, rate);
    return rate;
}

int CSamplingRateHandler::SetBitDepth(WORD nBits)
{
    const int result = WriteInt(kBitsKey, nBits, 1, 2);
    // The notification goes out whether or not the write succeeded.
    NotifySettingChanged(kBitsKey, 0);
    return result;
}

WORD CSamplingRateHandler::GetBitDepth()
{
    int bits = 0;
    ReadInt(kBitsKey, bits, Read::Refreshing, 2);
    return static_cast<WORD>(bits);
}

int CSamplingRateHandler::IsSupportDTSInteractive() { return IsFeatureSupported(L"IsSupportDTSInteractive"); }

int CSamplingRateHandler::SetDTSInteractive(int nOn) { return WriteInt(kDtsKey, nOn != 0 ? 1 : 0); }

int CSamplingRateHandler::GetDTSInteractive()
{
    if (!IsSupportDTSInteractive()) return 0;
    int on = 0;
    ReadInt(kDtsKey, on);
    return on == 1 ? 1 : 0;
}

void CSamplingRateHandler::CaptureRatePositions()
{
    // Only the first call records positions; any later call would read canvases that
    // ShowSupportedRates has already moved.
    if (m_nPositionsCaptured) return;
    m_nPositionsCaptured = 1;
    for (int slot = 0; slot < kSampleRateCount; ++slot) {
        if (CxSkinCtrl* canvas = FindControl(kGridOrder[slot])) {
            const CPoint position = canvas->GetPosition();
            m_ratePositions[slot] = POINT{position.x, position.y};
        }
    }
}

void CSamplingRateHandler::ShowSupportedRates()
{
    const int channels = ReadChannelCount();
    const WORD bits = GetBitDepth();
    int nextSlot = 0;
    for (const SampleRateCanvasRow& row : SampleRateCanvasTable) {
        const bool supported = IsFormatSupported(channels, bits, row.rate);
        CxSkinCtrl* canvas = FindControl(row.canvas);
        if (canvas == nullptr) continue;
        canvas->EnableWindow(TRUE, FALSE);
        if (supported) {
            // Supported rates fill the slots in table order, so gaps close up. With 88200
            // unsupported, 44100 takes slot 0, 48000 slot 1 and 96000 slot 2, which holds the
            // position captured from Canvas48000. A rate whose canvas is missing uses no slot.
            const POINT& slot = m_ratePositions[nextSlot++];
            canvas->SetPosition(slot.x, slot.y);
        }
        canvas->SetVisible(supported, FALSE);
    }
}

void CSamplingRateHandler::UpdateBitDepths(int nEnable)
{
    Enable(*this, L"CanvasBitDepth", nEnable != 0, false);
    // Only 1 recomputes the depth buttons. A value of 0 just disables the group, which InitUI does
    // while DTS Interactive is selected.
    if (nEnable == 1) {
        const int channels = ReadChannelCount();
        const int rate = GetSampleRate();
        bool supported[std::size(kBitDepths)] = {};
        int count = 0;
        for (size_t i = 0; i < std::size(kBitDepths); ++i) {
            // Each depth is tested with the current channel count and rate. If only 24 bits
            // passes, count is 1, and all three canvases and DiagramBits are hidden.
            supported[i] = IsFormatSupported(channels, kBitDepths[i].bits, rate);
            Enable(*this, kBitDepths[i].canvas, true, false);
            count += supported[i] ? 1 : 0;
        }
        // One depth only leaves nothing to choose.
        for (size_t i = 0; i < std::size(kBitDepths); ++i)
            Show(*this, kBitDepths[i].canvas, supported[i] && count >= 2, true);
        Show(*this, L"DiagramBits", count >= 2, true);
    }
    Enable(*this, L"DiagramBits", true, false);
}

void CSamplingRateHandler::CheckBitDepthButton()
{
    const WORD bits = GetBitDepth();
    // Any other value, including 0 from a failed read, checks the 16-bit button.
    CheckRadio(*this, bits == 24 ? L"BitDepth24" : bits == 32 ? L"BitDepth32" : L"BitDepth16", false);
}

void CSamplingRateHandler::ShowDiagram(int nKind)
{
    const wchar_t* chosen = nullptr;
    // All rate diagrams are hidden first, then the match is shown, or the 48000 diagram when the
    // stored rate is in no row. Depth diagrams hide all but the match and fall back to the 16-bit
    // one.
    if (nKind == DiagramRate) {
        const int rate = GetSampleRate();
        chosen = kDefaultRateDiagram;
        for (const SampleRateCanvasRow& row : SampleRateCanvasTable) {
            Show(*this, row.diagram, false, false);
            if (row.rate == rate) chosen = row.diagram;
        }
    } else {
        const WORD bits = GetBitDepth();
        chosen = kBitDepths[0].diagram;
        for (const BitDepthRow& row : kBitDepths) {
            if (row.bits == bits) chosen = row.diagram;
        }
        for (const BitDepthRow& row : kBitDepths) {
            // This is a pointer comparison; in this branch chosen always points into kBitDepths.
            if (row.diagram != chosen) Show(*this, row.diagram, false, false);
        }
    }
    Show(*this, chosen, true, true);
    Enable(*this, chosen, true, false);
}

void CSamplingRateHandler::InitUI()
{
    CaptureRatePositions();
    ShowSupportedRates();
    int enableBits = 1;
    bool dtsSelected = false;
    if (FindControl(L"CanvasDTSInteractive") != nullptr) {
        const int dts = IsSupportDTSInteractive();
        Show(*this, L"CanvasDTSInteractive", dts != 0, false);
        // While DTS Interactive is on, its radio takes the place of a rate radio and the bit
        // depths stay disabled.
        if (dts && GetDTSInteractive() == 1) {
            enableBits = 0;
            dtsSelected = CheckRadio(*this, L"DTSInteractive", false);
        }
    }
    if (!dtsSelected) {
        const int rate = GetSampleRate();
        bool checked = false;
        for (const SampleRateCanvasRow& row : SampleRateCanvasTable) {
            if (row.rate == rate) checked = CheckRadio(*this, row.button, false);
        }
        // If no row matches the stored rate, or its radio is missing, the 48000 radio is checked
        // instead.
        if (!checked) CheckRadio(*this, kDefaultRateButton, false);
    }
    CheckBitDepthButton();
    UpdateBitDepths(enableBits);
    ShowDiagram(DiagramRate);
    ShowDiagram(DiagramBitDepth);
    Repaint(*this);
}

void CSamplingRateHandler::NotifyFormatChanged()
{
    NotifySettingChanged(kRateKey, 1);
    NotifySettingChanged(kDtsKey, 1);
}

int CSamplingRateHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == L"DTSInteractive") {
        SetDTSInteractive(1);
        // DTS state decides whether a rate radio is checked and whether the depths are enabled, so
        // the whole page is rebuilt.
        InitUI();
        NotifyFormatChanged();
        return 1;
    }
    for (const BitDepthRow& row : kBitDepths) {
        if (name != row.button) continue;
        // SetBitDepth sends its own notification with 0, and NotifyFormatChanged follows once the
        // page is redrawn.
        SetBitDepth(row.bits);
        ShowDiagram(DiagramBitDepth);
        UpdateBitDepths(1);
        Repaint(*this);
        NotifyFormatChanged();
        return 1;
    }
    for (const SampleRateCanvasRow& row : SampleRateCanvasTable) {
        if (name != row.button) continue;
        SetSampleRate(row.rate);
        NotifySettingChanged(kRateKey, 1);
        // The rebuild re-tests which bit depths the new rate allows.
        InitUI();
        NotifyFormatChanged();
        return 1;
    }
    return 0;
}

BOOL CSamplingRateHandler::IsModified()
{
    // The rate is compared as 4 bytes and the depth as 2; a failed read leaves 0 on that side.
    int live = 0;
    int cached = 0;
    ReadInt(kRateKey, live, Read::Live);
    ReadInt(kRateKey, cached, Read::Cached);
    if (live != cached) return TRUE;
    live = cached = 0;
    ReadInt(kBitsKey, live, Read::Live, 2);
    ReadInt(kBitsKey, cached, Read::Cached, 2);
    return live != cached;
}
