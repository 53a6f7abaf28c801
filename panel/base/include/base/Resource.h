#pragma once
// Resource ids of the program file (resources/program/QyxKlenora.rc).
#define IDR_MAINFRAME 128           // application icon
#define IDC_SELECT_COLOR 129        // colour picker cursor ("SelectColorCursor")
#define IDC_NONE 301                // invisible cursor ("None")
#define IDD_MAIN_DIALOG 102         // popup, visible: the main dialog
#define IDD_MESSAGE_BOX_DIALOG 200  // popup, fixed system font: the skinned message box
#define IDD_POPUP_DIALOG 201        // popup, system modal, fixed system font: all other popups
