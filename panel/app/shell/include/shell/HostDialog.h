#pragma once
// Ending the popup that hosts a handler's window.
class CLayerWnd;

// EndDialog with the result on the skinned dialog that hosts the layer; nothing without one.
void EndHostDialog(CLayerWnd* pWindow, int nResult);
