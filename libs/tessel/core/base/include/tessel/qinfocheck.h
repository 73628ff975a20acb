// Whether an ini file is whole: text (no control bytes but tab, line ends and
// form feed) whose brackets match, as the ini tree's reader pairs them. A
// tree read from a file cut short or overwritten still answers every lookup
// with its defaults; a program that must not run on such a file asks here
// first and says what is wrong.
#pragma once

#include <cstddef>
#include <string>

// True when the text is a whole ini tree; otherwise false with the reason
// (with its line) in *problem.
bool QInfoCheckText(const char* text, size_t len, std::string* problem);
// The same for a file (through the path hook, as the tree's reader opens
// it); a file that can't be read is not whole either.
bool QInfoCheckFile(const char* fileName, std::string* problem);
