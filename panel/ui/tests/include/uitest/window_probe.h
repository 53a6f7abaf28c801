#pragma once
// What window tests read and do on a skinned window: controls found by name or text, pixels of
// the back buffer that pass a colour test, clicks in the middle of a layer and messages taken
// from the queue.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/LayerDialog.h"
#include "ui/SkinCtrl.h"

namespace uitest {

// A colour test of one back-buffer pixel: red, green, blue.
using PixelTest = std::function<bool(int, int, int)>;

// The first control of that name below a layer, depth-first; none when there is none.
CxSkinCtrl* FindNamed(CLayerWnd* parent, const std::wstring& name);
// Every control below a layer that shows that text, depth-first.
void CollectWithText(CLayerWnd* parent, const std::wstring& text, std::vector<CxSkinCtrl*>& found);

// Pixels of a rectangle of the window's back buffer (window coordinates) that pass the test; -1
// without a back buffer.
int CountPixels(const CLayerDialog& window, const RECT& rect, const PixelTest& test);
// Each channel within tolerance of the expected one.
bool NearColour(int r, int g, int b, int er, int eg, int eb, int tolerance);
// The skin's light text colour (tools/skingen).
bool LightText(int r, int g, int b);

// The middle of the layer's rectangle in its host window, as a mouse message's position.
LPARAM CentreInHost(const CLayerWnd& layer);
// A left click in the middle of the layer, sent to the window that hosts it.
void SendClick(CWnd& host, const CLayerWnd& layer);

// Takes the messages of that kind queued for the window; how many there were.
int TakeQueued(HWND window, UINT message);

}  // namespace uitest
