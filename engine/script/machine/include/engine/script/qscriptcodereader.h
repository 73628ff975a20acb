// Reads compiled scripts back: the header check that loading a script does,
// and a full decode of the instruction stream into a list (for tests, dumps
// and tools). Compiled files are outside input (they come with tracks and
// cars): every read is bounded by the bytes given, and a malformed file is
// refused with a report naming the offset.
//
// Thread: any; one reader per thread.
#pragma once

#include <engine/script/qscriptdefs.h>
#include <engine/script/qscriptheader.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct QScriptInstruction {
  int pos = 0;  // byte offset of the opcode
  int opcode = 0;
  int32_t operands[3] = {0, 0, 0};  // T, id, section / function id, as the opcode has them
  // The constant of "pushconst", by its type.
  int32_t intValue = 0;
  float floatValue = 0.0f;
  std::string text;
};

class QScriptCodeReader {
 public:
  // The header at the start of the bytes against the expected one: 0 when
  // text and version match, 4 when the text differs or the bytes end inside
  // the header, 5 for an older and 6 for a newer version. found gets what
  // was read; codeStart the offset after the version (after the text when
  // the text differs).
  static int CheckHeader(const uint8_t* data, size_t size, const QScriptHeader& expected,
                         QScriptHeader* found, size_t* codeStart);

  // Decodes a whole file: the header must match, then every instruction up
  // to the last byte, the last one the end instruction. False (reported)
  // for anything else: an undefined opcode, an operand or constant that runs
  // past the end, a constant of a type that has none, a string constant
  // longer than QSCRIPT_MAX_STRING, or a missing end instruction.
  bool Read(const uint8_t* data, size_t size, const QScriptHeader& expected);
  bool Load(const char* path, const QScriptHeader& expected);

  const QScriptHeader& Header() const { return header; }
  int CodeStart() const { return static_cast<int>(codeStart); }
  const std::vector<QScriptInstruction>& Instructions() const { return instructions; }

 private:
  bool Refuse(const char* fmt, ...);

  QScriptHeader header;
  size_t codeStart = 0;
  std::vector<QScriptInstruction> instructions;
};
