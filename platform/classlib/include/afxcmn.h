#pragma once
#include "afxwin.h"
#include "classlib/ToolTipCtrl.h"
