#pragma once
#include "afx.h"
#include "classlib/Dc.h"
#include "classlib/Wnd.h"
#include "classlib/Dialog.h"
#include "classlib/WinApp.h"
