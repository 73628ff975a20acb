/*
 * Runs one command line by testing it against the command word table in up to three passes.
 * ExecCommand shortens the line, skips comments and holds the physics worker, and RunPass then
 * finds the words and calls their handlers. Pass 2 needs a manager and pass 3 a loaded track. A
 * line that matches nowhere is reported to the console and the log. The handlers of a few built-in
 * words are here too, and network text goes through a replaceable output function.
 */
#include <engine/session/execcommand.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vscene.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <tessel/qdebug.h>

#include <engine/session/vcommandbuiltins.h>

namespace {

constexpr size_t kMaxLine = 256;
// The bytes of a line its reports show.
constexpr size_t kShownBytes = 40;

CommandNetworkOutput g_networkOutput = nullptr;

enum PassResult { NO_MATCH, MATCHED, ENDS_LINE };

// The words of one pass for the line's first letter, in table order. Passes
// 1 and 2 stop at the first match; in pass 3 a match ends the line unless
// its word lets the letter's remaining words be tested.
PassResult RunPass(int pass, const char* line, VCommandSource source) {
  PassResult result = NO_MATCH;
  int begin, end;
  VCommandWords::Range(pass, line[0], &begin, &end);
  for (int i = begin; i < end; i++) {
    const VCommandWord& w = VCommandWords::Get(i);
    if (!w.Matches(line)) continue;
    // A refused word still counts as a match, so the line is not also reported as not understood;
    // in pass 3 it ends the line.
    if (!(w.sources & VCommandSourceBit(source))) {
      const std::string shown = CommandShownText(line, kShownBytes);
      CommandPrintf("** '%s' may not be run from a %s\n", shown.c_str(), VCommandWords::SourceName(source));
      qwarn("ExecCommand: '%s' may not be run from a %s", shown.c_str(), VCommandWords::SourceName(source));
      return pass == 3 ? ENDS_LINE : MATCHED;
    }
    if (w.handler) {
      // A prefix word hands over the text right after itself as its argument, including any space
      // there; other kinds get an empty string.
      VCommandCall call{line, w.kind == VCommandWord::PREFIX ? line + std::strlen(w.text) : "", source, &w};
      w.handler(call);
    } else {
      CommandPrintf("** '%s' is not available\n", CommandShownText(line, kShownBytes).c_str());
    }
    if (pass != 3) return MATCHED;
    if (!w.continues) return ENDS_LINE;
    result = MATCHED;
  }
  return result;
}

bool TrackLoaded() {
  return vmgr && vmgr->GetCurrentTrack() != nullptr;
}

}  // namespace

void CommandPrintf(const char* fmt, ...) {
  if (!vmgr || !vmgr->HasConsole()) return;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  vmgr->ConsolePrint(buf);
}

void SetCommandNetworkOutput(CommandNetworkOutput out) {
  g_networkOutput = out;
}

void CommandNetworkPrint(const char* text) {
  if (g_networkOutput && text) g_networkOutput(text);
}

void ExecCommand(const char* line, VCommandSource source) {
  if (!line) return;
  char cut[kMaxLine + 1];
  // strnlen looks at 257 bytes at most. A line of 300 bytes is cut to its first 256 in a local
  // copy, and the caller's text is left alone.
  if (strnlen(line, kMaxLine + 1) > kMaxLine) {
    std::memcpy(cut, line, kMaxLine);
    cut[kMaxLine] = 0;
    line = cut;
  }
  // The reports made here start with "**", so one that is fed back as a command does nothing.
  if (!line[0] || line[0] == ';' || line[0] == '*') return;

  // A physics worker stays outside its steps while the command acts.
  VPhysicsThread::Hold hold(vmgr ? vmgr->GetPhysicsThread() : nullptr);
  // A match in pass 1 does not stop pass 2, so one line can run a word from each.
  bool handled = RunPass(1, line, source) != NO_MATCH;
  if (vmgr && RunPass(2, line, source) != NO_MATCH) handled = true;
  // Tested only now, so that pass 3 sees the track as the handlers of the first two passes left
  // it.
  if (TrackLoaded()) {
    const PassResult r = RunPass(3, line, source);
    if (r == ENDS_LINE) return;
    if (r == MATCHED) handled = true;
  }
  if (!handled) {
    const std::string shown = CommandShownText(line, kShownBytes);
    CommandPrintf("** Did not understand '%s'", shown.c_str());
    qwarn("** Did not understand '%s'", shown.c_str());
  }
}

// Makes a line fit to print: a newline byte becomes "\x0A". maxBytes counts bytes of the input, so
// the result can be four times as long.
std::string CommandShownText(const char* line, size_t maxBytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; line && i < maxBytes && line[i]; i++) {
    // Unsigned, since a byte above 0x7F could otherwise be negative and index outside kHex.
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// --- The interpreter's own words ---------------------------------------------

void CommandPing(const VCommandCall&) {
  if (g_networkOutput) g_networkOutput("ping\n");
}

void CommandPause(const VCommandCall&) {
  if (vmgr) vmgr->Pause(!vmgr->IsPaused());
}

void CommandSafetyBad(const VCommandCall&) {
  if (VScene* scene = vmgr ? vmgr->GetScene() : nullptr) scene->Safety();
}
