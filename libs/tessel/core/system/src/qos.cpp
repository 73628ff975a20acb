#include <tessel/qos.h>

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <platform/os_clock.h>
#include <platform/os_path.h>
#include <platform/os_process.h>
#include <platform/os_system.h>

#include <tessel/qcrashhandler.h>
#include <tessel/qdebug.h>
#include <tessel/qsplit.h>
#include <tessel/qstring.h>

// --- Sleeping and exit -------------------------------------------------

void QSleep(int ms) {
  platform::SleepMs(ms);
}

void QSleepMicro(int us) {
  platform::SleepMs(us / 1000);
}

namespace {
constexpr int kMaxExitHooks = 16;
std::mutex g_exitMutex;
void (*g_exitHooks[kMaxExitHooks])();
int g_exitHookCount = 0;
}  // namespace

bool QAddExitHook(void (*hook)()) {
  std::lock_guard<std::mutex> lock(g_exitMutex);
  if (!hook || g_exitHookCount >= kMaxExitHooks) return false;
  g_exitHooks[g_exitHookCount++] = hook;
  return true;
}

void QExit(int code) {
  int n;
  {
    std::lock_guard<std::mutex> lock(g_exitMutex);
    n = g_exitHookCount;
    g_exitHookCount = 0;  // a hook that exits again does not rerun them
  }
  for (int i = 0; i < n; ++i) g_exitHooks[i]();
  QSplitCmdLineFree();
  qdbg_close();
  std::exit(code);
}

namespace {

void PathHook(const char* name, char* out, int outSize) {
  if (!out || outSize <= 0) return;
  QStrNCopy(out, outSize, name ? platform::ResolvePath(name).c_str() : "");
}

void StackHook() {
  // Skips this hook; the first line is the reporter that asked.
  const std::string stack = QGetCallStack(1);
  // qlog holds one message of QDBG_MSG_SIZE bytes: send whole lines in parts.
  const size_t room = QDBG_MSG_SIZE - 256;
  size_t from = 0;
  while (from < stack.size()) {
    size_t to = std::min(stack.size(), from + room);
    if (to < stack.size()) {
      size_t nl = stack.rfind('\n', to - 1);
      if (nl != std::string::npos && nl >= from) to = nl + 1;
    }
    qlog(QLOG_FATAL, "%.*s", int(to - from), stack.c_str() + from);
    from = to;
  }
}

void ExitHook(int code) {
  QExit(code);
}

// The hooks are in place as soon as this file is part of a program.
const bool g_hooksInstalled = (QInstallOSHooks(), true);

}  // namespace

void QInstallOSHooks() {
  qlog_setpathhook(&PathHook);
  qlog_setstackhook(&StackHook);
  qlog_setexithook(&ExitHook);
}

// --- Programs, documents and processes ---------------------------------

namespace {

// How long QNotePad waits to hear whether the opener gave up (ms).
constexpr int kOpenerPatienceMs = 500;

bool HasSlash(const char* s) {
  return std::strchr(s, '/') || std::strchr(s, '\\');
}

// Process names on this system carry no ".exe".
std::string ProcessQueryName(const char* name) {
  std::string n = name ? name : "";
  if (n.size() > 4 && ::strcasecmp(n.c_str() + n.size() - 4, ".exe") == 0) n.resize(n.size() - 4);
  return n;
}

bool NameMatches(const std::string& process, const std::string& query, const char* original) {
  return ::strcasecmp(process.c_str(), query.c_str()) == 0 || ::strcasecmp(process.c_str(), original) == 0;
}

}  // namespace

bool QRun(const char* file, const char* params, int /*flags*/) {
  if (!file || !*file) {
    qerr("QRun: can't execute process (%s)", file ? file : "(null)");
    return false;
  }
  std::string error;
  int pid = -1;
  const std::string path = platform::ResolvePath(file);
  if (HasSlash(file) || QFileExists(file)) {
    if (platform::IsExecutableFile(path)) {
      // A bare name would be searched on PATH; this one is meant here.
      std::vector<std::string> argv{path.find('/') == std::string::npos ? "./" + path : path};
      for (std::string& a : platform::SplitArguments(params ? params : "")) argv.push_back(std::move(a));
      pid = platform::SpawnProcess(argv, &error);
    } else if (QFileExists(file)) {
      pid = platform::OpenWithAssociatedProgram(path, &error);  // a document
    }
  } else {
    std::vector<std::string> argv{file};
    for (std::string& a : platform::SplitArguments(params ? params : "")) argv.push_back(std::move(a));
    pid = platform::SpawnProcess(argv, &error);
  }
  if (pid < 0) {
    qerr("QRun: can't execute process (%s)", file);
    return false;
  }
  return true;
}

