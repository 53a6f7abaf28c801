#pragma once
// Internal hooks shared by the window and dialog code.
class CWnd;

// Attaches the next window created on this thread to pWnd and subclasses it with AfxWndProc.
void AfxHookWindowCreate(CWnd* pWnd);
void AfxUnhookWindowCreate();
// Gets one message and offers it to PreTranslateMessage before dispatching it, with the
// exception barrier around both. FALSE on WM_QUIT, which is posted again for outer loops.
bool AfxPumpMessage();
// Idle time: drops the temporary objects unless a window procedure of ours is still running.
void AfxIdleCleanup();
