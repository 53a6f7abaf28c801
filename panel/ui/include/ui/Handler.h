#pragma once
// The handler as the toolkit sees it: the object attached to a panel or dialog that receives
// the events of the controls below it. It carries every listener interface, in this order,
// with the panel listener first; CBaseHandler (the handler framework) implements it.
#include "ui/SkinListeners.h"

class CLayerWnd;

// An empty marker.
class IEventListener {
protected:
    ~IEventListener() = default;
};

// Told by the speaker-test sequencer when a test sound starts and ends.
class ISoundPlayListener {
public:
    virtual void OnSoundStarted(int nSoundId) = 0;
    virtual void OnSoundEnded(int nSoundId) = 0;

protected:
    ~ISoundPlayListener() = default;
};

class IxSkinObject;

// A window handler that fills the markup's side area ("FrameContent") with its side panel.
class ISidePanelArea {
public:
    // rect is in the coordinates of the parent that holds the side area.
    virtual void ShowInitialSidePanel(IxSkinObject* pParent, const RECT& rect) = 0;

protected:
    ~ISidePanelArea() = default;
};

// A panel handler that fills the markup's profile list area ("PanelProfileListContent").
class IProfileListArea {
public:
    // rect is in the coordinates of the parent that holds the list.
    virtual void BuildProfileList(IxSkinObject* pParent, const RECT& rect) = 0;

protected:
    ~IProfileListArea() = default;
};

class IHandler : public IEventListener,
                 public IxSkinPanelListener,
                 public IxSkinButtonListener,
                 public IxSkinComboBoxListener,
                 public IxSkinTextBoxListener,
                 public IxSkinMenuListener,
                 public IPanelVirtualSpeakerListener,
                 public IxSkinSliderListener,
                 public ISoundPlayListener,
                 public IxSkinColorSelectListener,
                 public IxSkinStaticListener {
public:
    virtual std::wstring GetHandlerName() = 0;
    // Reads the driver and sets every control of the handler's panel.
    virtual void InitUI() = 0;
    virtual void OnDeviceEvent(int nCode, int nKind) = 0;
    // The layer the handler serves: the named panel, or the dialog's layer part.
    virtual void SetWindow(CLayerWnd* pWindow) = 0;
    virtual void OnClose() = 0;
    virtual BOOL KeepPanelLoaded() = 0;
    // Destroys and frees the handler.
    virtual void Release() = 0;
    virtual BOOL IsModified() = 0;
    virtual BOOL IsControlVisible(const std::wstring& name) = 0;
    virtual BOOL IsControlEnabled(const std::wstring& name) = 0;
    virtual ~IHandler() = default;
};
