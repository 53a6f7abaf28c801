/*
 * Thin wrappers that send every property read and write of the endpoint pages through the current
 * driver instance. Small helpers alongside them find a page's controls by name to show, enable,
 * check or repaint them. Reads and writes return the driver's result, which callers treat as 0 on
 * success, or -1 when there is no driver instance. The Read mode picks the refresh and cache flags
 * passed to GetProperty, and that is how the live-versus-cached modification tests tell the two
 * values apart.
 */
#include "handlers/endpoint/PageHelpers.h"

#include "device/DriverInstance.h"
#include "shell/AppServices.h"
#include "shell/BaseHandler.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckbox.h"

namespace pagehelp {

namespace {

constexpr int kNoDevice = -1;

// A non-null parameter is sent with a size of 4 bytes. Read::Refreshing and Read::Cached each set
// one of the two trailing flags, and Read::Live sets neither.
int Get(const wchar_t* key, void* value, int kind, int bytes, void* parameter, int parameterKind, Read mode)
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return kNoDevice;
    return driver->GetProperty(key, value, kind, bytes, parameter, parameterKind, parameter != nullptr ? 4 : 0,
                               mode == Read::Refreshing ? 1 : 0, mode == Read::Cached ? 1 : 0);
}

int Set(const wchar_t* key, const void* value, int kind, int bytes, const int* parameter)
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return kNoDevice;
    return driver->SetProperty(key, value, kind, bytes, parameter, 0, parameter != nullptr ? 4 : 0);
}

}  // namespace

int ReadInt(const wchar_t* key, int& value, Read mode, int bytes)
{
    // The caller's value seeds the buffer; for 2-byte reads only its low 16 bits go in, so
    // 0x12345678 goes in as 0x5678. On failure value is left untouched, so its starting value
    // serves as the default.
    int read = value;
    if (bytes == 2) read &= 0xFFFF;
    const int result = Get(key, &read, 1, bytes, nullptr, 0, mode);
    if (result == 0) value = bytes == 2 ? (read & 0xFFFF) : read;
    return result;
}

int ReadIntAt(const wchar_t* key, int kind, int parameter, int& value, Read mode)
{
    return Get(key, &value, kind, 4, &parameter, 0, mode);
}

int ReadFloatAt(const wchar_t* key, int parameter, float& value, Read mode)
{
    return Get(key, &value, 2, 4, &parameter, 0, mode);
}

int WriteInt(const wchar_t* key, int value, int kind, int bytes) { return Set(key, &value, kind, bytes, nullptr); }

int WriteIntAt(const wchar_t* key, int kind, int parameter, int value) { return Set(key, &value, kind, 4, &parameter); }

int WriteFloatAt(const wchar_t* key, int parameter, float value) { return Set(key, &value, 2, 4, &parameter); }

int ReadValue(const wchar_t* key, void* value, int kind, int bytes, Read mode)
{
    return Get(key, value, kind, bytes, nullptr, 0, mode);
}

int WriteValue(const wchar_t* key, const void* value, int kind, int bytes, const int* parameter)
{
    return Set(key, value, kind, bytes, parameter);
}

bool LiveValueChanged(const wchar_t* key, int kind, int bytes)
{
    // Both start at 0, so a read that writes nothing counts as 0, and two such reads compare
    // equal.
    int live = 0;
    int cached = 0;
    ReadValue(key, &live, kind, bytes, Read::Live);
    ReadValue(key, &cached, kind, bytes, Read::Cached);
    return live != cached;
}

bool AnyLiveValueChanged(std::initializer_list<const wchar_t*> keys)
{
    for (const wchar_t* key : keys) {
        // Every key is read as a 4-byte kind-1 value, and the first difference ends the scan.
        if (LiveValueChanged(key, 1, 4)) return true;
    }
    return false;
}

int IsFeatureSupported(const wchar_t* feature)
{
    IDriverInstance* driver = GetDriverInstance();
    return driver != nullptr ? driver->IsFeatureSupported(feature) : 0;
}

void Show(const CBaseHandler& handler, const wchar_t* name, bool visible, bool redraw)
{
    if (CxSkinCtrl* control = handler.FindControl(name)) control->SetVisible(visible, redraw);
}

void Enable(const CBaseHandler& handler, const wchar_t* name, bool enabled, bool redraw)
{
    if (CxSkinCtrl* control = handler.FindControl(name)) control->EnableWindow(enabled, redraw);
}

bool SetCheck(const CBaseHandler& handler, const wchar_t* name, bool checked, bool redraw)
{
    auto* button = dynamic_cast<CxSkinButton*>(handler.FindControl(name));
    if (button == nullptr) return false;
    button->SetCheck(checked ? 1 : 0, redraw);
    return true;
}

// A radio button checks itself within its group, and any other control falls back to SetCheck.
// False therefore means the control is missing or is not a button.
bool CheckRadio(const CBaseHandler& handler, const wchar_t* name, bool redraw)
{
    CxSkinCtrl* control = handler.FindControl(name);
    if (auto* radio = dynamic_cast<CxSkinRadioButton*>(control)) {
        radio->CheckInGroup(redraw);
        return true;
    }
    return SetCheck(handler, name, true, redraw);
}

void Repaint(const CBaseHandler& handler)
{
    if (CLayerWnd* window = handler.GetWindow()) window->Invalidate(TRUE);
}

}  // namespace pagehelp
