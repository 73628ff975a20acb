// QComm: an output channel for formatted lines - to the console (standard
// output), to nowhere, or to a callback. The engine manager, the console
// and the input devices report through such channels.
#pragma once

#include <tessel/qdebug.h>  // QDBG_PRINTF

class QComm {
 public:
  enum Type { CONSOLE = 0, NONE = 1, CALLBACK = 2 };
  enum Flags { ENABLED = 0x1, ADD_LINE_END = 0x2 };
  // Room of one formatted line, prefix included (bytes).
  enum { LINE_SIZE = 10240 };
  typedef int (*Callback)(const char* text);

  // Enabled; the console type also adds line ends.
  explicit QComm(int type = CONSOLE);
  explicit QComm(Callback callback);
  virtual ~QComm();

  // Console: writes the text as it is; none: nothing; callback: calls it.
  // The result is the writer's (the callback's, or the characters written).
  virtual int OutLine(const char* text);
  // A plain channel keeps no lines: false.
  virtual bool GetLine(char* out);

  // Formats (cut at LINE_SIZE), adds a line end when flag ADD_LINE_END is
  // set and the text is not empty and has none, and passes it to OutLine.
  // Nothing (result 1) when disabled or of type none.
  int Printf(const char* fmt, ...) QDBG_PRINTF(2, 3);
  // The same with "WARN: " or "ERR: " before the text.
  int Warn(const char* fmt, ...) QDBG_PRINTF(2, 3);
  int Error(const char* fmt, ...) QDBG_PRINTF(2, 3);

  bool IsEnabled() const { return (flags & ENABLED) != 0; }
  bool AddsLineEnd() const { return (flags & ADD_LINE_END) != 0; }
  void SetAddLineEnd(bool on = true) { flags = on ? (flags | ADD_LINE_END) : (flags & ~ADD_LINE_END); }
  void SetNone();
  int GetType() const { return type; }

 protected:
  int type;
  int flags;
  Callback callback = nullptr;

 private:
  int Out(const char* prefix, const char* fmt, __builtin_va_list args);
};

// Appends "\n" to a non-empty text that does not end with one; the text
// lives in a buffer of 'size' bytes and is left as it is when there is no
// room.
void QAddLineEnd(char* text, int size);
