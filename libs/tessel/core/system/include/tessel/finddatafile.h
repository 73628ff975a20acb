// FindDataFile: where a data file of the installation is.
//
// The first candidate that exists as a readable file is returned:
//   1. the name as given (relative to the working folder);
//   2. folder + "/" + name;
//   3. folder2 + "/" + name, when folder2 is given;
//   4. $VORTA + "/" + folder + "/" + name, when VORTA is set;
//   5. $VORTA + "/" + folder2 + "/" + name, when VORTA is set and folder2 is
//      given.
// When none exists, folder + "/" + name is returned all the same, so the
// caller opens (and reports, or creates) the file where it belongs.
//
// The result lives in one static 256-byte buffer that every call overwrites
// (longer paths are cut, always terminated): copy it before the next call.
// The environment variable VORTA names the installation folder; it is
// consulted only while it is set.
//
// Main thread only (the shared buffer).
#pragma once

// Size of the result buffer, terminating zero included.
constexpr int FIND_DATA_FILE_MAX = 256;

const char* FindDataFile(const char* name, const char* folder, const char* folder2 = nullptr);
