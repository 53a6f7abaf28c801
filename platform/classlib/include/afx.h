#pragma once
#include "classlib/Object.h"
#include "classlib/Exception.h"
#include "classlib/Geometry.h"
#include "classlib/FileFind.h"
