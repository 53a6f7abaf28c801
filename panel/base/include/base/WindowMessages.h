#pragma once
// The panel's private window messages: each component has its range and names its messages
// here, inside it. The numbers are fixed; a new message takes a free number of its
// component's range.
#include <windows.h>

// A range of private messages, both ends included.
struct MessageRange {
    UINT first;
    UINT last;
    constexpr bool Holds(UINT message) const { return message >= first && message <= last; }
};

// The main dialog's relay of driver notifications.
constexpr MessageRange RelayMessages{WM_USER + 50, WM_USER + 99};
// The shell: what the handlers post through their windows and the main dialog's device events.
// The two sets interleave, as they always have.
constexpr MessageRange ShellMessages{WM_USER + 100, WM_USER + 149};
// The main dialog's desktop notifications (app bar).
constexpr MessageRange DesktopMessages{WM_USER + 150, WM_USER + 199};
// The page handlers' own messages.
constexpr MessageRange HandlerMessages{WM_USER + 200, WM_USER + 299};
// The profile pages.
constexpr MessageRange ProfileMessages{WM_USER + 300, WM_USER + 399};
// The program's own hooks (snapshots).
constexpr MessageRange ProgramMessages{WM_APP + 1, WM_APP + 99};

// Relay.
constexpr UINT UM_RELAY_NOTIFY = WM_USER + 50;

// Shell: posted by a handler through its window.
constexpr UINT UM_SHOW_SETTING_PANEL = WM_USER + 100;
constexpr UINT UM_HANDLER_INITUI = WM_USER + 101;
constexpr UINT UM_REPAINT_OWN_LAYER = WM_USER + 102;
constexpr UINT UM_REPAINT_LAYER = WM_USER + 109;
constexpr UINT UM_SHOW_SURROUND_PANEL = WM_USER + 117;
// Shell: the main dialog's device events.
constexpr UINT UM_DEVICE_REMOVED = WM_USER + 103;
constexpr UINT UM_DEVICE_ARRIVED = WM_USER + 104;
constexpr UINT UM_DEFAULT_DEVICE_CHANGED = WM_USER + 105;
constexpr UINT UM_DEVICE_EVENT_128 = WM_USER + 106;
constexpr UINT UM_VOLUME_CHANGED = WM_USER + 107;
constexpr UINT UM_TEST_SOUND_DONE = WM_USER + 110;
constexpr UINT UM_REFRESH_POSITION = WM_USER + 111;
// To the notification-area icon's window: close its popup and menu.
constexpr UINT UM_TRAY_CLOSE_POPUPS = WM_USER + 112;
constexpr UINT UM_DEVICE_EVENT_512 = WM_USER + 113;
constexpr UINT UM_DEVICE_EVENT_256 = WM_USER + 115;
constexpr UINT UM_DEVICE_EVENT_0 = WM_USER + 116;
// A driver event that refreshes the side panel whose name holds a word; wParam is the event
// type. The library's thread only posts it: the refresh runs on the UI thread.
constexpr UINT UM_REFRESH_NAMED_SIDE_PANEL = WM_USER + 118;
// A handler's setting change told from a worker thread: the dialog hands it to its own
// handler on the UI thread. wParam is the key text, which must be of static storage;
// lParam the refresh flag.
constexpr UINT UM_SETTING_CHANGED = WM_USER + 119;
// A device event with a code of its own; no sender inside the panel.
constexpr UINT UM_DEVICE_EVENT_CODE = 5120;

// Desktop.
constexpr UINT UM_APPBAR_NOTIFY = WM_USER + 150;

// Program: saves the back buffer once the main window shows (see SnapshotPathFromEnvironment).
constexpr UINT UM_SAVE_SNAPSHOT = WM_APP + 1;

static_assert(RelayMessages.Holds(UM_RELAY_NOTIFY));
static_assert(ShellMessages.Holds(UM_SHOW_SETTING_PANEL) && ShellMessages.Holds(UM_SHOW_SURROUND_PANEL));
static_assert(ShellMessages.Holds(UM_DEVICE_REMOVED) && ShellMessages.Holds(UM_DEVICE_EVENT_0));
static_assert(DesktopMessages.Holds(UM_APPBAR_NOTIFY));
static_assert(ProgramMessages.Holds(UM_SAVE_SNAPSHOT));
