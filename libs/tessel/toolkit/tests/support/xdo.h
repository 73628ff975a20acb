// Helpers of the end-to-end tests: xdotool and other programs run with a
// time limit, waiting for files, and ending a program the test started.
#pragma once

#include <string>
#include <vector>

namespace xdo {

// Runs xdotool with the arguments; its exit code (-1 when it does not end
// within the time).
int Run(const std::vector<std::string>& args, int timeoutMs = 20000);
// True once the file exists and is not empty.
bool WaitForFile(const std::string& path, int timeoutMs);
std::string Read(const std::string& path);

// Ends the program when the test leaves early.
struct Reaper {
  int pid = -1;
  ~Reaper();
};

}  // namespace xdo
