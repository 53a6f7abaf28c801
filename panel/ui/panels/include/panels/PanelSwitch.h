#pragma once
// The switch between two panels of one window: the Direct3D flip when asked for and
// available, otherwise (or when the device is lost on the way) the 2D fade. Synchronous on
// the UI thread, with the host's mouse input blocked and flushed afterwards.
#include <windows.h>

class CLayerWnd;

enum PanelSwitchResult { kSwitchedWithFade = 0, kSwitchedWithFlip = 1 };

// Hides pFrom and shows pTo; bForward selects the flip's direction.
PanelSwitchResult SwitchPanels(CLayerWnd* pFrom, CLayerWnd* pTo, CLayerWnd* pSwitchButton, BOOL bForward,
                               BOOL bUseDirect3D);
