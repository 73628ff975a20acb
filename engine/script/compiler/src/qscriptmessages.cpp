/*
 * Collects compile messages and joins them into text. Add formats a text, takes its line and file
 * from the script and hands over to AddAt, the one place that stores a message. File and text are
 * made printable there, so GetText can join them as they are, in the order they were added.
 */
#include "qscriptmessages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "qscript.h"

const char* QScriptSeverityName(int severity) {
  switch (severity) {
    case QSCRIPT_MSG_WARNING:
      return "WARN";
    case QSCRIPT_MSG_ERROR:
      return "ERROR";
    case QSCRIPT_MSG_FATAL:
      return "FATAL";
    default:
      return "NONE";
  }
}

// The text is formatted before the severity is tested because the warning shows a refused text
// too. Longer texts are cut to TEXT_SIZE - 1 = 10239 bytes.
void QScriptMessages::Add(int severity, const char* fmt, ...) {
  char buffer[TEXT_SIZE];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof(buffer), fmt, args);
  va_end(args);
  if (severity < QSCRIPT_MSG_WARNING) {
    qwarn("Can't add non-error. '%s'\n", buffer);
    return;
  }
  int line = 0;
  std::string file = "NONE";
  if (script && script->HasSource()) {
    line = script->CurrentLine() + 1;
    file = script->CurrentFile();
  }
  AddAt(severity, line, file, buffer);
}

std::string QScriptPrintable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    // A whole UTF-8 sequence of 2 to 4 bytes stays as it is.
    const size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
    // A byte of 0xF5 or more also got length 3 above and is ruled out here; the test against n
    // keeps a sequence cut short by the end from being read past it.
    bool sequence = len > 1 && c < 0xF5 && i + len <= n;
    for (size_t k = 1; sequence && k < len; k++) sequence = (p[i + k] & 0xC0) == 0x80;
    if (sequence) {
      out.append(text, i, len);
      i += len;
      continue;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02X", c);
      out += hex;
    }
    // Only one byte is passed, so the byte after a broken lead is judged afresh: C3 41 gives
    // "\xC3A".
    i++;
  }
  return out;
}

void QScriptMessages::AddAt(int severity, int line, const std::string& file, const std::string& text) {
  auto m = std::make_unique<QScriptMessage>();
  m->severity = severity;
  m->line = line;
  // Sources may be any file: raw bytes of one show as "\x1B", never as they are.
  m->file = QScriptPrintable(file);
  m->text = QScriptPrintable(text);
  messages.push_back(std::move(m));
}

int QScriptMessages::MaxSeverity() const {
  int max = 0;
  for (const auto& m : messages)
    if (m->severity > max) max = m->severity;
  return max;
}

// Both ends are clamped: with 4 messages, Erase(2, 10) deletes those at 2 and 3, and a reversed
// range deletes nothing.
void QScriptMessages::Erase(int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, Count());
  if (from < to) messages.erase(messages.begin() + from, messages.begin() + to);
}

std::string QScriptMessages::GetText() const {
  std::string out;
  for (const auto& m : messages) {
    out += QScriptSeverityName(m->severity);
    out += " : ";
    out += m->text;
    out += " line ";
    out += std::to_string(m->line);
    out += " in ";
    out += m->file;
    out += "\n";
  }
  return out;
}
