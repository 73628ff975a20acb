// The file-name hook applied before any file of this library's file
// classes is opened: data made on Windows names folders with '\' and any
// letter case.
#pragma once

#include <string>

namespace tessel_detail {

std::string ResolveFilePath(const char* name);
// The name is not empty and the file opens for binary reading.
bool FileOpensForReading(const char* name);

}  // namespace tessel_detail
