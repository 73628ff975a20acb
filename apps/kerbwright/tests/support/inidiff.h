// What a saved ini file lost against the original: every key of the
// original must be in the saved file with the same value (numbers compared
// as numbers, so "0" and "0.000000" are equal). Keys the save added do not
// count.
#pragma once

#include <string>
#include <vector>

namespace inidiff {

// One line per key that is missing or changed, "path: original -> saved".
std::vector<std::string> Losses(const std::string& originalPath, const std::string& savedPath);

}  // namespace inidiff
