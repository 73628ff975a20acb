#include <platform/os_crash.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "os_internal.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 256 * 1024;  // room for the reporter's format buffers
constexpr size_t kReportChars = 100000;
constexpr int kMaxFrames = 128;

std::atomic<bool> g_installed{false};
std::atomic<CrashReporter> g_reporter{nullptr};
std::atomic<int> g_exitCode{3};
std::atomic<long> g_reportingTid{0};

// The crash report is built here, not on the (possibly broken) heap.
char g_stackText[kReportChars + 1];
alignas(16) char g_mainAltStack[kAltStackSize];
thread_local void* t_altStack = nullptr;

// Small formatting helpers that touch neither the heap nor locale state, so
// they are safe inside the signal handler.
struct Out {
  char* buf;
  size_t cap;  // characters, excluding the terminator
  size_t len = 0;
  bool full = false;
  void Str(const char* s) {
    while (*s) Ch(*s++);
  }
  void Ch(char c) {
    if (len < cap)
      buf[len++] = c;
    else
      full = true;
    buf[len] = 0;
  }
  void Hex(uint64_t v, int min_digits) {
    char tmp[17];
    int n = 0;
    do {
      tmp[n++] = "0123456789abcdef"[v & 15];
      v >>= 4;
    } while (v && n < 16);
    while (n < min_digits && n < 16) tmp[n++] = '0';
    while (n) Ch(tmp[--n]);
  }
  void Dec(long v) {
    char tmp[24];
    int n = 0;
    unsigned long u = v < 0 ? 0ul - (unsigned long)v : (unsigned long)v;
    do {
      tmp[n++] = char('0' + u % 10);
      u /= 10;
    } while (u);
    if (v < 0) Ch('-');
    while (n) Ch(tmp[--n]);
  }
};

// The program's own functions are not in the dynamic symbol table that
// dladdr reads (only exported ones are); their names come from the
// executable's full symbol table, mapped once. Read-only afterwards, so the
// signal handler may use it.
struct ExeSymbols {
  const Elf64_Sym* syms = nullptr;
  size_t count = 0;
  const char* strs = nullptr;
  size_t str_size = 0;
  bool loaded = false;
};
ExeSymbols g_exe;
std::once_flag g_exeOnce;

void LoadExeSymbols() {
  int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  void* map = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && size_t(st.st_size) > sizeof(Elf64_Ehdr))
    map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return;
  const uint8_t* base = static_cast<const uint8_t*>(map);
  const size_t size = size_t(st.st_size);
  const Elf64_Ehdr* eh = reinterpret_cast<const Elf64_Ehdr*>(base);
  if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64 ||
      eh->e_shentsize != sizeof(Elf64_Shdr) || eh->e_shoff >= size ||
      (size - eh->e_shoff) / sizeof(Elf64_Shdr) < eh->e_shnum)
    return;
  const Elf64_Shdr* sh = reinterpret_cast<const Elf64_Shdr*>(base + eh->e_shoff);
  for (unsigned i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_SYMTAB || sh[i].sh_link >= eh->e_shnum) continue;
    const Elf64_Shdr& strh = sh[sh[i].sh_link];
    if (sh[i].sh_offset > size || sh[i].sh_size > size - sh[i].sh_offset) return;
    if (strh.sh_offset > size || strh.sh_size > size - strh.sh_offset || strh.sh_size == 0) return;
    g_exe.syms = reinterpret_cast<const Elf64_Sym*>(base + sh[i].sh_offset);
    g_exe.count = sh[i].sh_size / sizeof(Elf64_Sym);
    g_exe.strs = reinterpret_cast<const char*>(base + strh.sh_offset);
    g_exe.str_size = strh.sh_size;
    g_exe.loaded = true;
    return;
  }
}

// Name and start (as an offset into the executable's image) of the
// executable's function that holds 'offset'; null when none does.
const char* ExeFunction(uint64_t offset, uint64_t* start) {
  if (!g_exe.loaded) return nullptr;
  for (size_t i = 0; i < g_exe.count; ++i) {
    const Elf64_Sym& s = g_exe.syms[i];
    if (ELF64_ST_TYPE(s.st_info) != STT_FUNC || s.st_value == 0) continue;
    if (offset < s.st_value || offset - s.st_value >= (s.st_size ? s.st_size : 1)) continue;
    if (s.st_name >= g_exe.str_size) return nullptr;
    *start = s.st_value;
    return g_exe.strs + s.st_name;
  }
  return nullptr;
}

