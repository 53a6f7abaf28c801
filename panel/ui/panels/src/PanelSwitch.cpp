/*
 * Switches from one panel to another. It first tries a Direct3D flip through CPanelFlipRenderer,
 * and falls back to hiding the old panel with a fade and running the item animation on the new
 * one. The host layer's input stays blocked for the whole switch, and queued mouse messages are
 * flushed afterwards.
 */
#include "panels/PanelSwitch.h"

#include "base/Helpers.h"
#include "panels/ItemAnimation.h"
#include "panels/PanelFlipRenderer.h"
#include "ui/LayerWnd.h"

PanelSwitchResult SwitchPanels(CLayerWnd* pFrom, CLayerWnd* pTo, CLayerWnd* pSwitchButton, BOOL bForward,
                               BOOL bUseDirect3D)
{
    // A null target returns the fade result without hiding pFrom or blocking input.
    if (pTo == nullptr) return kSwitchedWithFade;
    CLayerWnd* host = pTo->GetHostLayer();
    if (host != nullptr) host->SetInputBlocked(TRUE);
    PanelSwitchResult result = kSwitchedWithFade;
    if (bUseDirect3D) {
        CPanelFlipRenderer renderer;
        renderer.SetPanels(pFrom, pTo);
        renderer.SetSwitchButton(pSwitchButton);
        // Without a device, or with one lost during the flip, the 2D fade does the switch.
        if (renderer.Initialize() && renderer.Flip(bForward)) result = kSwitchedWithFlip;
        renderer.ReleaseDevice();
    }
    // The flip has already shown its frames, so the panels change visibility without fading and
    // the host is repainted once.
    if (result == kSwitchedWithFlip) {
        if (pFrom != nullptr) pFrom->SetVisible(FALSE, FALSE);
        pTo->SetVisible(TRUE, FALSE);
        if (host != nullptr) host->InvalidateRect(nullptr, TRUE);
    } else {
        if (pFrom != nullptr) pFrom->SetVisible(FALSE, TRUE);
        RunItemAnimation(pTo, TRUE);
    }
    if (host != nullptr) host->SetInputBlocked(FALSE);
    // Clicks posted while the switch held the thread are dropped here rather than delivered
    // afterwards.
    FlushMouseMessages();
    return result;
}
