/*
 * Keeps one process-wide controller that owns a parser. It forwards Load and Save to that parser,
 * makes a new object for each parsed element, and passes parse results and errors on to a
 * listener.
 */
#include "device/ProfileControl.h"

#include <new>

namespace {
CProfileControl* g_pProfileControl = nullptr;
}

CProfileControl* CProfileControl::GetInstance()
{
    if (g_pProfileControl == nullptr) {
        // If allocation fails this returns null, and the next call tries again.
        g_pProfileControl = new (std::nothrow) CProfileControl();
    }
    return g_pProfileControl;
}

CProfileControl::CProfileControl() : m_pParser(CreateProfileParser(this)) {}

// Gives 0 when the parser could not be created.
int CProfileControl::Load(const std::wstring& path) { return m_pParser != nullptr ? m_pParser->Load(path.c_str()) : 0; }

int CProfileControl::Save(const std::wstring& path, IXmlObject* root)
{
    return m_pParser != nullptr ? m_pParser->Save(path.c_str(), root) : 0;
}

// Every tag gets the same object type, and the name is not used.
IXmlObject* CProfileControl::CreateObject(const std::wstring& tagName)
{
    (void)tagName;
    return new CProfileObject();
}

// Deletes the object, so the pointer is dead afterwards. Clearing the global makes the next
// GetInstance build a fresh controller.
void CProfileControl::Release()
{
    if (m_pParser != nullptr) {
        m_pParser->Release();
        m_pParser = nullptr;
    }
    if (g_pProfileControl == this) {
        g_pProfileControl = nullptr;
    }
    delete this;
}

// The listener takes ownership of the tree. Without a listener, the tree is released here.
void CProfileControl::OnParsed(IXmlObject* root)
{
    if (m_pListener != nullptr) {
        m_pListener->OnLoaded(root);
    } else {
        root->Release();  // nobody takes the tree: do not leak it
    }
}

void CProfileControl::OnError(const std::wstring& message)
{
    if (m_pListener != nullptr) {
        m_pListener->OnError(message);
    }
}
