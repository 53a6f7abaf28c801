/*
 * Runs a volume page: its sliders, dB text boxes, mute and balance buttons and listen-to-device
 * toggle are kept in step with device properties read and written through pagehelp by key. A
 * slider position of 0 to 100 is written as a scalar from 0 to 1, and a dB box holds the channel's
 * level in decibels, clamped to limits read from the device. Each slider's channel index comes
 * from its control tag, and the lookups in VolumeTables pair each slider with its dB box, its
 * partner slider and its balance switch. When that switch is on, a change to one side is carried
 * to the partner, by the same scalar distance for slider moves and the same decibels for typed
 * values.
 */
#include "handlers/endpoint/VolHandler.h"

#include <climits>
#include <cmath>
#include <cwchar>
#include <cwctype>

#include "base/Helpers.h"
#include "device/DriverInstance.h"
#include "device/EndpointTypes.h"
#include "handlers/endpoint/PageHelpers.h"
#include "handlers/endpoint/VolumeTables.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/MainHandler.h"
#include "shell/MessageBox.h"
#include "ui/SkinButton.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinSlider.h"
#include "ui/SkinTextBox.h"

namespace {

constexpr int kFloatKind = 2;
constexpr int kIntKind = 0;
// Byte size passed with every int or float value that goes through pagehelp or the driver.
constexpr int kSizeOf32 = 4;
constexpr UINT kErrorMessageType = 0x10;
// Shown for a pair whose level cannot be driven, and used in place of "-0.00".
constexpr wchar_t kZeroDb[] = L"0.00";

// Scalar writes of the analog path come from its two sliders; reads, dB writes and limits
// also from its two dB boxes.
bool IsAnalogSlider(const std::wstring& name) { return name == L"AALeft" || name == L"AARight"; }
bool IsAnalogName(const std::wstring& name) { return IsAnalogSlider(name) || name == L"AALdB" || name == L"AARdB"; }

// Picks the analog or main property; each caller chooses whether sliders only or sliders and dB
// boxes count as analog.
const wchar_t* ScalarKey(bool analog) { return analog ? L"AAVolumeScalarControl" : L"VolumeScalarControl"; }
const wchar_t* DbKey(bool analog) { return analog ? L"AAVolumeControl" : L"VolumeControl"; }

}  // namespace

// --- tables and formatting ----------------------------------------------------------------------

const BalancePair& CVolHandler::FindBalancePair(const std::wstring& name) { return FindBalancePairRow(name.c_str()); }

const ChannelLevelLabel& CVolHandler::FindChannelLevelLabel(const std::wstring& name)
{
    return FindChannelLevelLabelRow(name.c_str());
}

// Two decimals; a small negative value such as -0.004 formats as "-0.00" and is shown as "0.00".
std::wstring CVolHandler::FormatDb(float fDb)
{
    std::wstring text = FormatString(L"%.2f", static_cast<double>(fDb));
    if (text == L"-0.00") text = kZeroDb;
    return text;
}

// Reads both limits on each call; with limits -96 and 0, an input of 3.2 shows "0.00" and -120
// shows "-96.00".
std::wstring CVolHandler::FormatClampedDb(const std::wstring& name, float fDb)
{
    const float maximum = GetVolumeLimit(name, true);
    const float minimum = GetVolumeLimit(name, false);
    if (fDb >= maximum) return FormatDb(maximum);
    if (fDb <= minimum) return FormatDb(minimum);
    return FormatDb(fDb);
}

// Same bounds as FormatClampedDb but returns the number; if both limit reads fail, every value
// clamps to 0.
float CVolHandler::ClampVolumeDb(const std::wstring& name, float fDb)
{
    const float maximum = GetVolumeLimit(name, true);
    const float minimum = GetVolumeLimit(name, false);
    if (fDb >= maximum) return maximum;
    if (fDb < minimum) return minimum;
    return fDb;
}

// Keeps a computed partner scalar inside the slider's 0 to 1 range.
float CVolHandler::ClampUnit(double x)
{
    if (x >= 1.0) return 1.0f;
    if (x < 0.0) return 0.0f;
    return static_cast<float>(x);
}

