// The file classes' use of the OS utilities' path hook: data made on
// Windows names folders with '\' and any letter case.
#pragma once

#include <string>

namespace tessel_detail {

// QResolvePath's answer, copied (its buffer is reused by the next call).
std::string ResolveFilePath(const char* name);
// QFileExists: the name is not empty and a readable file of that name exists.
bool FileOpensForReading(const char* name);

}  // namespace tessel_detail
