// The compiler's message list: what went wrong in the statement that failed,
// with severity, line and file. The parser clears the list after every
// statement that succeeds, so a failed compile leaves the messages of the
// failing statement.
//
// Thread: the one that compiles.
#pragma once

#include <tessel/qdebug.h>

#include <memory>
#include <string>
#include <vector>

class QScript;

// Severities: 1 warning, 2 error, 3 fatal.
enum : int { QSCRIPT_MSG_NONE = 0, QSCRIPT_MSG_WARNING = 1, QSCRIPT_MSG_ERROR = 2, QSCRIPT_MSG_FATAL = 3 };

// "WARN", "ERROR", "FATAL"; "NONE" for any other value.
const char* QScriptSeverityName(int severity);

// The text with control characters and bytes that are not UTF-8 written as "\xNN".
std::string QScriptPrintable(const std::string& text);

struct QScriptMessage {
  int severity = QSCRIPT_MSG_NONE;
  int line = 0;               // 1-based; 0 when no source was open
  std::string file = "NONE";  // "NONE" when no source was open
  std::string text;
};

class QScriptMessages {
 public:
  // Room for one formatted text, in bytes.
  static constexpr int TEXT_SIZE = 10240;

  // The script gives the line and file of the current token; null: none.
  explicit QScriptMessages(const QScript* script_) : script(script_) {}

  // A severity below 1 is refused with a warning.
  void Add(int severity, const char* fmt, ...) QDBG_PRINTF(3, 4);
  // With a line and file of the caller's choice.
  void AddAt(int severity, int line, const std::string& file, const std::string& text);
  void Clear() { messages.clear(); }
  int MaxSeverity() const;
  int Count() const { return static_cast<int>(messages.size()); }
  // Deletes the messages after the first count. Called after every item of
  // an expression, which mostly finds nothing to delete.
  void TruncateTo(int count) {
    if (count >= 0 && count < Count()) messages.resize(static_cast<size_t>(count));
  }
  // Deletes the messages from index from up to, not including, to.
  void Erase(int from, int to);
  const QScriptMessage& At(int i) const { return *messages[static_cast<size_t>(i)]; }
  // One line per message: "ERROR : <text> line <n> in <file>\n".
  std::string GetText() const;

 private:
  std::vector<std::unique_ptr<QScriptMessage>> messages;
  const QScript* script;
};
