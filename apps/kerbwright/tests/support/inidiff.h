// What a saved ini file lost against the original: every key of the
// original must be in the saved file with the same value (numbers compared
// as numbers, so "0" and "0.000000" are equal). Keys the save added do not
// count. Lines() gives the saved text's line changes, for saves that must
// change only what was edited.
#pragma once

#include <string>
#include <vector>

#include <testkit/linediff.h>

namespace inidiff {

// One line per key that is missing or changed, "path: original -> saved".
std::vector<std::string> Losses(const std::string& originalPath, const std::string& savedPath);

// The lines of a saved text against its original, as a line diff gives them
// (the longest common run of lines kept): what the save took out and what it
// put in, each in file order.
using LineChanges = testkit::LineChanges;
LineChanges Lines(const std::string& original, const std::string& saved);

// The changes as a diff's lines ("-" removed, "+" added), for a message.
std::string Describe(const LineChanges& changes);

}  // namespace inidiff