bool IsExecutable(const Dl_info& info) {
  Dl_info main_info;
  static char marker;
  return dladdr(&marker, &main_info) && main_info.dli_fbase == info.dli_fbase;
}

// One frame line; 'demangle' is false inside the signal handler (the
// demangler allocates).
void FrameLine(Out& o, int index, void* addr, bool demangle) {
  size_t start = o.len;
  o.Str("  #");
  o.Dec(index);
  o.Str(" 0x");
  o.Hex(uint64_t(addr), 12);
  Dl_info info;
  if (dladdr(addr, &info) && info.dli_fname) {
    o.Ch(' ');
    o.Str(info.dli_fname[0] ? info.dli_fname : "?");
    const char* sname = info.dli_sname;
    uint64_t sstart = uint64_t(info.dli_saddr);
    if (!sname && IsExecutable(info)) {
      // A return address may sit just past its function's end: look up the
      // call instruction's byte for frames above the innermost one.
      uint64_t off = uint64_t(addr) - uint64_t(info.dli_fbase) - (index > 0 ? 1 : 0);
      uint64_t start = 0;
      if ((sname = ExeFunction(off, &start))) sstart = uint64_t(info.dli_fbase) + start;
    }
    if (sname && sstart) {
      o.Ch('(');
      char* dm = nullptr;
      if (demangle) {
        int status = 0;
        dm = abi::__cxa_demangle(sname, nullptr, nullptr, &status);
      }
      o.Str(dm ? dm : sname);
      std::free(dm);
      o.Str("+0x");
      o.Hex(uint64_t(addr) - sstart, 1);
      o.Ch(')');
    } else {
      // Offset into the module: what addr2line -e <module> wants.
      o.Str("+0x");
      o.Hex(uint64_t(addr) - uint64_t(info.dli_fbase), 1);
    }
  }
  o.Ch('\n');
  if (o.full) {  // never leave half a line
    o.len = start;
    o.buf[start] = 0;
  }
}

void SetAltStack(void* base, size_t size) {
  stack_t ss{};
  ss.ss_sp = base;
  ss.ss_size = size;
  ss.ss_flags = 0;
  sigaltstack(&ss, nullptr);
}

