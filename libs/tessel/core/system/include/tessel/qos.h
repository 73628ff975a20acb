// Small operating-system helpers of the base library: sleeping, exit,
// starting programs and documents, other processes, host and user names,
// files and folders by name, the path hook, display wake-up, and bit,
// power-of-two, byte-swap and quantisation helpers.
//
// File names are plain 8-bit paths; '/' and '\' both separate folders. Every
// function that touches the file system passes its names through
// QResolvePath first, so data made on Windows (backslashes, any letter case)
// is found.
#pragma once

#include <cstdint>
#include <cstdio>

class qstring;

// --- Sleeping and exit -------------------------------------------------

void QSleep(int ms);
// Sleeps us / 1000 whole milliseconds (values below 1,000 only yield).
void QSleepMicro(int us);

// Functions QExit calls, in registration order, before the process ends
// (the network layer registers its shut-down here). At most 16; false when
// full.
bool QAddExitHook(void (*hook)());
// Connects the reporters to this layer: the log resolves its file names
// through QResolvePath, qfatal and QCrash write the call-stack lines and end
// the process through QExit. Done when the program starts (and again by
// QInstallCrashHandler); calling it more often does no harm.
void QInstallOSHooks();

// Runs the exit hooks, frees the split command line, closes the debug echo
// and ends the process with the code through the C library's exit (normal
// exit processing runs).
[[noreturn]] void QExit(int code);

// --- Programs, documents and processes ---------------------------------

// Starts a program with parameters (split like a command line: blanks
// separate, double quotes group; no shell ever sees them). A file that is a
// document rather than a program is opened with its associated program
// (see QSetOpenCommand). Flag bit 0 (start minimised) has no meaning here.
// Does not wait. Failure: "QRun: can't execute process (%s)" and false.
bool QRun(const char* file, const char* params = nullptr, int flags = 0);
// Opens the file with its associated program; false, with the warning
// "QNotePad: can't open %s", when no program could be started for it or the
// opener gave up at once (ended with an error within half a second).
bool QNotePad(const char* file);
// The command that opens documents (default "xdg-open"): a program and
// fixed arguments; the document is appended as the last argument.
void QSetOpenCommand(const char* command);

// Processes by executable name, compared ignoring case; a trailing ".exe"
// of the name is optional. QFindProcess: whether a process of the calling
// user has that name. QCountProcesses: how many processes (of any user)
// have it. QKillProcess: ends the first process of the calling user with
// that name (asks it to end, waits up to 5,000 ms, then forces it); true
// when one was ended. Other users' processes are never touched.
bool QFindProcess(const char* name);
int QCountProcesses(const char* name);
bool QKillProcess(const char* name);

// The machine's host name (at most 1,024 characters).
void QGetHostName(qstring& name);
// The login name of the user running the program.
void QGetUserName(qstring& name);

// --- Files and folders -------------------------------------------------

// The path hook applied before any file is opened: '\' becomes '/' and a
// name that does not exist as written is matched ignoring letter case, one
// component at a time; components that match nothing stay as given (so new
// files are written under the name as given). The result lives in a buffer
// of the calling thread, valid until its next call. Null gives null.
const char* QResolvePath(const char* name);

