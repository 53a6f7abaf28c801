// IUnknown and the kernel-mode COM words, as PortCls-style headers include them.
#pragma once
#include "wdm.h"
