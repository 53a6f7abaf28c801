#include "handlers/endpoint/AGCHandler.h"

#include "device/DriverInstance.h"
#include "shell/AppServices.h"
#include "ui/SkinButton.h"
#include "ui/SkinCtrl.h"

namespace {
constexpr wchar_t kAgcKey[] = L"AGCControl";
constexpr wchar_t kAgcButton[] = L"BtnEnableAGC";
constexpr int kSizeOf32 = 4;
}  // namespace

BOOL CAGCHandler::ReadAGC()
{
    IDriverInstance* driver = GetDriverInstance();
    int value = 0;
    return driver != nullptr && driver->GetProperty(kAgcKey, &value, 1, kSizeOf32, nullptr, 0, 0, 1, 0) == 0 &&
           value != 0;
}

BOOL CAGCHandler::WriteAGC(BOOL bOn)
{
    IDriverInstance* driver = GetDriverInstance();
    const int value = bOn ? 1 : 0;
    return driver != nullptr && driver->SetProperty(kAgcKey, &value, 0, kSizeOf32, nullptr, 0, 0) == 0;
}

BOOL CAGCHandler::SetAGC(float fValue) { return WriteAGC(static_cast<int>(fValue) != 0); }

BOOL CAGCHandler::ToggleAGC()
{
    // A refused write shows at the next fill.
    WriteAGC(!GetAGC());
    return TRUE;
}

BOOL CAGCHandler::GetAGC() { return ReadAGC(); }

void CAGCHandler::InitUI()
{
    if (auto* button = dynamic_cast<IxSkinButton*>(FindControl(kAgcButton))) button->SetCheck(GetAGC(), TRUE);
    if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
}

BOOL CAGCHandler::IsModified()
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr || !driver->IsFeatureSupported(L"AGC")) return FALSE;
    int live = 0, cached = 0;
    driver->GetProperty(kAgcKey, &live, 1, kSizeOf32, nullptr, 0, 0, 0, 0);
    driver->GetProperty(kAgcKey, &cached, 1, kSizeOf32, nullptr, 0, 0, 0, 1);
    return live != cached;
}

int CAGCHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == kAgcButton) ToggleAGC();
    return TRUE;
}

int CAGCHandler::OnSliderChanged(const std::wstring& name, float fPos, int)
{
    return name == L"AGC" ? SetAGC(fPos) : FALSE;
}
