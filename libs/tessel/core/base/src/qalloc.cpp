// Counted allocation and the (normally inactive) debug allocator.
#include <tessel/qalloc.h>

#include <tessel/qdebug.h>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Live allocations of qcalloc/qmalloc/qstrdup and the debug allocator. Kept
// exact across threads (a relaxed atomic costs nothing here).
std::atomic<int> g_live{0};
// The debug allocator's totals and lists are plain variables without a lock, unlike g_live, so
// callers on several threads have to take turns themselves.
long g_liveBytes = 0;  // debug allocator only
// Serial that the next successful Mqalloc hands out.
int g_serial = 0;
int g_breakSerial = 0;
int g_lastReportCount = 0;
long g_lastReportBytes = 0;
int g_mode = 0;
long g_freedCount = 0;
long g_freedBytes = 0;

// Header placed directly in front of the data of a debug allocation. In memory come the Block,
// then size bytes of data, then a four-byte tail guard. head has to stay the last member, so that
// it touches the data and catches writes just before it.
struct Block {
  Block* prev;
  Block* next;
  int32_t size;
  int32_t serial;
  int16_t flags;
  int16_t line;
  const char* file;
  char pad[4];
  char head[4];
};
static_assert(sizeof(Block) % 16 == 0, "data stays 16-byte aligned");

// Doubly linked with the newest block first, so that Mqfree can unlink a block without searching.
Block* g_liveList = nullptr;
// Linked through next only. Blocks put here are not given back to the C heap; they stay for
// QMemoryReport to inspect.
Block* g_freedList = nullptr;

char* DataOf(Block* b) {
  return reinterpret_cast<char*>(b + 1);
}
// Inverse of DataOf. It checks nothing, so p must be a pointer that Mqalloc returned.
Block* BlockOf(void* p) {
  return reinterpret_cast<Block*>(p) - 1;
}

void SourceEcho(const char* file, int line) {
  if (file) QPrintSourceLine(file, line);
}

// Prints where a block was allocated, then up to 60 bytes of its data with control characters
// shown as dots. A negative index leaves out the "#n: " prefix.
void BlockLine(Block* b, int index) {
  char buf[512];
  int n = 0;
  if (index >= 0) n += std::snprintf(buf + n, sizeof(buf) - n, "#%d: ", index);
  n += std::snprintf(buf + n, sizeof(buf) - n, "%s(%d): %s(%d) [serial %d]%s\n", b->file ? b->file : "?",
                     b->line, (b->flags & QMEM_OBJECT) ? "new" : "qcalloc", b->size, b->serial,
                     (b->flags & QMEM_REPORTED) ? "" : " (unreported)");
  qdbg("%s", buf);
  SourceEcho(b->file, b->line);
  char dump[16 + 3 * 60 + 8];
  int m = std::snprintf(dump, sizeof(dump), "%p  : ", static_cast<void*>(DataOf(b)));
  int len = b->size < 60 ? b->size : 60;
  const unsigned char* d = reinterpret_cast<const unsigned char*>(DataOf(b));
  for (int i = 0; i < len && m < int(sizeof(dump)) - 2; i++) {
    unsigned char c = d[i];
    dump[m++] = (c < 32 || c == 127) ? '.' : char(c);
  }
  dump[m++] = '\n';
  dump[m] = 0;
  qdbg("%s", dump);
}

// Compares both guards with the marks Mqalloc wrote and prints details only when one differs. The
// block itself is not changed.
bool CheckGuards(Block* b, int index) {
  bool headOk = std::memcmp(b->head, "HEAD", 4) == 0;
  bool tailOk = std::memcmp(DataOf(b) + b->size, "TRAL", 4) == 0;
  if (headOk && tailOk) return true;
  BlockLine(b, index);
  if (!headOk) qdbg("  ^^^ Bytes trashed in front of allocation!\n");
  if (!tailOk) qdbg("  ^^^ Bytes trashed behind end of allocation!\n");
  SourceEcho(b->file, b->line);
  // These 16 bytes are the end of the header. The last four are the head guard and read 48 45 41
  // 44 when intact.
  const unsigned char* d = reinterpret_cast<const unsigned char*>(DataOf(b)) - 16;
  char hex[16 * 3 + 2];
  int m = 0;
  for (int i = 0; i < 16; i++) m += std::snprintf(hex + m, sizeof(hex) - m, "%02x ", d[i]);
  qdbg("%s\n", hex);
  return false;
}

}  // namespace

