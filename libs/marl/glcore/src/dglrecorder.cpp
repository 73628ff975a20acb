#include <marl/dglrecorder.h>

#include <cstdio>
#include <type_traits>

namespace {
// The innermost recorder; each one names the one that was active before.
DGLRecorder* g_recorder = nullptr;

template <class T>
double ArgValue(T v) {
  if constexpr (std::is_pointer_v<T>)
    return v ? 1.0 : 0.0;
  else
    return static_cast<double>(v);
}

struct RecordCall {
  int fn;
  template <class... T>
  void operator()(T... a) const {
    const double v[] = {0.0, ArgValue(a)...};
    DGLRecorder::Record(fn, int(sizeof...(T)), v + 1);
  }
};

#define DGL_THUNK(R, N, P, A)                  \
  R APIENTRY Rec_##N P {                       \
    RecordCall{DGL::FN_##N} A;                 \
    return DGLRecorder::ForwardOfActive().N A; \
  }
DGL_FUNCTIONS(DGL_THUNK)
#undef DGL_THUNK

DGL MakeRecordingTable() {
  DGL t;
#define DGL_SET(R, N, P, A) t.N = Rec_##N;
  DGL_FUNCTIONS(DGL_SET)
#undef DGL_SET
  return t;
}

// Where a new recorder passes calls on to by default: where the recorder
// around it passes them (so calls are not recorded twice by one thunk
// chain), else the table active now.
const DGL& DefaultForward() {
  return g_recorder ? g_recorder->Forward() : DGL::Get();
}
}  // namespace

DGLRecorder::DGLRecorder(const DGL* forwardTo)
    : forward(forwardTo ? *forwardTo : DefaultForward()),
      recordingTable(MakeRecordingTable()),
      previous(g_recorder),
      recording(true) {
  g_recorder = this;
  DGL::Install(&recordingTable);
}

DGLRecorder::~DGLRecorder() {
  g_recorder = previous;
  DGL::Install(previous ? &previous->recordingTable : nullptr);
}

void DGLRecorder::Record(int fn, int argc, const double* args) {
  Call c{};
  c.fn = fn;
  c.argc = argc > MAX_ARGS ? MAX_ARGS : argc;
  for (int i = 0; i < c.argc; i++) c.arg[i] = args[i];
  // Every recorder of the nest sees the call.
  for (DGLRecorder* r = g_recorder; r; r = r->previous)
    if (r->recording) r->calls.push_back(c);
}

const DGL& DGLRecorder::ForwardOfActive() {
  return g_recorder ? g_recorder->forward : DGL::Stubs();
}

int DGLRecorder::Count(int fn) const {
  int n = 0;
  for (const Call& c : calls)
    if (c.fn == fn) n++;
  return n;
}

int DGLRecorder::Count(const char* name) const {
  return Count(DGL::Find(name));
}

int DGLRecorder::Count(const char* name, double arg0) const {
  const int fn = DGL::Find(name);
  int n = 0;
  for (const Call& c : calls)
    if (c.fn == fn && c.argc > 0 && c.arg[0] == arg0) n++;
  return n;
}

std::string DGLRecorder::Dump() const {
  std::string s;
  char buf[64];
  for (const Call& c : calls) {
    s += DGL::Name(c.fn);
    s += '(';
    for (int i = 0; i < c.argc; i++) {
      std::snprintf(buf, sizeof(buf), i ? ", %g" : "%g", c.arg[i]);
      s += buf;
    }
    s += ")\n";
  }
  return s;
}