bool QNotePad(const char* file) {
  const int pid = file ? platform::OpenWithAssociatedProgram(platform::ResolvePath(file)) : -1;
  // An opener that finds no program for the file says so at once; one that
  // still runs after a moment, or ended well, has handed the file on.
  int code = 0;
  if (pid >= 0 && (platform::WaitProcess(pid, kOpenerPatienceMs, &code) != 1 || code == 0)) return true;
  qwarn("QNotePad: can't open %s", file ? file : "(null)");
  return false;
}

void QSetOpenCommand(const char* command) {
  platform::SetOpenCommand(command ? command : "");
}

bool QFindProcess(const char* name) {
  if (!name || !*name) return false;
  const std::string q = ProcessQueryName(name);
  const unsigned me = platform::CurrentUserId();
  for (const platform::ProcessInfo& p : platform::ListProcesses())
    if (p.uid == me && NameMatches(p.name, q, name)) return true;
  return false;
}

int QCountProcesses(const char* name) {
  if (!name || !*name) return 0;
  const std::string q = ProcessQueryName(name);
  int n = 0;
  for (const platform::ProcessInfo& p : platform::ListProcesses())
    if (NameMatches(p.name, q, name)) ++n;
  return n;
}

bool QKillProcess(const char* name) {
  if (!name || !*name) return false;
  const std::string q = ProcessQueryName(name);
  const unsigned me = platform::CurrentUserId();
  for (const platform::ProcessInfo& p : platform::ListProcesses())
    if (p.uid == me && NameMatches(p.name, q, name)) return platform::TerminateProcess(p.pid, 5000);
  return false;
}

void QGetHostName(qstring& name) {
  std::string h = platform::HostName();
  if (h.size() > 1024) h.resize(1024);
  name = h.c_str();
}

void QGetUserName(qstring& name) {
  name = platform::UserName().c_str();
}

// --- Files and folders -------------------------------------------------

const char* QResolvePath(const char* name) {
  if (!name) return nullptr;
  thread_local std::string buffer;
  buffer = platform::ResolvePath(name);
  return buffer.c_str();
}

namespace {

// Resolved copy of a name (the thread buffer of QResolvePath is not used, so
// two names can be held at once).
std::string Resolved(const char* name) {
  return platform::ResolvePath(name ? name : "");
}

}  // namespace

bool QFileExists(const char* name) {
  if (!name || !*name) return false;
  const platform::PathInfo info = platform::StatPath(Resolved(name));
  return info.exists && !info.isDirectory && info.readable;
}

bool QIsDirectory(const char* name) {
  return name && *name && platform::StatPath(Resolved(name)).isDirectory;
}

int64_t QFileSize(const char* name) {
  if (!name || !*name) return -1;
  const platform::PathInfo info = platform::StatPath(Resolved(name));
  if (!info.exists || info.isDirectory || !info.readable) return -1;
  return info.size;
}

bool QReadFile(const char* name, void* buffer, int n) {
  FILE* f = QFOpen(name, "rb");
  if (!f) return false;
  const bool ok = n <= 0 || std::fread(buffer, 1, size_t(n), f) == size_t(n);
  std::fclose(f);
  return ok;
}