// Accepts "-3.5", "12" and "7."; rejects "-", ".", "+1", "1e5", spaces and a second point.
BOOL CVolHandler::ParseDbText(const std::wstring& text, float& fValue)
{
    // An optional leading minus, then digits with at most one point, at least one digit.
    size_t i = 0;
    if (i < text.size() && text[i] == L'-') ++i;
    int digits = 0, points = 0;
    for (; i < text.size(); ++i) {
        if (text[i] >= L'0' && text[i] <= L'9') {
            ++digits;
        } else if (text[i] == L'.' && points == 0) {
            ++points;
        } else {
            return FALSE;
        }
    }
    if (digits == 0) return FALSE;
    // The string was checked above, so wcstod reads all of it.
    const double value = std::wcstod(text.c_str(), nullptr);
    // A long digit string can still overflow a float.
    if (!std::isfinite(value) || !std::isfinite(static_cast<float>(value))) return FALSE;
    fValue = static_cast<float>(value);
    return TRUE;
}

// Reads an optional sign and leading digits and stops at the first other character, so "12abc"
// gives 12 and "" or "-" gives 0; values outside int saturate to INT_MAX or INT_MIN.
int CVolHandler::ParseTag(const std::wstring& tag)
{
    size_t i = 0;
    const bool negative = i < tag.size() && tag[i] == L'-';
    if (negative || (i < tag.size() && tag[i] == L'+')) ++i;
    long long value = 0;
    for (; i < tag.size() && tag[i] >= L'0' && tag[i] <= L'9'; ++i) {
        // Digits stop accumulating once the value passes INT_MAX, so a long tag cannot overflow
        // the long long.
        if (value <= INT_MAX) value = value * 10 + (tag[i] - L'0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// --- helpers --------------------------------------------------------------------------------------

CxSkinCtrl* CVolHandler::Control(const std::wstring& name) const { return name.empty() ? nullptr : FindControl(name); }

namespace {

// Depth-first search in child order; a control whose name matches but that accept rejects still
// has its children searched.
CxSkinCtrl* FindBelow(CLayerWnd* parent, const std::wstring& name, bool (*accept)(CxSkinCtrl*))
{
    for (CLayerWnd* child = parent->GetFirstChild(); child != nullptr; child = parent->GetNextChild(child)) {
        auto* control = dynamic_cast<CxSkinCtrl*>(child);
        if (control != nullptr && control->GetName() == name && accept(control)) return control;
        if (CxSkinCtrl* found = FindBelow(child, name, accept)) return found;
    }
    return nullptr;
}

}  // namespace

CxSkinCtrl* CVolHandler::FindControlOf(const std::wstring& name, bool (*accept)(CxSkinCtrl*)) const
{
    return m_pWindow != nullptr ? FindBelow(m_pWindow, name, accept) : nullptr;
}

// A slider control is preferred, then any control of that name; its tag is the channel index, and
// a missing control gives channel 0.
int CVolHandler::ChannelOf(const std::wstring& slider) const
{
    const CxSkinCtrl* control = dynamic_cast<CxSkinCtrl*>(Find<IxSkinSlider>(slider));
    if (control == nullptr) control = Control(slider);
    return control != nullptr ? ParseTag(control->GetTag()) : 0;
}

// TRUE only when the read returns status 0; the read uses the Refreshing mode.
BOOL CVolHandler::ReadChannelVolume(const std::wstring& name, int nChannel, bool bScalar, float& fValue)
{
    const bool analog = IsAnalogName(name);
    return pagehelp::ReadFloatAt(bScalar ? ScalarKey(analog) : DbKey(analog), nChannel, fValue,
                                 pagehelp::Read::Refreshing) == 0;
}

// A failed read gives 0, which a dB box shows as 0 dB and a slider as its bottom.
float CVolHandler::GetChannelVolume(const std::wstring& name, int nChannel, bool bScalar)
{
    float value = 0.0f;
    return ReadChannelVolume(name, nChannel, bScalar, value) ? value : 0.0f;
}

// Each limit is 0 when its read fails.
float CVolHandler::GetVolumeLimit(const std::wstring& name, bool bMax)
{
    const bool analog = IsAnalogName(name);
    const wchar_t* key = analog ? (bMax ? L"GetAAMaxVol" : L"GetAAMinVol") : (bMax ? L"GetMaxVol" : L"GetMinVol");
    float value = 0.0f;
    return pagehelp::ReadValue(key, &value, kFloatKind, kSizeOf32) == 0 ? value : 0.0f;
}

BOOL CVolHandler::ReadInt(const wchar_t* key, int& nValue, int nKind)
{
    return pagehelp::ReadValue(key, &nValue, nKind, kSizeOf32) == 0;
}

BOOL CVolHandler::IsIntModified(const wchar_t* key, int nKind)
{
    return pagehelp::LiveValueChanged(key, nKind, kSizeOf32);
}

CMainHandler* CVolHandler::MainHandler() const { return dynamic_cast<CMainHandler*>(GetMainHandler()); }

void CVolHandler::RefreshMainVolumeSlider() const
{
    if (CMainHandler* main = MainHandler()) main->RefreshVolumeSlider();
}

void CVolHandler::RefreshMainMuteButton() const
{
    if (CMainHandler* main = MainHandler()) main->RefreshMuteButton();
}

// Differs from SetButtonCheck only in passing FALSE as the second argument of SetCheck.
void CVolHandler::SetCheckQuietly(const std::wstring& name, int nCheck)
{
    if (auto* button = Find<IxSkinButton>(name)) button->SetCheck(nCheck, FALSE);
}

// Tries the name as a slider first, then as a text box; other names are ignored.
void CVolHandler::Repaint(const std::wstring& name)
{
    if (auto* control = dynamic_cast<CxSkinCtrl*>(Find<IxSkinSlider>(name))) {
        control->Invalidate(FALSE);
    } else if (auto* box = dynamic_cast<CxSkinCtrl*>(Find<IxSkinTextBox>(name))) {
        box->Invalidate(FALSE);
    }
}

// --- IVolHandler ----------------------------------------------------------------------------------

BOOL CVolHandler::SetMute(const std::wstring& name, BOOL bOn)
{
    // Only "Mute" and "AAMute" map to a property; other names write nothing and return FALSE.
    const wchar_t* key = name == L"Mute" ? L"MuteControl" : name == L"AAMute" ? L"AAMuteControl" : nullptr;
    if (key == nullptr) return FALSE;
    const int value = bOn ? 1 : 0;
    return pagehelp::WriteValue(key, &value, kIntKind, kSizeOf32) == 0;
}

BOOL CVolHandler::SetBalance(const std::wstring& name, BOOL bOn)
{
    const wchar_t* key = BalanceKeyOf(name.c_str());
    if (key == nullptr) return FALSE;
    const int value = bOn ? 1 : 0;
    return pagehelp::WriteValue(key, &value, kIntKind, kSizeOf32) == 0;
}

// The channel index is taken as given and not checked here.
BOOL CVolHandler::SetVolumeScalar(const std::wstring& name, int nChannel, float fScalar)
{
    return pagehelp::WriteFloatAt(ScalarKey(IsAnalogSlider(name)), nChannel, fScalar) == 0;
}

BOOL CVolHandler::SetVolumeDb(const std::wstring& name, int nChannel, float fDb)
{
    return pagehelp::WriteFloatAt(DbKey(IsAnalogName(name)), nChannel, fDb) == 0;
}

// --- own operations -------------------------------------------------------------------------------

BOOL CVolHandler::SetSliderPos(const std::wstring& name, float fPos)
{
    auto* slider = Find<IxSkinSlider>(name);
    if (slider == nullptr) return FALSE;
    slider->SetPos(fPos, 0);
    return TRUE;
}

BOOL CVolHandler::SetControlText(const std::wstring& name, const std::wstring& text)
{
    auto* box = Find<IxSkinTextBox>(name);
    if (box == nullptr) return FALSE;
    box->SetText(text, FALSE);
    return TRUE;
}

BOOL CVolHandler::SetButtonCheck(const std::wstring& name, int nCheck)
{
    auto* button = Find<IxSkinButton>(name);
    if (button == nullptr) return FALSE;
    button->SetCheck(nCheck, TRUE);
    return TRUE;
}

// FALSE for an unknown name, for a failed read and for a stored 0.
BOOL CVolHandler::GetMute(const std::wstring& name)
{
    const wchar_t* key = name == L"Mute" ? L"MuteControl" : name == L"AAMute" ? L"AAMuteControl" : nullptr;
    int value = 0;
    return key != nullptr && ReadInt(key, value) && value != 0;
}

BOOL CVolHandler::GetListenToDevice(const std::wstring&) { return FALSE; }

BOOL CVolHandler::GetBalance(const std::wstring& name)
{
    const wchar_t* key = BalanceKeyOf(name.c_str());
    int value = 0;
    return key != nullptr && ReadInt(key, value) && value != 0;
}

// Compares the live and cached scalar of the slider's channel; a failed read leaves its value at
// 0, so when both reads fail the channel counts as unchanged.
BOOL CVolHandler::IsChannelModified(const std::wstring& name)
{
    const int channel = ChannelOf(name);
    const wchar_t* key = ScalarKey(IsAnalogName(name));
    float live = 0.0f, cached = 0.0f;
    pagehelp::ReadFloatAt(key, channel, live, pagehelp::Read::Live);
    pagehelp::ReadFloatAt(key, channel, cached, pagehelp::Read::Cached);
    return !IsFloatNear(live, cached, kScalarTolerance);
}

// Sets the dB box and slider of one channel from the device and returns whether the scalar read
// succeeded; a name with no table row gets an empty dB box name.
BOOL CVolHandler::RefreshChannel(const std::wstring& name)
{
    const int channel = ChannelOf(name);
    const BalancePair& row = FindBalancePair(name);
    IDriverInstance* driver = GetDriverInstance();
    bool fixedDisplay = false;
    // The S/PDIF handlers show a fixed level: input on older systems, output when there is no
    // driver or its master scalar cannot be read.
    if (m_name == L"SPDIFInVolHandler") {
        fixedDisplay = !AppServices().IsVistaOrLater();
    } else if (m_name == L"SPDIFOutVolHandler") {
        int master = kMasterChannel;
        float level = 0.0f;
        fixedDisplay =
            driver == nullptr || driver->GetPropertyByType(Endpoint::SpdifOut, L"VolumeScalarControl", &level,
                                                           kFloatKind, kSizeOf32, &master, 0, kSizeOf32, 1, 0) != 0;
    }
    if (fixedDisplay) {
        // The level cannot be driven: the pair shows full scale.
        SetControlText(row.dbBox, kZeroDb);
        SetSliderPos(name, 100.0f);
        return TRUE;
    }
    SetControlText(row.dbBox, FormatClampedDb(name, GetChannelVolume(name, channel, false)));
    float scalar = 0.0f;
    const BOOL read = ReadChannelVolume(name, channel, true, scalar);
    float pos = (read ? scalar : 0.0f) * 100.0f;
    // Older systems step the slider in whole units.
    if (!AppServices().IsVistaOrLater()) pos = std::floor(pos + 0.1f);
    SetSliderPos(name, pos);
    return read;
}

// --- IHandler ---------------------------------------------------------------------------------------

void CVolHandler::InitUI()
{
    // Each control is set only if the page has it, and the checks are set through SetCheckQuietly.
    if (Control(L"Mute") != nullptr) SetCheckQuietly(L"Mute", GetMute(L"Mute"));
    if (Control(L"Balance") != nullptr) SetCheckQuietly(L"Balance", GetBalance(L"Balance"));
    if (CxSkinCtrl* listen = Control(L"ListenToDevice")) {
        IDriverInstance* driver = GetDriverInstance();
        const CAppSettings* settings = AppServices().GetSettings();
        // Without a driver the type is -1, which matches neither branch, so the box shows
        // unchecked.
        const int type = driver != nullptr ? driver->EndpointTypeFromName(listen->GetTag()) : -1;
        int value = 0;
        if (Endpoint::IsMicrophone(type)) {
            m_nListenMicIn = settings != nullptr ? settings->MicInListenToDevice : 0;
            value = m_nListenMicIn;
        } else if (type == Endpoint::LineIn) {
            m_nListenLineIn = settings != nullptr ? settings->LineInListenToDevice : 0;
            value = m_nListenLineIn;
        }
        SetCheckQuietly(L"ListenToDevice", value);
    }
    // The main volume slider is refreshed before the left and right channels, then the whole
    // window is repainted once.
    RefreshMainVolumeSlider();
    RefreshChannel(L"LeftChannel");
    RefreshChannel(L"RightChannel");
    if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
}

// Only the two mute properties and these four sliders are compared; the balance and listen
// settings are not.
BOOL CVolHandler::IsModified()
{
    if (IsIntModified(L"MuteControl") || IsIntModified(L"AAMuteControl")) return TRUE;
    for (const wchar_t* slider : {L"LeftChannel", L"RightChannel", L"AALeft", L"AARight"}) {
        if (IsChannelModified(slider)) return TRUE;
    }
    return FALSE;
}

// --- listeners ----------------------------------------------------------------------------------------

int CVolHandler::OnButtonClicked(const std::wstring& name)
{
    // The button's own check follows the new stored value through SetButtonCheck.
    if (BalanceKeyOf(name.c_str()) != nullptr) {
        const BOOL linked = GetBalance(name);
        SetBalance(name, !linked);
        SetButtonCheck(name, !linked);
    } else if (name == L"Mute" || name == L"AAMute") {
        // Only the stored mute value is flipped here; the button is not set from code.
        SetMute(name, !GetMute(name));
    } else if (name == L"ListenToDevice") {
        IDriverInstance* driver = GetDriverInstance();
        CAppSettings* settings = AppServices().GetSettings();
        const CxSkinCtrl* listen = Control(name);
        const int type = driver != nullptr && listen != nullptr ? driver->EndpointTypeFromName(listen->GetTag()) : -1;
        int enable = 0;
        if (Endpoint::IsMicrophone(type)) {
            m_nListenMicIn = !m_nListenMicIn;
            if (settings != nullptr) settings->MicInListenToDevice = m_nListenMicIn;
            enable = m_nListenMicIn;
        } else if (type == Endpoint::LineIn) {
            m_nListenLineIn = !m_nListenLineIn;
            if (settings != nullptr) settings->LineInListenToDevice = m_nListenLineIn;
            enable = m_nListenLineIn;
        }
        // For an endpoint that is neither microphone nor line-in, enable stays 0 and the driver
        // call and settings save still run.
        if (driver != nullptr) driver->SetListenToDevice(type, enable);
        if (settings != nullptr) settings->Save();
    }
    return TRUE;
}

// A slider with no table row gets empty partner names, so the partner shares its channel and
// GetBalance of an empty name is FALSE, which skips the link.
int CVolHandler::OnSliderChanged(const std::wstring& name, float fPos, int)
{
    const BalancePair& row = FindBalancePair(name);
    const int channel = ChannelOf(name);
    const int partnerChannel = Control(row.partner) != nullptr ? ChannelOf(row.partner) : channel;
    // Everything the link needs is read before anything is written.
    const float oldThis = GetChannelVolume(name, channel, true);
    const float oldPartner = GetChannelVolume(row.partner, partnerChannel, true);
    const BOOL linked = GetBalance(row.balance);

    // Position 75 is written as scalar 0.75; the slider range sets the bounds.
    const double scalar = static_cast<double>(fPos) / 100.0;
    SetVolumeScalar(name, channel, static_cast<float>(scalar));
    // The box shows what the device made of the write.
    SetControlText(row.dbBox, FormatClampedDb(name, GetChannelVolume(name, channel, false)));
    RefreshMainVolumeSlider();
    if (linked) {
        // The partner keeps its distance in scalar units until it meets an end of the range.
        const float partner = ClampUnit(scalar - oldThis + oldPartner);
        SetVolumeScalar(row.partner, partnerChannel, partner);
        SetSliderPos(row.partner, partner * 100.0f);
        SetControlText(row.partnerDbBox,
                       FormatClampedDb(row.partner, GetChannelVolume(row.partner, partnerChannel, false)));
        Repaint(row.partner);
        Repaint(row.partnerDbBox);
    }
    // The box shows the new level while the thumb moves, not at the next full repaint.
    Repaint(row.dbBox);
    Repaint(name);
    return TRUE;
}

// Limits are looked up by the box name and both bounds count as inside; on rejection the error is
// shown and the box is reset to the device's current level.
BOOL CVolHandler::AcceptDbText(const std::wstring& box, const std::wstring& text, const std::wstring& levelName,
                               int nChannel, float& fValue)
{
    float value = 0.0f;
    if (ParseDbText(text, value) && value <= GetVolumeLimit(box, true) && value >= GetVolumeLimit(box, false)) {
        fValue = value;
        return TRUE;
    }
    ShowVolumeRangeError(box);
    SetControlText(box, FormatClampedDb(levelName, GetChannelVolume(levelName, nChannel, false)));
    return FALSE;
}

int CVolHandler::OnTextBoxCommit(const std::wstring& name, const std::wstring& text)
{
    const std::wstring slider = FindChannelLevelLabel(name).slider;
    const int channel = ChannelOf(slider);
    float value = 0.0f;
    if (!AcceptDbText(name, text, slider, channel, value)) return FALSE;

    // Read before the write so the dB change can be carried to the partner.
    const float oldDb = GetChannelVolume(name, channel, false);
    SetControlText(name, FormatDb(value));
    SetVolumeDb(name, channel, value);
    // The slider takes the scalar the device reports after the dB write, not a value computed
    // here.
    SetSliderPos(slider, GetChannelVolume(slider, channel, true) * 100.0f);

    const BalancePair& row = FindBalancePair(slider);
    if (GetBalance(row.balance)) {
        // The partner moves by the same number of decibels, up to the limits.
        const int partnerChannel = ChannelOf(row.partner);
        // Old -10 and new -6 give +4, so a partner at -3 would reach +1 and be clamped to the
        // upper limit.
        const float partnerDb = ClampVolumeDb(
            row.partnerDbBox, GetChannelVolume(row.partnerDbBox, partnerChannel, false) + (value - oldDb));
        SetControlText(row.partnerDbBox, FormatDb(partnerDb));
        SetVolumeDb(row.partnerDbBox, partnerChannel, partnerDb);
        SetSliderPos(row.partner, GetChannelVolume(row.partner, partnerChannel, true) * 100.0f);
    }
    Repaint(name);
    return TRUE;
}

// Always returns TRUE; the box is only rewritten when its text differs from the formatted device
// level.
BOOL CVolHandler::ValidateText(const std::wstring& name, const std::wstring& text)
{
    // A typed value that was never committed gives way to the device's level.
    const std::wstring slider = FindChannelLevelLabel(name).slider;
    const std::wstring shown = FormatClampedDb(slider, GetChannelVolume(slider, ChannelOf(slider), false));
    if (text != shown) SetControlText(name, shown);
    return TRUE;
}

void CVolHandler::ShowVolumeRangeError(const std::wstring& name)
{
    IDriverInstance* driver = GetDriverInstance();
    std::wstring endpoint = driver != nullptr ? driver->GetCurrentEndpointName() : std::wstring();
    // These two endpoints share their error text with MicIn and Speaker.
    if (endpoint == L"DesktopMic") endpoint = L"MicIn";
    if (endpoint == L"SpeakerQuarter") endpoint = L"Speaker";
    IAppServices& app = AppServices();
    std::wstring text = app.GetLanguageString(FormatString(L"ml_%sVol_VoldB_Range_Error", endpoint.c_str()));
    const std::wstring caption = app.GetLanguageString(L"ml_Message_Caption");
    // A headphone endpoint without its own string uses the Headphone text.
    if (endpoint == L"HeadPhone" && text.empty()) {
        text = app.GetLanguageString(L"ml_HeadphoneVol_VoldB_Range_Error");
    }
    // The placeholder is six characters long; the upper bound is filled in only when the lower one
    // was found.
    const size_t low = text.find(L"{0:F2}");
    if (low != std::wstring::npos) {
        text.replace(low, 6, FormatDb(GetVolumeLimit(name, false)));
        const size_t high = text.find(L"{1:F2}");
        if (high != std::wstring::npos) text.replace(high, 6, FormatDb(GetVolumeLimit(name, true)));
    }
    // No message box is shown when no language string was found.
    if (text.empty()) return;
    ShowSkinMessageBox(m_pWindow != nullptr ? m_pWindow->GetHostWnd() : nullptr, text, caption, kErrorMessageType);
}
