#pragma once
// The skin-object part of every control and skinned dialog: what markup configures and what
// a handler is attached to. Controls find the handler that serves them by climbing the tree.
#include <string>

#include "ui/Handler.h"

class CLayerWnd;

class IxSkinObject {
public:
    // Creates the object from its preset attributes (a control: its layer; a dialog: its shape).
    virtual BOOL Create() = 0;
    // "" for a bare skin object, "control" for controls, "Dialog" for skinned dialogs.
    virtual std::wstring GetTypeName() = 0;
    virtual void SetId(int nId) = 0;
    virtual void SetParent(IxSkinObject* pParent) = 0;

protected:
    ~IxSkinObject() = default;
};

class CxSkinObject : public IxSkinObject {
public:
    CxSkinObject() = default;
    // Releases an attached handler.
    virtual ~CxSkinObject();
    CxSkinObject(const CxSkinObject&) = delete;
    CxSkinObject& operator=(const CxSkinObject&) = delete;

    BOOL Create() override { return FALSE; }
    std::wstring GetTypeName() override { return L""; }
    void SetId(int) override {}
    void SetParent(IxSkinObject*) override {}

    // The skin object owns the handler from now on; one attached before is released.
    void AttachHandler(IHandler* pHandler);
    IHandler* GetHandler() const { return m_pHandler; }
    // Releases the attached handler (IHandler::Release) and forgets it.
    void ReleaseHandler();
    CLayerWnd* GetOwnerLayer() const { return m_pOwnerLayer; }
    void SetOwnerLayer(CLayerWnd* pLayer) { m_pOwnerLayer = pLayer; }

    // The handler of this object or of the nearest ancestor that has one; none when no
    // skin object on the way up carries one.
    IHandler* FindHandler() const;
    // The layer of the skin object whose handler FindHandler finds.
    CLayerWnd* FindHandlerScope() const;

    // The skin object a layer belongs to (a control, or the dialog of a host layer), or none.
    static CxSkinObject* FromLayer(CLayerWnd* pLayer);

protected:
    IHandler* m_pHandler = nullptr;
    CLayerWnd* m_pOwnerLayer = nullptr;

private:
    const CxSkinObject* FindHandlerOwner() const;
};
