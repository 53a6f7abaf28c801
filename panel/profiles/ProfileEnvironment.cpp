/*
 * Keeps one shared profile environment, built on first use with a message-box hook that shows the
 * skinned box. Profile messages go through that hook after both keys are looked up in the language
 * table. Helpers also give a layer's host window and detach a listener from the profile
 * controller.
 */
#include "profiles/ProfileEnvironment.h"

#include "device/ProfileControl.h"
#include "shell/AppServices.h"
#include "shell/MessageBox.h"
#include "ui/LayerWnd.h"

ProfileEnvironment& Profiles()
{
    static ProfileEnvironment environment = [] {
        ProfileEnvironment e;
        e.messageBox = [](CWnd* parent, const std::wstring& text, const std::wstring& caption, UINT type) {
            return ShowSkinMessageBox(parent, text, caption, type);
        };
        return e;
    }();
    return environment;
}

int ShowProfileMessage(CWnd* pParent, const wchar_t* textKey, const wchar_t* captionKey, UINT type)
{
    const ProfileEnvironment& environment = Profiles();
    // With no hook set, the message answers IDNO, so a yes/no question takes its negative path.
    if (!environment.messageBox) return IDNO;
    return environment.messageBox(pParent, AppServices().GetLanguageString(textKey),
                                  AppServices().GetLanguageString(captionKey), type);
}

CWnd* HostWindowOf(CLayerWnd* pLayer) { return pLayer != nullptr ? pLayer->GetHostWnd() : nullptr; }

void ForgetProfileListener(IProfileControllerListener* listener)
{
    CProfileControl* controller = CProfileControl::GetInstance();
    if (controller != nullptr && controller->GetListener() == listener) controller->SetListener(nullptr);
}
