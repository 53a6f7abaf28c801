/*
 * Serves two dialogs, chosen by the kind given at construction: the information page and its
 * module detail window. The page fills device-info controls from the driver and places one logo
 * per supported feature, and a group whose members are all supported collapses into its suite
 * logo. The detail window reads name, version and date triples from a file beside the executable.
 * It clones the first row's cells for each further triple in a scrolling panel, whose position
 * sets whether the arrows are enabled.
 */
#include "shell/InfoHandler.h"

#include <share.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Helpers.h"
#include "base/Resource.h"
#include "device/DriverInstance.h"
#include "panels/SkinPanel.h"
#include "shell/AppServices.h"
#include "shell/HostDialog.h"
#include "shell/UIDialog.h"
#include "ui/SkinCtrl.h"

namespace {

constexpr int kPropertyBufferBytes = 512;
constexpr int kRawValue = 3;
constexpr int kLogoGap = 2;
constexpr int kLogosPerLine = 5;
constexpr int kMaxLogos = 15;
constexpr int kMinRowHeight = 15;
constexpr int kDetailListVisibleHeight = 80;
// Characters kept per file line; when a line reaches this, the rest of the file is not read.
constexpr std::size_t kInfoLineChars = 255;
// Shorter lines cannot hold a component.
constexpr std::size_t kShortestComponentLine = 13;

// Searched in this order within a line, each from just after the previous value's closing quote.
const char kNameToken[] = "<Module Name=\"";
const char kVersionToken[] = "Version=\"";
const char kDateToken[] = "ModifiedDate=\"";

// Converts using the active ANSI code page; the first call measures the length and the second
// fills a string of exactly that size.
std::wstring AnsiToWide(const std::string& text)
{
    if (text.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// The quoted value after the token, searched from pos; pos moves past its closing quote.
bool TakeValue(const std::string& line, const char* token, std::size_t& pos, std::string& value)
{
    const std::size_t start = line.find(token, pos);
    if (start == std::string::npos) return false;
    const std::size_t valueStart = start + std::strlen(token);
    const std::size_t end = line.find('"', valueStart);
    if (end == std::string::npos) return false;
    // Example: for <Module Name="abc" Version="1.2" and kNameToken, start is 0, valueStart 14 and
    // end 17, so value is abc and pos becomes 18.
    value = line.substr(valueStart, end - valueStart);
    pos = end + 1;
    return true;
}

CxSkinPanel* DetailList(const CBaseHandler& handler)
{
    return dynamic_cast<CxSkinPanel*>(handler.FindControl(L"PanelDetailList"));
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

// A suite row is marked and its members cleared only when every member from firstMember to
// lastMember is marked, so one logo stands for the whole group. Example: members 1 to 5 all marked
// set the suite row and clear 1 to 5; with one of them unmarked, nothing changes.
void ApplyLogoSuites(LogoMarks& marks)
{
    for (const LogoSuite& suite : kLogoSuites) {
        bool all = true;
        for (int row = suite.firstMember; row <= suite.lastMember; ++row)
            all = all && marks[static_cast<std::size_t>(row)];
        if (!all) continue;
        marks[static_cast<std::size_t>(suite.suite)] = true;
        for (int row = suite.firstMember; row <= suite.lastMember; ++row)
            marks[static_cast<std::size_t>(row)] = false;
    }
}

LogoMarks ComputeLogoMarks(IDriverInstance& driver)
{
    // The speaker endpoint name is the render prefix, with the default render endpoint's name as
    // fallback when it is empty.
    std::wstring renderPrefix = driver.GetSpeakerEndpointName();
    if (renderPrefix.empty()) renderPrefix = driver.GetDefaultRenderEndpointName();
    LogoMarks marks{};
    for (std::size_t row = 0; row < kFeatureLogos.size(); ++row) {
        const FeatureLogo& logo = kFeatureLogos[row];
        if (std::wcscmp(logo.feature, L"ASIO") == 0) {
            marks[row] = driver.IsAsioSupported() != 0;
        } else {
            // Capture rows always use the MicIn prefix, so a capture row with feature AEC queries
            // MicInAEC; an empty feature queries the prefix alone.
            const std::wstring query = (logo.capture ? std::wstring(L"MicIn") : renderPrefix) + logo.feature;
            marks[row] = driver.IsFeatureSupported(query) != 0;
        }
    }
    ApplyLogoSuites(marks);
    return marks;
}

// Only rows both marked and present get a place, in row order; the line count and centring use
// every marked row.
std::vector<LogoPlacement> LayoutLogos(const LogoMarks& marks, const LogoMarks& present, int canvasWidth,
                                       int canvasHeight, int logoWidth, int logoHeight)
{
    std::vector<LogoPlacement> placed;
    int n = 0;
    for (bool marked : marks)
        n += marked ? 1 : 0;
    if (n == 0) return placed;
    const int step = logoWidth + kLogoGap;
    // Example: 7 marked rows give 2 lines of 5; with logoWidth 30 the step is 32, and a 200-wide
    // canvas gives x0 = (200 - 160) / 2 = 20.
    const int lines = n <= kLogosPerLine ? 1 : (n <= 2 * kLogosPerLine ? 2 : 3);
    const int perLine = lines == 1 ? n : kLogosPerLine;
    const int x0 = (canvasWidth - step * perLine) / 2;
    for (std::size_t row = 0; row < marks.size() && static_cast<int>(placed.size()) < kMaxLogos; ++row) {
        if (!marks[row] || !present[row]) continue;
        const int k = static_cast<int>(placed.size());
        const int line = k / kLogosPerLine;  // 0 is the top line
        const POINT position{x0 + (k % kLogosPerLine) * step, canvasHeight - (lines - line) * logoHeight};
        placed.push_back(LogoPlacement{static_cast<int>(row), position});
    }
    return placed;
}

// A file that cannot be opened gives an empty list; otherwise values come in file order, and a
// line lacking a token gives only the values before it.
std::vector<std::wstring> ReadInformationFile(const std::wstring& path)
{
    std::vector<std::wstring> modules;
    // Shared for reading and writing: an installer may hold the file open.
    FILE* file = ::_wfsopen(path.c_str(), L"rb", _SH_DENYNO);
    if (file == nullptr) return modules;
    std::string line;
    bool tooLong = false;
    // A line is processed at each newline and once more at end of file, so a final line without a
    // newline is still read.
    for (int c = std::fgetc(file);; c = std::fgetc(file)) {
        const bool end = c == EOF;
        if (!end && c != '\n') {
            if (line.size() < kInfoLineChars) {
                line.push_back(static_cast<char>(c));
            } else {
                tooLong = true;
            }
            continue;
        }
        if (line.size() > kShortestComponentLine) {
            std::size_t pos = 0;
            std::string value;
            for (const char* token : {kNameToken, kVersionToken, kDateToken}) {
                if (!TakeValue(line, token, pos, value)) break;
                modules.push_back(AnsiToWide(value));
            }
        }
        line.clear();
        // Of a line longer than the reader's buffer only what fits is read, and the reading
        // ends after it.
        if (end || tooLong) break;
    }
    std::fclose(file);
    return modules;
}

std::wstring InformationFilePath()
{
    wchar_t module[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder(module, length);
    // With no backslash, npos + 1 wraps to 0 and the whole path is erased, leaving only the bare
    // file name.
    folder.erase(folder.find_last_of(L'\\') + 1);
    return folder + L"Information.info";
}

CInfoHandler::CInfoHandler(int kind)
    : CBaseHandler(kind == kInformation ? L"InfoHandler" : L"InfoDetailHandler"), m_nKind(kind)
{}

void CInfoHandler::InitUI()
{
    if (m_nKind == kInformation) {
        InitInformation();
    } else {
        InitDetailWindow();
    }
}

void CInfoHandler::InitInformation()
{
    IDriverInstance* driver = GetDriverInstance();
    for (const DeviceInfoItem& item : kDeviceInfoItems) {
        std::wstring text;
        // Only the concrete driver class answers this source; with another implementation or a
        // null driver the cast yields null and the text stays empty.
        if (std::wcscmp(item.source, L"GetDirectXVer") == 0) {
            if (auto* instance = dynamic_cast<CDriverInstance*>(driver)) text = instance->GetDirectXVersionText();
        } else if (item.source[0] != L'\0') {
            if (driver != nullptr) {
                wchar_t buffer[kPropertyBufferBytes / sizeof(wchar_t)] = {};
                if (driver->GetProperty(item.source, buffer, kRawValue, kPropertyBufferBytes, nullptr, 0, 0, 1, 0) ==
                    0) {
                    // The library may fill the whole buffer without a terminator.
                    buffer[std::size(buffer) - 1] = L'\0';
                    text = buffer;
                }
            }
        } else {
            text = kPanelVersionText;
        }
        // Every control found gets its text set, so a failed query replaces the markup's text with
        // an empty one.
        if (CxSkinCtrl* control = FindControl(item.control)) control->SetText(text);
    }
    // The legal button is only ever hidden here, never shown.
    if (driver == nullptr || driver->IsAsioSupported() == 0) {
        if (CxSkinCtrl* legal = FindControl(L"BtnLegal")) legal->SetVisible(FALSE, FALSE);
    }
    LayOutLogos();
    if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
}

// Only placed logos are moved and shown; the others keep whatever visibility the markup gives
// them.
void CInfoHandler::LayOutLogos()
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return;
    RECT canvas{};
    if (CxSkinCtrl* control = FindControl(L"LogoCanvas")) control->GetWindowRect(&canvas);
    RECT logo{};
    // The first logo row's control gives the size used for every logo.
    if (CxSkinCtrl* control = FindControl(kFeatureLogos[0].logo)) control->GetWindowRect(&logo);

    LogoMarks present{};
    for (std::size_t row = 0; row < kFeatureLogos.size(); ++row)
        present[row] = FindControl(kFeatureLogos[row].logo) != nullptr;
    const LogoMarks marks = ComputeLogoMarks(*driver);
    for (const LogoPlacement& place :
         LayoutLogos(marks, present, Width(canvas), Height(canvas), Width(logo), Height(logo))) {
        CxSkinCtrl* control = FindControl(kFeatureLogos[static_cast<std::size_t>(place.row)].logo);
        control->SetPosition(place.position.x, place.position.y);
        control->SetVisible(TRUE, FALSE);
    }
}

void CInfoHandler::InitDetailWindow()
{
    m_modules = ReadInformationFile(InformationFilePath());
    const wchar_t* const columns[] = {L"item", L"itemVer", L"itemDate"};
    CxSkinCtrl* cells[3] = {};
    bool complete = true;
    for (int i = 0; i < 3; ++i) {
        cells[i] = FindControl(columns[i]);
        complete = complete && cells[i] != nullptr;
    }
    // If any of the three template cells is missing, the cells that were found are hidden and both
    // arrows disabled.
    if (!complete) {
        for (CxSkinCtrl* cell : cells) {
            if (cell != nullptr) cell->SetVisible(FALSE, FALSE);
        }
        for (const wchar_t* arrow : {L"ArrowUp", L"ArrowDown"}) {
            if (CxSkinCtrl* control = FindControl(arrow)) control->EnableWindow(FALSE, FALSE);
        }
        if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
        return;
    }

    // Values are taken three at a time as name, version and date; a remainder of one or two values
    // is not shown.
    const std::size_t rows = m_modules.size() / 3;
    int rowHeight = kMinRowHeight;
    for (CxSkinCtrl* cell : cells) {
        RECT client{};
        cell->GetClientRect(&client);
        rowHeight = std::max<int>(rowHeight, Height(client));
    }
    // The row height is the tallest cell's client height, at least kMinRowHeight, and one pixel
    // more gives the pitch: cells 14, 18 and 16 high give 19.
    const int pitch = rowHeight + 1;
    for (std::size_t row = 0; row < rows; ++row) {
        for (int column = 0; column < 3; ++column) {
            const std::wstring& text = m_modules[row * 3 + static_cast<std::size_t>(column)];
            // Row 0 uses the markup's own cells; later rows are clones offset by row * pitch, and
            // a failed clone leaves that cell out.
            if (row == 0) {
                cells[column]->SetText(text);
                continue;
            }
            CxSkinCtrl* clone = cells[column]->Clone();
            if (clone == nullptr) continue;
            RECT rect{};
            cells[column]->GetWindowRect(&rect);
            ::OffsetRect(&rect, 0, static_cast<int>(row) * pitch);
            clone->MoveWindow(rect, FALSE);
            clone->SetText(text);
        }
    }
    if (CxSkinPanel* list = DetailList(*this)) {
        // Example: 10 rows at pitch 16 give a scroll maximum of 160 - 80 = 80.
        list->SetScrollMax(pitch * static_cast<int>(rows) - kDetailListVisibleHeight, TRUE);
        // Restores the offset saved by the last paging.
        list->ScrollTo(m_nScrollOffset, TRUE, TRUE);
    }
    for (const wchar_t* arrow : {L"ArrowUp", L"ArrowDown"}) {
        if (CxSkinCtrl* control = FindControl(arrow)) control->EnableWindow(IsControlEnabled(arrow), FALSE);
    }
    if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
}

// Up is enabled away from the top and Down until the maximum; without the list, or for any other
// name, the answer is TRUE.
BOOL CInfoHandler::IsControlEnabled(const std::wstring& name)
{
    CxSkinPanel* list = DetailList(*this);
    if (list == nullptr) return TRUE;
    if (name == L"ArrowUp") return list->GetScrollPos(TRUE) != 0;
    if (name == L"ArrowDown") return list->GetScrollPos(TRUE) < list->GetScrollMax(TRUE);
    return TRUE;
}

void CInfoHandler::ScrollDetailList(bool forward)
{
    CxSkinPanel* list = DetailList(*this);
    if (list == nullptr) return;
    if (forward) {
        list->PageForward(TRUE);
    } else {
        list->PageBack(TRUE);
    }
    m_nScrollOffset = list->GetScrollPos(TRUE);
    // Both arrows are re-evaluated, as paging in one direction can change the state at either end.
    UpdateControlEnabled(L"ArrowUp", TRUE);
    UpdateControlEnabled(L"ArrowDown", TRUE);
}

int CInfoHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == L"BtnUrl") {
        CxSkinCtrl* button = FindControl(name);
        const std::wstring link = button != nullptr ? button->GetTag() : std::wstring();
        if (!link.empty()) ::ShellExecuteW(nullptr, L"open", link.c_str(), nullptr, nullptr, SW_SHOW);
    } else if (name == L"BtnExit" || name == L"DetailWindowExit") {
        CancelDialog();
    } else if (name == L"BtnClose" || name == L"DetailWindowClose") {
        CloseDialog();
    } else if (name == L"BtnDetail") {
        ShowDetailWindow();
    } else if (name == L"BtnLegal") {
        ShowLegalDialog();
    } else if (name == L"ArrowUp") {
        ScrollDetailList(false);
    } else if (name == L"ArrowDown") {
        ScrollDetailList(true);
    }
    return 1;
}

void CInfoHandler::RunChildDialog(const wchar_t* markupName)
{
    CUIDialog dialog(IDD_POPUP_DIALOG, m_pWindow != nullptr ? m_pWindow->GetHostWnd() : nullptr);
    dialog.SetMarkupPath(SkinMarkupPath(markupName));
    dialog.DoModal();
}

void CInfoHandler::ShowDetailWindow() { RunChildDialog(L"DialogInfo_DetailWindow"); }
void CInfoHandler::ShowLegalDialog() { RunChildDialog(L"DialogInfo_Legal"); }
// Cancel and close both end the hosting dialog and differ only in the result.
void CInfoHandler::CancelDialog() { EndHostDialog(m_pWindow, IDCANCEL); }
void CInfoHandler::CloseDialog() { EndHostDialog(m_pWindow, IDOK); }
