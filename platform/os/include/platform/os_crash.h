// Crash signals: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT are caught on an
// alternate stack, described in the terms the system's reports use (a
// Windows-style exception code) and handed with the faulting thread's call
// stack to one reporter, after which the process ends with a non-zero code.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Windows-style exception codes, which the system's report header shows.
enum : uint32_t {
  CRASH_ACCESS_VIOLATION = 0xC0000005u,
  CRASH_STACK_OVERFLOW = 0xC00000FDu,
  CRASH_ILLEGAL_INSTRUCTION = 0xC000001Du,
  CRASH_PRIVILEGED_INSTRUCTION = 0xC0000096u,
  CRASH_INT_DIVIDE_BY_ZERO = 0xC0000094u,
  CRASH_INT_OVERFLOW = 0xC0000095u,
  CRASH_FLOAT_DIVIDE_BY_ZERO = 0xC000008Eu,
  CRASH_FLOAT_INEXACT = 0xC000008Fu,
  CRASH_FLOAT_INVALID = 0xC0000090u,
  CRASH_FLOAT_OVERFLOW = 0xC0000091u,
  CRASH_FLOAT_UNDERFLOW = 0xC0000093u,
  CRASH_ABORT = 0x40000015u,  // abort(): an assertion or an uncaught C++ exception
};

struct CrashInfo {
  uint32_t code;            // one of the CRASH_ codes
  uint32_t flags;           // 0 (the fault is not continuable either way)
  uint64_t address;         // instruction address of the fault
  uint64_t data_address;    // address that was accessed (SIGSEGV, SIGBUS), else 0
  int signal;               // the POSIX signal number
  const char* signal_name;  // "SIGSEGV", ...
  const char* stack;        // the call stack, one line per frame, each ending in '\n'
};

// Receives the crash on the faulting thread (running on the alternate
// stack). When it returns, the process ends with the installed exit code.
using CrashReporter = void (*)(const CrashInfo& info);

// Installs the handlers once per process; later calls only change the
// reporter and exit code. The exit code must be non-zero. Returns false when
// the signal handlers could not be set.
bool InstallCrashHandler(CrashReporter reporter, int exit_code);
bool CrashHandlerInstalled();

// The calling thread's call stack, one line per frame ("  #n 0xADDR
// module(function+0xOFF)" or "  #n 0xADDR module+0xOFF" when the function is
// not known), innermost first, after skipping 'skip' frames of the caller's
// own reporting code. At most 'max_chars' characters (cut at a line end).
std::string CallStackText(int skip = 0, size_t max_chars = 100000);

}  // namespace platform