uint32_t CodeFor(int sig, const siginfo_t* si, uint64_t sp) {
  switch (sig) {
    case SIGSEGV: {
      // A fault just below the stack pointer is the guard page of an
      // overflowed stack.
      uint64_t a = uint64_t(si->si_addr);
      if (a && sp && a < sp + 4096 && a + 256 * 1024 > sp) return CRASH_STACK_OVERFLOW;
      return CRASH_ACCESS_VIOLATION;
    }
    case SIGBUS:
      return CRASH_ACCESS_VIOLATION;
    case SIGILL:
      return si->si_code == ILL_PRVOPC || si->si_code == ILL_PRVREG ? CRASH_PRIVILEGED_INSTRUCTION
                                                                    : CRASH_ILLEGAL_INSTRUCTION;
    case SIGFPE:
      switch (si->si_code) {
        case FPE_INTOVF:
          return CRASH_INT_OVERFLOW;
        case FPE_FLTDIV:
          return CRASH_FLOAT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF:
          return CRASH_FLOAT_OVERFLOW;
        case FPE_FLTUND:
          return CRASH_FLOAT_UNDERFLOW;
        case FPE_FLTRES:
          return CRASH_FLOAT_INEXACT;
        case FPE_FLTINV:
          return CRASH_FLOAT_INVALID;
        default:
          return CRASH_INT_DIVIDE_BY_ZERO;
      }
    default:
      return CRASH_ABORT;
  }
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

void WriteAll(const char* s) {
  size_t n = std::strlen(s);
  while (n) {
    ssize_t w = ::write(2, s, n);
    if (w <= 0) return;
    s += w;
    n -= size_t(w);
  }
}

void Handler(int sig, siginfo_t* si, void* uctx) {
  const long tid = ::syscall(SYS_gettid);
  long expected = 0;
  if (!g_reportingTid.compare_exchange_strong(expected, tid)) {
    if (expected == tid) {
      // The reporter itself crashed: at least get what was collected out.
      WriteAll("Crash while reporting a crash; call stack:\n");
      WriteAll(g_stackText);
      ::_exit(g_exitCode.load());
    }
    // Another thread is reporting and will end the process.
    for (;;) ::pause();
  }

  uint64_t pc = 0, sp = 0;
  const ucontext_t* uc = static_cast<const ucontext_t*>(uctx);
#if defined(__x86_64__)
  pc = uint64_t(uc->uc_mcontext.gregs[REG_RIP]);
  sp = uint64_t(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  pc = uint64_t(uc->uc_mcontext.pc);
  sp = uint64_t(uc->uc_mcontext.sp);
#else
  (void)uc;
#endif

  void* frames[kMaxFrames];
  int n = backtrace(frames, kMaxFrames);
  // Start at the faulting instruction; the frames before it are this
  // handler and the kernel's signal trampoline.
  int first = 0;
  for (int i = 0; i < n; ++i)
    if (uint64_t(frames[i]) == pc) {
      first = i;
      break;
    }
  Out o{g_stackText, kReportChars};
  o.buf[0] = 0;
  for (int i = first; i < n; ++i) FrameLine(o, i - first, frames[i], false);

  CrashInfo info{};
  info.code = CodeFor(sig, si, sp);
  info.flags = 0;
  info.address = pc;
  info.data_address = (sig == SIGSEGV || sig == SIGBUS) ? uint64_t(si->si_addr) : 0;
  info.signal = sig;
  info.signal_name = SignalName(sig);
  info.stack = g_stackText;

  if (CrashReporter r = g_reporter.load()) {
    r(info);
  } else {
    char head[160];
    Out h{head, sizeof(head) - 1};
    h.Str("Crash: ");
    h.Str(info.signal_name);
    h.Str(" at 0x");
    h.Hex(pc, 8);
    h.Ch('\n');
    WriteAll(head);
    WriteAll(g_stackText);
  }
  ::_exit(g_exitCode.load());
}

}  // namespace

bool InstallCrashHandler(CrashReporter reporter, int exitCode) {
  g_reporter.store(reporter);
  g_exitCode.store(exitCode != 0 ? exitCode : 3);
  if (g_installed.load()) return true;

  // The first backtrace loads the unwinder; do it now, not in the handler.
  void* warm[4];
  backtrace(warm, 4);
  std::call_once(g_exeOnce, LoadExeSymbols);

  SetAltStack(g_mainAltStack, sizeof(g_mainAltStack));
  bool ok = true;
  for (int sig : kSignals) {
    struct sigaction sa {};
    sa.sa_sigaction = Handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    if (sigaction(sig, &sa, nullptr) != 0) ok = false;
  }
  g_installed.store(ok);
  return ok;
}

bool CrashHandlerInstalled() {
  return g_installed.load();
}

std::string CallStackText(int skip, size_t maxChars) {
  std::call_once(g_exeOnce, LoadExeSymbols);
  void* frames[kMaxFrames];
  int n = backtrace(frames, kMaxFrames);
  // The caller's frame is the one this function returns into; frames above
  // it are this function's own, and one more where a sanitizer's wrapper
  // of backtrace stands between.
  void* const caller = __builtin_return_address(0);
  int first = 1;
  for (int i = 0; i < n; ++i)
    if (frames[i] == caller) {
      first = i;
      break;
    }
  if (skip < 0) skip = 0;
  std::string text;
  char line[1024];
  for (int i = first + skip; i < n; ++i) {
    Out o{line, sizeof(line) - 1};
    line[0] = 0;
    FrameLine(o, i - first - skip, frames[i], true);
    if (text.size() + o.len > maxChars) break;
    text.append(line, o.len);
  }
  return text;
}

namespace internal {

void ThreadStarted() {
  if (!g_installed.load() || t_altStack) return;
  void* p = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  t_altStack = p;
  SetAltStack(p, kAltStackSize);
}

void ThreadEnding() {
  if (!t_altStack) return;
  stack_t ss{};
  ss.ss_flags = SS_DISABLE;
  sigaltstack(&ss, nullptr);
  ::munmap(t_altStack, kAltStackSize);
  t_altStack = nullptr;
}

}  // namespace internal

}  // namespace platform