// A readable file (not a folder) of that name exists.
bool QFileExists(const char* name);
// A folder of that name exists.
bool QIsDirectory(const char* name);
// Size in bytes of a file, -1 when there is none.
int64_t QFileSize(const char* name);
// Read or write (created or truncated) n bytes in binary mode. False when
// the file cannot be opened or (read) holds fewer than n bytes, or (write)
// the bytes could not all be written.
bool QReadFile(const char* name, void* buffer, int n);
bool QWriteFile(const char* name, const void* bytes, int n);
// Copies in 1,024-byte blocks; false when either file cannot be opened or
// a block is read or written short.
bool QCopyFile(const char* source, const char* destination);
bool QRemoveFile(const char* name);
// Removes an empty folder.
bool QRemoveDir(const char* name);
// Creates one folder.
bool QMkDir(const char* name);
// Renames a file; false when the target exists (never replaced) or the
// rename fails.
bool QRenameFile(const char* from, const char* to);
// Renames a file over the target (replaced in one step when it exists);
// false when the rename fails.
bool QReplaceFile(const char* from, const char* to);
// Makes a new, empty folder inside parent named prefix and six random
// characters, its path in out; false (out empty) on failure.
bool QMakeTempDir(const char* parent, const char* prefix, qstring& out);
// Creates a folder; an existing one is success. When its parent is missing,
// the parent is created first (one level only).
bool QCreateDir(const char* name);
// The working folder (at most 1,024 characters); the buffer form copies at
// most size - 1 characters and always terminates.
void QGetCurrentDir(qstring& dir);
void QGetCurrentDir(char* buffer, int size);
// A path as the user finds it: a relative path joined to the working folder.
void QFullPath(const char* path, qstring& out);
// 0 on success, -1 on failure.
int QSetCurrentDir(const qstring& dir);
int QSetCurrentDir(const char* dir);

// The text after the last '/' or '\' (the whole name when there is none;
// null or empty returned as given). Points into the name.
const char* QFileNamePart(const char* name);
// The text from the last '.' on, null when there is none (an empty name is
// returned as given). Points into the name.
const char* QFileExtensionPart(const char* name);
// out = path joined with the component; ".." removes the last component.
void QAddPathComponent(const char* path, const char* component, qstring& out);
// Whether a name taken from a file or a setting is one plain folder or file
// name: letters, digits, '_', '-' and '.', not ".", no ".." and so no
// separator. Only such a name may become a part of a path (a car under
// data/cars, a track under data/tracks) without leaving its folder.
bool QIsPlainName(const char* name);
// Wildcards: '*' any run, '?' one character, '!' negates the rest, '(' and
// ')' are ignored, other characters compare ignoring case.
bool QMatchWildcard(const char* pattern, const char* name);
// Copies at most size - 1 characters and always terminates when size > 0.
void QStrNCopy(char* destination, int size, const char* source);
// fopen of the resolved name (null on failure) and fclose (null is fine).
FILE* QFOpen(const char* name, const char* mode);
void QFClose(FILE* file);

// --- Display ------------------------------------------------------------

// Keeps the screen saver and display power saving away while this program
// runs (for this program only; nothing system-wide changes, the pointer is
// not moved). The window layer does the work: until the toolkit has set its
// hook the request is remembered, and the hook is called when it is set.
void QPowerSavingWakeUp();
// Set by the toolkit when its window layer can hold the screen saver off.
void QSetPowerSavingHook(void (*hook)());
// Whether QPowerSavingWakeUp() was asked for in this process.
bool QPowerSavingWanted();

// --- Bits and numbers ---------------------------------------------------

// Smallest power of two >= n (1 for n <= 1). round = true reports
// "QNearestPowerOf2(); rounding not yet implemented" and is ignored.
int QNearestPowerOf2(int n, bool round = false);
// Largest power of two <= n (0 for n <= 0).
int QFloorPowerOf2(int n);
// Index of the lowest set bit (0 also when none is set).
int QLowestBit(unsigned mask);
int QCountBits(unsigned mask);
// (value - min) / (max - min) * 255 truncated toward zero, low 8 bits.
int QFloatToByte(float value, float min, float max);
float QByteToFloat(int byte, float min, float max);
uint16_t QSwapShort(uint16_t v);
uint32_t QSwapLong(uint32_t v);
// The float whose four bytes are those of 'bits', reversed.
float QSwapFloat(uint32_t bits);
void QSwapShorts(uint16_t* values, int n);
void QSwapLongs(uint32_t* values, int n);
// The same over arrays of 32-bit integers and floats (bytes reversed in place).
void QSwapLongs(int32_t* values, int n);
void QSwapLongs(float* values, int n);
// One debug line: "Hex %p:" and the bytes in hexadecimal.
void QHexDump(const void* bytes, int n);
