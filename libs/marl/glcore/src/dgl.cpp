/*
 * Supplies the tables of OpenGL entry points: stubs that do nothing and return a zero value, the
 * driver's own functions, and a table set through Install. An installed table goes before the
 * driver's. The driver's entries are fetched on the first request made while a context is current;
 * until then the stubs answer. Reset drops the fetched pointers, so a later request fetches them
 * again.
 */
#include <marl/dgl.h>

#include <platform/gl.h>
#include <platform/window.h>

#include <cstring>

namespace {
template <class... T>
void Ignore(T&&...) {}

#define DGL_STUB(R, N, P, A) \
  R APIENTRY Stub_##N P {    \
    Ignore A;                \
    return R();              \
  }
DGL_FUNCTIONS(DGL_STUB)
#undef DGL_STUB

DGL MakeStubs() {
  DGL t;
#define DGL_SET(R, N, P, A) t.N = Stub_##N;
  DGL_FUNCTIONS(DGL_SET)
#undef DGL_SET
  return t;
}

const char* const kNames[] = {
#define DGL_NAME(R, N, P, A) "gl" #N,
    DGL_FUNCTIONS(DGL_NAME)
#undef DGL_NAME
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == DGL::FN_COUNT);

const DGL kStubs = MakeStubs();
DGL g_driver = MakeStubs();
bool g_driverLoaded = false;
const DGL* g_installed = nullptr;

// Fetches every entry; those that do not resolve keep their stub.
void LoadDriver() {
  g_driver = kStubs;
#define DGL_FETCH(R, N, P, A) \
  if (void* p = platform::GLGetProcAddress("gl" #N)) g_driver.N = reinterpret_cast<decltype(g_driver.N)>(p);
  DGL_FUNCTIONS(DGL_FETCH)
#undef DGL_FETCH
  g_driverLoaded = true;
}
}  // namespace

namespace dgl_detail {
const DGL* g_active = nullptr;

const DGL& Resolve() {
  if (g_installed) {
    g_active = g_installed;
    return *g_installed;
  }
  const DGL& d = DGL::Driver();
  // Stubs handed out for want of a context are not kept in g_active, so the driver's table can
  // still take over later.
  if (g_driverLoaded) g_active = &g_driver;
  return d;
}
}  // namespace dgl_detail

const char* DGL::Name(int fn) {
  return (fn >= 0 && fn < FN_COUNT) ? kNames[fn] : nullptr;
}

// The "gl" prefix is optional: "glEnable" and "Enable" give the same index. Null or an unknown
// name gives -1.
int DGL::Find(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < FN_COUNT; i++)
    if (std::strcmp(kNames[i], name) == 0 || std::strcmp(kNames[i] + 2, name) == 0) return i;
  return -1;
}

void DGL::Install(const DGL* table) {
  g_installed = table;
  dgl_detail::g_active = table ? table : (g_driverLoaded ? &g_driver : nullptr);
}

const DGL& DGL::Driver() {
  if (!g_driverLoaded && platform::GLGetCurrentContext()) LoadDriver();
  return g_driverLoaded ? g_driver : kStubs;
}

const DGL& DGL::Stubs() {
  return kStubs;
}

void DGL::Reset() {
  g_driver = kStubs;
  g_driverLoaded = false;
  dgl_detail::g_active = g_installed;
}
