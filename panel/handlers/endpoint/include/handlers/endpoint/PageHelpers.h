#pragma once
// What the endpoint and effect pages share: property reads and writes on the current endpoint
// in the driver-access object's three read modes, and the control steps every fill repeats (a
// missing control is skipped).
#include <initializer_list>
#include <string>

class CBaseHandler;
class CxSkinCtrl;

namespace pagehelp {

// Refreshing: from the device, the value cache updated; live: from the device only;
// cached: the value cache only.
enum class Read { Refreshing, Live, Cached };

// 0 on success; value keeps what it held when the read fails. bytes 2 reads the low 16 bits.
int ReadInt(const wchar_t* key, int& value, Read mode = Read::Refreshing, int bytes = 4);
// The same with an integer parameter (value kind 0 or 1 as the key takes it).
int ReadIntAt(const wchar_t* key, int kind, int parameter, int& value, Read mode = Read::Refreshing);
int ReadFloatAt(const wchar_t* key, int parameter, float& value, Read mode);
// 0 on success.
int WriteInt(const wchar_t* key, int value, int kind = 1, int bytes = 4);
int WriteIntAt(const wchar_t* key, int kind, int parameter, int value);
int WriteFloatAt(const wchar_t* key, int parameter, float value);
// Any value kind and size (0: the size the key has), for the pages whose keys are not plain
// 32-bit integers; 0 on success.
int ReadValue(const wchar_t* key, void* value, int kind, int bytes, Read mode = Read::Refreshing);
int WriteValue(const wchar_t* key, const void* value, int kind, int bytes, const int* parameter = nullptr);
// True when the key's live and cached values, read as ReadValue reads them, differ.
bool LiveValueChanged(const wchar_t* key, int kind, int bytes);
// True at the first key whose live and cached 32-bit values differ.
bool AnyLiveValueChanged(std::initializer_list<const wchar_t*> keys);
int IsFeatureSupported(const wchar_t* feature);

void Show(const CBaseHandler& handler, const wchar_t* name, bool visible, bool redraw);
void Enable(const CBaseHandler& handler, const wchar_t* name, bool enabled, bool redraw);
// Sets a check box, or a button's check state; false when there is no such control.
bool SetCheck(const CBaseHandler& handler, const wchar_t* name, bool checked, bool redraw);
// Checks a radio button and clears the others of its group; false when there is none.
bool CheckRadio(const CBaseHandler& handler, const wchar_t* name, bool redraw);
// The handler's window is invalidated.
void Repaint(const CBaseHandler& handler);

}  // namespace pagehelp
