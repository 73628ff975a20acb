// A program of the tool set run to its end by a test, as a user starts it
// from a shell: in a folder of its own, with what it prints (standard
// output and error together) kept for the test to read.
#pragma once

#include <string>
#include <vector>

namespace racehosttest {

struct ProgramRun {
  bool ended = false;  // false: it did not end in time and was killed
  int code = -1;       // its exit code (128 + n for a signal)
  std::string output;  // what it printed
};

// argv[0] started in `folder` with the test's environment and `env`'s
// NAME=value entries over it; waits up to `ms` for its end (kills it
// after that).
ProgramRun RunProgramIn(const std::string& folder, const std::vector<std::string>& argv, int ms,
                        const std::vector<std::string>& env = {});

}  // namespace racehosttest
