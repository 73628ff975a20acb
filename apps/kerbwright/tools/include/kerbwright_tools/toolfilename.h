// Names taken from a model or a file (object, material and sub-material
// names) become parts of output file names. Only a name that cannot leave
// its folder may: not empty, not "." or "..", no '/' or '\', no ':' and no
// control characters.
#pragma once

bool IsSafeOutputName(const char* name);
