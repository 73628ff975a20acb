// The crash handler: a fault on any thread (invalid memory access, stack
// overflow, illegal instruction, arithmetic fault, abort) becomes a fatal
// report - the header "Exception 0x%8.8X, flags %d, Address 0x%8.8X" with
// the exception code in its Windows form, then the call stack of the
// faulting thread - shown in the fatal message box and written to QLOG.txt,
// after which the process ends with QCRASH_EXIT_CODE.
#pragma once

#include <string>

enum { QCRASH_EXIT_CODE = 3 };

// Installs the handler once per process (the application frame does it
// before any window exists). Later calls do nothing.
void QInstallCrashHandler();

// The calling thread's call stack, one line per frame, innermost first,
// without the frames of this call (skip: further frames of the caller's own
// to leave out). At most 100,000 characters. The stack lines of qfatal and
// QCrash.
std::string QGetCallStack(int skip = 0);
