// VCommandWords: the table of console command words that ExecCommand
// matches, one entry per word in the order the interpreter tests them: by
// pass (1 for the console, files and devices; 2 with a manager; 3 with a
// manager and a loaded track), then by the line's first letter, then in
// table order within the letter.
//
// Each word carries a handler slot and the mask of the sources that may
// run it. The command families fill their handlers; an empty slot matches
// its word but reports that the command is not available. Masks default to:
// typed console lines, command files and the engine's own lines run every
// word; track trigger lines run the words their allow-list names
// (VTriggerLine::IsCommandAllowed); scripts and network peers run "ping".
//
// Main thread only (the table is process-wide and not locked).
#pragma once

#include <cstdint>

// Where a command line came from.
enum VCommandSource {
  VCMD_CONSOLE = 0,  // typed at the console
  VCMD_FILE,         // a command file line
  VCMD_TRIGGER,      // a track trigger line
  VCMD_SCRIPT,       // a script function
  VCMD_NETWORK,      // a network peer (console ports, command messages)
  VCMD_ENGINE,       // the engine's own code (race end, editors)
  VCMD_SOURCES
};
// Bit of a source in a word's mask.
constexpr uint32_t VCommandSourceBit(VCommandSource s) {
  return 1u << unsigned(s);
}
constexpr uint32_t VCMD_FROM_ALL = (1u << VCMD_SOURCES) - 1;

struct VCommandCall;
typedef void (*VCommandHandler)(const VCommandCall& call);

// One command word.
struct VCommandWord {
  enum Kind : char {
    WHOLE = 'W',   // the line equals the word
    PREFIX = 'P',  // the line begins with the word
    SUB = 'S',     // "hide " or "show " and one of its sub-words, compared whole
  };
  int pass;          // 1, 2 or 3
  const char* text;  // the word; for SUB the whole "hide x" line
  Kind kind;
  // Third pass: a match sets handled and lets the remaining words of the
  // letter be tested instead of ending the line.
  bool continues;
  VCommandHandler handler;
  uint32_t sources;  // VCommandSourceBit mask

  char Letter() const { return text[0]; }
  bool Matches(const char* line) const;
};

// What a handler gets.
struct VCommandCall {
  const char* line;  // the whole (cut) line
  const char* args;  // the line behind the word (for a whole-line word: "")
  VCommandSource source;
  const VCommandWord* word;
};

class VCommandWords {
 public:
  static int Count();
  // The table indexes [begin, end) of the words of one pass and letter.
  static void Range(int pass, char letter, int* begin, int* end);
  static VCommandWord& Get(int index);
  // The word of that text (in pass `pass`, or in any pass for 0); null when
  // there is none.
  static VCommandWord* Find(const char* text, int pass = 0);
  // False when there is no such word.
  static bool SetHandler(const char* text, VCommandHandler handler, int pass = 0);
  static bool SetSources(const char* text, uint32_t sources, int pass = 0);
  // Every handler back to the built-in ones and every mask to its default.
  static void ResetDefaults();
  static const char* SourceName(VCommandSource s);
};
