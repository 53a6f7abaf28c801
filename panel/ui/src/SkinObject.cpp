/*
 * Holds one counted reference to an IHandler and finds the nearest handler for an object by
 * walking up its owner layer's parents. Objects without their own handler use the first ancestor
 * layer that is also a skin object with one.
 */
#include "ui/SkinObject.h"

#include "ui/LayerWnd.h"

CxSkinObject::~CxSkinObject() { ReleaseHandler(); }

void CxSkinObject::AttachHandler(IHandler* pHandler)
{
    // Attaching the same handler again is a no-op, so its reference is not released.
    if (pHandler == m_pHandler) return;
    ReleaseHandler();
    m_pHandler = pHandler;
}

void CxSkinObject::ReleaseHandler()
{
    IHandler* handler = m_pHandler;
    // The field is cleared before Release, so nothing reached from Release sees a handler that is
    // already gone.
    m_pHandler = nullptr;
    if (handler != nullptr) handler->Release();
}

CxSkinObject* CxSkinObject::FromLayer(CLayerWnd* pLayer)
{
    // Controls are layers and skin objects at once; so is a skinned dialog through its layer part.
    return dynamic_cast<CxSkinObject*>(pLayer);
}

const CxSkinObject* CxSkinObject::FindHandlerOwner() const
{
    if (m_pHandler != nullptr) return this;
    // The search starts at the owner layer's parent, since this object's own handler was checked
    // above.
    for (CLayerWnd* layer = m_pOwnerLayer != nullptr ? m_pOwnerLayer->GetParent() : nullptr; layer != nullptr;
         layer = layer->GetParent()) {
        const CxSkinObject* object = FromLayer(layer);
        if (object != nullptr && object->m_pHandler != nullptr) return object;
    }
    return nullptr;
}

IHandler* CxSkinObject::FindHandler() const
{
    const CxSkinObject* owner = FindHandlerOwner();
    return owner != nullptr ? owner->m_pHandler : nullptr;
}

CLayerWnd* CxSkinObject::FindHandlerScope() const
{
    const CxSkinObject* owner = FindHandlerOwner();
    // Returns the layer that owns the found handler, not this object's own layer.
    return owner != nullptr ? owner->m_pOwnerLayer : nullptr;
}