bool QWriteFile(const char* name, const void* bytes, int n) {
  FILE* f = QFOpen(name, "wb");
  if (!f) return false;
  bool ok = n <= 0 || std::fwrite(bytes, 1, size_t(n), f) == size_t(n);
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

bool QCopyFile(const char* source, const char* destination) {
  FILE* in = QFOpen(source, "rb");
  if (!in) return false;
  FILE* out = QFOpen(destination, "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  char block[1024];
  bool ok = true;
  size_t n;
  while ((n = std::fread(block, 1, sizeof(block), in)) > 0)
    if (std::fwrite(block, 1, n, out) != n) {
      ok = false;
      break;
    }
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

bool QRemoveFile(const char* name) {
  return name && *name && platform::RemoveFile(Resolved(name));
}

bool QRemoveDir(const char* name) {
  return name && *name && platform::RemoveDirectory(Resolved(name));
}

bool QMkDir(const char* name) {
  return name && *name && platform::MakeDirectory(Resolved(name)) == platform::MakeDirResult::Made;
}

bool QRenameFile(const char* from, const char* to) {
  return from && *from && to && *to && platform::RenameNoReplace(Resolved(from), Resolved(to));
}

bool QReplaceFile(const char* from, const char* to) {
  return from && *from && to && *to && std::rename(Resolved(from).c_str(), Resolved(to).c_str()) == 0;
}

bool QMakeTempDir(const char* parent, const char* prefix, qstring& out) {
  out = "";
  std::string dir =
      platform::MakeTempDirectory(Resolved(parent && *parent ? parent : "."), prefix ? prefix : "");
  if (dir.empty()) return false;
  out = dir.c_str();
  return true;
}

bool QCreateDir(const char* name) {
  if (!name || !*name) return false;
  const platform::MakeDirResult made = platform::MakeDirectory(Resolved(name));
  if (made == platform::MakeDirResult::Made || made == platform::MakeDirResult::Exists) return true;
  if (made != platform::MakeDirResult::NoParent) return false;
  // Parent: up to the last '/', or when there is none the last '\'.
  std::string n = name;
  size_t cut = n.find_last_of('/');
  if (cut == std::string::npos) cut = n.find_last_of('\\');
  if (cut == std::string::npos || cut == 0) return false;
  if (!QMkDir(n.substr(0, cut).c_str())) return false;
  const platform::MakeDirResult again = platform::MakeDirectory(Resolved(name));
  return again == platform::MakeDirResult::Made || again == platform::MakeDirResult::Exists;
}

void QGetCurrentDir(qstring& dir) {
  char buf[1025];
  QGetCurrentDir(buf, sizeof(buf));
  dir = buf;
}

void QGetCurrentDir(char* buffer, int size) {
  if (!buffer || size <= 0) return;
  QStrNCopy(buffer, size, platform::CurrentDirectory().c_str());
}

void QFullPath(const char* path, qstring& out) {
  std::string full = path ? path : "";
  if (full.empty() || full[0] != '/') {
    std::string dir = platform::CurrentDirectory();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    full = dir + full;
  }
  out = full.c_str();
}

int QSetCurrentDir(const qstring& dir) {
  return QSetCurrentDir(dir.cstr());
}

int QSetCurrentDir(const char* dir) {
  if (!dir || !*dir) return -1;
  return platform::ChangeDirectory(Resolved(dir)) ? 0 : -1;
}

const char* QFileNamePart(const char* name) {
  if (!name || !*name) return name;
  const char* part = name;
  for (const char* s = name; *s; ++s)
    if (*s == '/' || *s == '\\') part = s + 1;
  return part;
}

bool QIsPlainName(const char* name) {
  if (!name || !*name || std::strcmp(name, ".") == 0 || std::strstr(name, "..")) return false;
  for (const char* s = name; *s; s++) {
    const char c = *s;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

const char* QFileExtensionPart(const char* name) {
  if (!name || !*name) return name;
  return std::strrchr(name, '.');
}

void QAddPathComponent(const char* path, const char* component, qstring& out) {
  std::string o = path ? path : "";
  const std::string c = component ? component : "";
  if (c != "..") {
    if (o != "/") o += '/';
    o += c;
  } else if (!o.empty()) {
    size_t cut = o.size() > 1 ? o.find_last_of('/') : std::string::npos;
    if (cut != std::string::npos && cut >= 1)
      o.resize(cut);
    else
      o = o[0] == '/' ? "/" : "";
  }
  out = o.c_str();
}

bool QMatchWildcard(const char* pattern, const char* name) {
  if (!pattern || !name) return false;
  // Whether the pattern from position p on matches the name from position n
  // is worked out for every n at once, from the pattern's end back to its
  // start, in one row of answers: pattern length x name length steps and
  // one row of memory whatever the pattern (patterns come from data files).
  // A run of '!', '(' and ')' only negates the row or leaves it: it costs
  // one step per character.
  const size_t plen = std::strlen(pattern), nlen = std::strlen(name);
  std::vector<uint8_t> row(nlen + 1, 0);
  row[nlen] = 1;  // the end of the pattern matches the end of the name
  size_t p = plen;
  while (p > 0) {
    const char pc = pattern[p - 1];
    if (pc == '!' || pc == '(' || pc == ')') {
      bool negate = false;
      for (; p > 0 && std::strchr("!()", pattern[p - 1]); --p) negate ^= pattern[p - 1] == '!';
      if (negate)
        for (uint8_t& r : row) r = !r;
      continue;
    }
    --p;
    if (pc == '*') {
      if (pattern[p + 1] == 0) {
        // A last '*' takes the rest of the name, even none.
        std::fill(row.begin(), row.end(), 1);
        continue;
      }
      // The rest must match here or at a later position; fails when the
      // name runs out.
      uint8_t any = 0;
      for (size_t n = nlen; n-- > 0;) {
        any |= row[n];
        row[n] = any;
      }
      row[nlen] = 0;
      continue;
    }
    // '?' takes any one character, the others themselves ignoring case.
    const int want = std::tolower(static_cast<unsigned char>(pc));
    for (size_t n = 0; n < nlen; ++n)
      row[n] = row[n + 1] && (pc == '?' || std::tolower(static_cast<unsigned char>(name[n])) == want);
    row[nlen] = 0;
  }
  return row[0] != 0;
}

void QStrNCopy(char* destination, int size, const char* source) {
  if (!destination || size <= 0) return;
  int i = 0;
  if (source)
    for (; i < size - 1 && source[i]; ++i) destination[i] = source[i];
  destination[i] = 0;
}

FILE* QFOpen(const char* name, const char* mode) {
  if (!name || !*name || !mode) return nullptr;
  return std::fopen(Resolved(name).c_str(), mode);
}

void QFClose(FILE* file) {
  if (file) std::fclose(file);
}

// --- Display ------------------------------------------------------------

namespace {
std::atomic<bool> g_powerWanted{false};
std::atomic<void (*)()> g_powerHook{nullptr};
}  // namespace

void QPowerSavingWakeUp() {
  g_powerWanted = true;
  if (auto hook = g_powerHook.load()) hook();
}

void QSetPowerSavingHook(void (*hook)()) {
  g_powerHook = hook;
  if (hook && g_powerWanted) hook();
}

bool QPowerSavingWanted() {
  return g_powerWanted;
}

// --- Bits and numbers ---------------------------------------------------

int QNearestPowerOf2(int n, bool round) {
  if (round) qerr("QNearestPowerOf2(); rounding not yet implemented");
  if (n <= 1) return 1;
  if (n > (1 << 30)) return 1 << 30;  // the largest that an int holds
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

int QFloorPowerOf2(int n) {
  if (n <= 0) return 0;
  int p = 1;
  while (p <= n / 2) p <<= 1;
  return p;
}

int QLowestBit(unsigned mask) {
  if (mask == 0) return 0;
  return __builtin_ctz(mask);
}

int QCountBits(unsigned mask) {
  return __builtin_popcount(mask);
}

int QFloatToByte(float value, float min, float max) {
  const double x = std::trunc((double(value) - double(min)) / (double(max) - double(min)) * 255.0);
  // Far out of range (or NaN from an empty range) has no low byte to keep.
  if (!std::isfinite(x) || std::fabs(x) > 9.0e15) return 0;
  return int(int64_t(x) & 0xFF);
}

float QByteToFloat(int byte, float min, float max) {
  return min + (max - min) * float(byte) / 255.0f;
}

uint16_t QSwapShort(uint16_t v) {
  return uint16_t((v >> 8) | (v << 8));
}

uint32_t QSwapLong(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

float QSwapFloat(uint32_t bits) {
  const uint32_t s = QSwapLong(bits);
  float f;
  std::memcpy(&f, &s, sizeof(f));
  return f;
}

void QSwapShorts(uint16_t* values, int n) {
  for (int i = 0; values && i < n; ++i) values[i] = QSwapShort(values[i]);
}

void QSwapLongs(uint32_t* values, int n) {
  for (int i = 0; values && i < n; ++i) values[i] = QSwapLong(values[i]);
}

void QSwapLongs(int32_t* values, int n) {
  QSwapLongs(reinterpret_cast<uint32_t*>(values), n);
}

void QSwapLongs(float* values, int n) {
  for (int i = 0; values && i < n; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &values[i], sizeof(bits));
    values[i] = QSwapFloat(bits);
  }
}

void QHexDump(const void* bytes, int n) {
  const unsigned char* b = static_cast<const unsigned char*>(bytes);
  std::string line;
  char tmp[64];
  std::snprintf(tmp, sizeof(tmp), "Hex %p:", bytes);
  line += tmp;
  int i = 0;
  for (; b && i + 8 <= n; i += 8) {
    std::snprintf(tmp, sizeof(tmp), " %02x %02x %02x %02x %02x %02x %02x %02x", b[i], b[i + 1], b[i + 2],
                  b[i + 3], b[i + 4], b[i + 5], b[i + 6], b[i + 7]);
    line += tmp;
  }
  for (; b && i < n; ++i) {
    std::snprintf(tmp, sizeof(tmp), " %02x", b[i]);
    line += tmp;
  }
  line += "\n";
  qdbg("%s", line.c_str());
}