// Zero bytes still yields a one-byte block, so null means a negative size or a failed allocation.
void* qcalloc(long bytes) {
  if (bytes < 0) return nullptr;
  void* p = std::calloc(1, size_t(bytes ? bytes : 1));
  if (p) g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* qmalloc(long bytes) {
  if (bytes < 0) return nullptr;
  void* p = std::malloc(size_t(bytes ? bytes : 1));
  if (p) g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

// Takes blocks of qcalloc, qmalloc and qstrdup. A pointer from Mqalloc must go to Mqfree instead,
// because it points behind a header and is not the start of a heap block.
void qfree(void* p) {
  // Counted even for blocks that came from elsewhere (diagnostic figure);
  // a null pointer is no block at all.
  if (!p) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}

// Null is copied as an empty text. The terminator comes from the zero fill of qcalloc, as only n
// characters are copied.
char* qstrdup(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  char* p = static_cast<char*>(qcalloc(long(n + 1)));
  if (!p) return nullptr;
  std::memcpy(p, text, n);
  return p;
}

int QMemoryLiveCount() {
  return g_live.load(std::memory_order_relaxed);
}

// Checks the guards of live and kept freed blocks and prints the damaged ones. The returned count
// also includes plain qcalloc and qmalloc blocks, which are in neither list.
int QMemoryReport(int /*mode*/, const char* label) {
  qdbg("### Tessel Memory Report (%s) ###\n", label ? label : "-");
  qdbg("#####################################################################\n");
  int i = 0;
  for (Block* b = g_liveList; b; b = b->next) CheckGuards(b, i++);
  for (Block* b = g_freedList; b; b = b->next) {
    CheckGuards(b, -1);
    const unsigned char* d = reinterpret_cast<const unsigned char*>(DataOf(b));
    for (int k = 0; k < b->size; k++) {
      // Mqfree filled the data with 0xFA, so another value means a write after the release. One
      // such byte is enough to report the block.
      if (d[k] != 0xFA) {
        BlockLine(b, -1);
        qdbg("  ^^^ Memory modified after having been freed!\n");
        break;
      }
    }
  }
  g_lastReportCount = QMemoryLiveCount();
  g_lastReportBytes = g_liveBytes;
  return g_lastReportCount;
}

void* Mqalloc(long bytes, const char* file, int line, int flags) {
  // Tested before the serial is used up, so it fires on the allocation about to get that number.
  // Zero means that no break is set.
  if (g_breakSerial && g_breakSerial == g_serial)
    qerr("Malloc break set with MqbreakAlloc(%d)", g_breakSerial);
  // Unlike qcalloc, a length of zero is refused here. The upper limit keeps the length within the
  // 32-bit size field.
  if (bytes <= 0 || bytes > 0x7FFFFFF0L) {
    qdbg("# Bad allocation length (%ld) in '%s', line %d\n", bytes, file ? file : "?", line);
    SourceEcho(file, line);
    return nullptr;
  }
  Block* b = static_cast<Block*>(std::malloc(sizeof(Block) + size_t(bytes) + 4));
  if (!b) {
    qdbg("# Allocation failed; %ld bytes in '%s', line %d\n", bytes, file ? file : "?", line);
    SourceEcho(file, line);
    return nullptr;
  }
  // Clears only the header; the data is filled further down according to flags.
  std::memset(b, 0, sizeof(Block));
  b->size = int32_t(bytes);
  b->serial = g_serial;
  b->flags = int16_t(flags & (QMEM_ZERO | QMEM_OBJECT));
  b->line = int16_t(line);
  b->file = file;
  std::memcpy(b->head, "HEAD", 4);
  std::memcpy(DataOf(b) + bytes, "TRAL", 4);
  b->next = g_liveList;
  if (g_liveList) g_liveList->prev = b;
  g_liveList = b;
  // QMEM_OBJECT wins over QMEM_ZERO. Its 0xCC pattern is what MqCheckUninitialized looks for
  // later.
  if (flags & QMEM_OBJECT)
    std::memset(DataOf(b), 0xCC, size_t(bytes));
  else if (flags & QMEM_ZERO)
    std::memset(DataOf(b), 0, size_t(bytes));
  g_liveBytes += bytes;
  g_live.fetch_add(1, std::memory_order_relaxed);
  // Refused or failed requests return earlier and use up no serial.
  g_serial++;
  return DataOf(b);
}

void* Mqcalloc(long bytes, const char* file, int line) {
  return Mqalloc(bytes, file, line, QMEM_ZERO);
}

char* Mqstrdup(const char* text, const char* file, int line) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  char* p = static_cast<char*>(Mqalloc(long(n + 1), file, line, QMEM_ZERO));
  if (p) std::memcpy(p, text, n);
  return p;
}

void Mqfree(void* p, const char* file, int line) {
  if (!p) {
    qerr("Mqfree(%p) in %s:%d", p, file ? file : "?", line);
    return;
  }
  Block* b = BlockOf(p);
  // Damage is reported at the moment of release, but the release goes on regardless.
  CheckGuards(b, -1);
  if (b->prev)
    b->prev->next = b->next;
  else if (g_liveList == b)
    g_liveList = b->next;
  if (b->next) b->next->prev = b->prev;
  b->prev = b->next = nullptr;
  g_liveBytes -= b->size;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  // The data is overwritten with 0xFA and the block is kept, which lets QMemoryReport detect later
  // writes through stale pointers.
  if (g_mode & QMEM_MODE_KEEP_FREED) {
    std::memset(DataOf(b), 0xFA, size_t(b->size));
    b->next = g_freedList;
    g_freedList = b;
    g_freedCount++;
    g_freedBytes += b->size;
    qdbg("> qfree: keep freed (%ld)\n", g_freedBytes);
  } else if (!(b->flags & QMEM_OBJECT)) {
    std::free(b);
  }
}

void MqbreakAlloc(int serial) {
  g_breakSerial = serial;
}
void MqsetMode(int mode) {
  g_mode = mode;
}
int MqgetMode() {
  return g_mode;
}
long Mqlivebytes() {
  return g_liveBytes;
}

void MqListAll() {
  qdbg("ALL ALLOCATIONS\n");
  int i = 0;
  for (Block* b = g_liveList; b; b = b->next) {
    BlockLine(b, i++);
    // Set after printing, so a later listing shows "(unreported)" only for blocks that have
    // appeared since.
    b->flags = int16_t(b->flags | QMEM_REPORTED);
  }
}

void MqCheckUninitialized(const char* label) {
  qdbg("### Tessel Check Uninitialized (%s) ###\n", label ? label : "-");
  int i = 0;
  // The index counts skipped blocks too, so it matches the numbers MqListAll prints for the same
  // list.
  for (Block* b = g_liveList; b; b = b->next, i++) {
    if (!(b->flags & QMEM_OBJECT)) continue;
    const unsigned char* d = reinterpret_cast<const unsigned char*>(DataOf(b));
    for (int k = 0; k + 3 < b->size; k++) {
      // Four 0xCC bytes in a row are taken as a field never written. A single 0xCC may be real
      // data, and blocks under four bytes are not reported.
      if (d[k] == 0xCC && d[k + 1] == 0xCC && d[k + 2] == 0xCC && d[k + 3] == 0xCC) {
        BlockLine(b, i);
        break;
      }
    }
  }
}

int Mqtotalmem() {
  qerr("Mqtotalmem NYI for VLD");
  return -1;
}

int Mqtotalallocs() {
  qerr("Mqtotalallocs NYI for VLD");
  return -1;
}
