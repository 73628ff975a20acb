// Message reporting and the program log.
//
// printf-style reporters: qerr (errors), qwarn (warnings), qdbg (debug
// prints), qinfo (information), qmsg (plain messages), qfatal (fatal errors),
// all written through qlog, which takes a level mask. Reports go to standard
// error, to QLOG.txt in the working folder (rotated to QLOG_OLD.txt past
// 10,000,000 bytes), optionally to QLOG_LAST.txt and as UDP datagrams to the
// debug host named by "dev.udp_out".
//
// No lock is taken; state is process-wide. Messages are formatted with
// bounded formatting: overlong texts are cut, never overrun.
//
// The application frame, the crash handler and the OS utilities plug in
// through the hooks at the end of this file (program name, message box,
// call-stack lines, process exit, path resolving).
#pragma once

#include <cstddef>
#include <cstdio>

class QInfo;

#if defined(__GNUC__)
#define QDBG_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define QDBG_PRINTF(f, a)
#endif

// Level mask bits of qlog.
enum : int {
  QLOG_ERR = 0x1,
  QLOG_WARN = 0x2,
  QLOG_CRIT = 0x4,
  QLOG_NOTE = 0x8,
  QLOG_INFO = 0x10,
  QLOG_FATAL = 0x40,
  QLOG_NOUDP = 0x80,       // no UDP echo
  QLOG_NOCONSOLE = 0x100,  // no console echo
  QLOG_RESERVED = 0x200,   // carried through to the start line, otherwise unused
  QLOG_MSGBOX = 0x400,     // show a message box
  QLOG_INFO_LAST = 0x800,  // level "INFO" that also reaches the last-log file
};

// Bits of the log mask (qlog_setmask): which reporters also write QLOG.txt.
enum : int {
  QLOGMASK_MSG = 0x1,
  QLOGMASK_ERR = 0x2,
  QLOGMASK_WARN = 0x4,
  QLOGMASK_INFO = 0x8,
  QLOGMASK_DEFAULT = 0x0E,
};

// Size limit of QLOG.txt before it is moved to QLOG_OLD.txt (bytes).
constexpr long QLOG_MAX_SIZE = 10000000;
// Room of one formatted message, prefix included (bytes).
constexpr int QDBG_MSG_SIZE = 10240;
// Process exit code of qfatal and QCrash.
constexpr int QFATAL_EXIT_CODE = 1;

void qlog(int mask, const char* fmt, ...) QDBG_PRINTF(2, 3);
void qerr(const char* fmt, ...) QDBG_PRINTF(1, 2);
void qwarn(const char* fmt, ...) QDBG_PRINTF(1, 2);
void qdbg(const char* fmt, ...) QDBG_PRINTF(1, 2);
void qinfo(const char* fmt, ...) QDBG_PRINTF(1, 2);
void qinfo_text(const char* text);
void qmsg(const char* fmt, ...) QDBG_PRINTF(1, 2);
void qmsg_text(const char* text);
// Fatal error: logs at FATAL with the message box "Fatal error - program will
// exit", writes the call-stack lines and ends the process with
// QFATAL_EXIT_CODE.
[[noreturn]] void qfatal(const char* fmt, ...) QDBG_PRINTF(1, 2);
[[noreturn]] void qfatal_text(const char* text);
// Only logs at FATAL with the message box; returns.
void qfatal_noexit(const char* fmt, ...) QDBG_PRINTF(1, 2);
// Ends the process at once (stack lines to QLOG.txt, then exit with
// QFATAL_EXIT_CODE). The twin first reports "Crash: %s" through qerr.
[[noreturn]] void QCrash();
[[noreturn]] void QCrash(const char* text);

// Reads "dev.udp_out" (host:port), "dev.log_last" and "dev.strict".
void qdbg_setup(QInfo* info);
// Splits "host:port" (the form of "dev.udp_out") at its first ':': the host
// before it, cut to hostSize - 1 characters, and the port after it, 0 when
// that is not a number from 1 to 65535. False (nothing set) without a ':'.
bool QParseHostPort(const char* text, char* host, size_t hostSize, int* port);
// Last-log file (QLOG_LAST.txt or another name).
bool QLogLastOpen(const char* fileName);
bool QLogLastWritten();
void QLogLastClose();
bool QLogLastIsOpen();

void qlog_rotate();
int qlog_setmask(int mask);  // returns the previous mask
int qlog_getmask();

typedef void (*QReportHook)(const char* text);
QReportHook qmsg_sethook(QReportHook hook);
QReportHook qerr_sethook(QReportHook hook);
QReportHook qwarn_sethook(QReportHook hook);
QReportHook qdbg_sethook(QReportHook hook);
void qdbg_noudp();
void qdbg_close();
// Back to the run state at process start: the next report writes the start
// line again; the log mask, the four reporter hooks, the echo, the last-log
// file and the trace file are reset. The installation hooks below (program
// name, message box, stack, exit, path) stay. For tests.
void qlog_resetstate();

void QPrintAssertion(const char* fileName, int line);
// The source echo: prints line `line` of the named file as "> text" through
// qdbg; nothing when the file cannot be read or is shorter.
void QPrintSourceLine(const char* fileName, int line);
// QLOG.txt opened for reading at the last "--- application start ---" line;
// null when the log cannot be opened. The caller closes it.
FILE* QLogOpenLastRun();

// Trace file (inert unless qtrace_open is called).
void qtrace_open(const char* fileName);
void qtrace_setflags(int flags);
void qtrace_orflags(int flags);
void qtrace_clearflags(int flags);
int qtrace_getflags();
void qtrace_setlevel(int level);
int qtrace_getlevel();
void qtrace(const char* fmt, ...) QDBG_PRINTF(1, 2);
void qtrace_level(int level, const char* fmt, ...) QDBG_PRINTF(2, 3);
void qtrace_enter(const char* cls, const char* method, const void* obj);
void qtrace_leave(const char* cls, const char* method, const void* obj);

// --- Hooks for the layers above (each setter returns the previous hook) ---

// Program name for log lines; null or returning null gives "noqapp".
typedef const char* (*QAppNameHook)();
QAppNameHook qlog_setappnamehook(QAppNameHook hook);
// Message box (caption, text). The default writes both to standard error and
// never blocks.
typedef void (*QMsgBoxHook)(const char* caption, const char* text);
QMsgBoxHook qlog_setmsgboxhook(QMsgBoxHook hook);
// Writes the calling thread's call-stack lines (e.g. through qlog at
// QLOG_FATAL). Default: none.
typedef void (*QStackHook)();
QStackHook qlog_setstackhook(QStackHook hook);
// Ends the process with a code (QExit). Default: std::exit.
typedef void (*QExitHook)(int code);
QExitHook qlog_setexithook(QExitHook hook);
// Maps a file name before it is opened (Windows paths). Writes the mapped
// name into out (room outSize bytes). Default: the name unchanged.
typedef void (*QPathHook)(const char* name, char* out, int outSize);
QPathHook qlog_setpathhook(QPathHook hook);
// Applies the path hook; used by the log and by QInfo.
void qResolvePathHook(const char* name, char* out, int outSize);
