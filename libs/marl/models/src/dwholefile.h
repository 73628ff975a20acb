// Files that the model converters write whole or not at all: a write that
// fails part way (a full disk, a size limit, a folder that takes no new
// file) leaves the file as it was before, never emptied or cut.
//
// Names go through QResolvePath like every file the system opens. Nothing
// here reports; the callers name the file in their own reports.
#pragma once

#include <string>

// Writes the bytes to a scratch file beside the file, which then takes the
// file's place (and its permissions). Through a link, the file it names is
// replaced. False when anything fails; the old file is untouched and no
// scratch file stays.
bool DReplaceFileWhole(const char* name, const std::string& bytes);

// Adds the bytes at the end of the file (made when missing). When they
// cannot all be written, the file is cut back to where it ended before:
// a file that several writers share holds only whole parts.
bool DAppendFileWhole(const char* name, const std::string& bytes);
