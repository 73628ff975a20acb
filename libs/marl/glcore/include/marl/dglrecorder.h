// DGLRecorder: counts the OpenGL calls that go through the DGL table. While
// it lives, its recording table is the active one: every call is written
// down (entry point and its numeric arguments) and passed on to the table
// that was active before, or to the forward table as the test changed it.
//
//   DGLRecorder rec;                       // records and passes on
//   pipe.Enable(DPipe::BLEND);
//   EXPECT_EQ(rec.Count("glEnable", GL_BLEND), 1);
//
// To stand in for the driver, change entries of Forward():
//   rec.Forward().CheckFramebufferStatusEXT = [](GLenum) -> GLenum { return 0; };
//
// Recorders nest: every live recorder writes each call down, and a new one
// passes calls on to where the recorder around it does.
// Used by tests (and useful for counting the calls of one frame); main thread
// only.
#pragma once

#include <marl/dgl.h>

#include <string>
#include <vector>

class DGLRecorder {
 public:
  enum { MAX_ARGS = 12 };
  struct Call {
    int fn;  // DGL::Function
    int argc;
    // Numbers as given; pointers are recorded as 1 (non-null) or 0.
    double arg[MAX_ARGS];
  };

  // forwardTo: where calls go on to; null means the table active now.
  explicit DGLRecorder(const DGL* forwardTo = nullptr);
  ~DGLRecorder();
  DGLRecorder(const DGLRecorder&) = delete;
  DGLRecorder& operator=(const DGLRecorder&) = delete;

  // The table recorded calls are passed on to; entries may be replaced.
  DGL& Forward() { return forward; }
  // Stops or resumes writing calls down (they are passed on either way).
  void SetRecording(bool on) { recording = on; }

  const std::vector<Call>& Calls() const { return calls; }
  int Total() const { return int(calls.size()); }
  // Calls of one entry point ("glEnable" or "Enable"), optionally only those
  // whose first argument equals arg0.
  int Count(const char* name) const;
  int Count(const char* name, double arg0) const;
  int Count(int fn) const;
  void Clear() { calls.clear(); }
  // One line per call ("glEnable(3042)"), for failure messages.
  std::string Dump() const;

  // Used by the recording table.
  static void Record(int fn, int argc, const double* args);
  static const DGL& ForwardOfActive();

 private:
  DGL forward;
  DGL recordingTable;
  std::vector<Call> calls;
  DGLRecorder* previous;
  bool recording;
};
