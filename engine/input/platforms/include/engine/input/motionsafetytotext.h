// MotionSafetyToText: the text of a motion platform's safety bits, one line
// per set bit in bit order; 0 is safe, -1 unknown. language 1 gives the
// French texts (Windows-1252 bytes), any other the English ones.
#pragma once

#include <tessel/qstring.h>

void MotionSafetyToText(int bits, qstring& out, int language = 0);
