// The header a compiled script file carries: a text and a version. The owner
// of the compiler and of the virtual machines hands the same record to both
// (the engine's script manager: "VScript", 950).
#pragma once

#include <tessel/qstring.h>

struct QScriptHeader {
  qstring text;
  int version = 0;
};
