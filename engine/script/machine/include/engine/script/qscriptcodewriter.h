// Writes compiled scripts: the header (16-bit text length, text, 32-bit
// version), then instructions word by word, little-endian, with jump
// targets filled in afterwards (PatchWord). Used by the compiler's code
// generator and type probe, and by tests that assemble programs by hand.
//
// Thread: any; one writer per thread.
#pragma once

#include <engine/script/qscriptdefs.h>
#include <engine/script/qscriptheader.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class QScriptCodeWriter {
 public:
  // Writes the header. A header text longer than a string field can hold
  // (QSCRIPT_MAX_STRING) fails the writer.
  explicit QScriptCodeWriter(const QScriptHeader& header);

  // False once anything was refused (the bytes are then not a valid file).
  bool Ok() const { return ok; }
  // Byte offset of the next word: the target a jump to it uses.
  int Pos() const { return static_cast<int>(bytes.size()); }
  // Offset just after the version word.
  int CodeStart() const { return codeStart; }
  // The version the header carries, and a new one written over it.
  int32_t Version() const { return version; }
  void SetVersion(int32_t version_);

  void Word(int32_t w);
  void Float(float f);
  // A string field: 16-bit length and the bytes. Longer than
  // QSCRIPT_MAX_STRING: refused (reported).
  void String(const char* text, size_t len);

  // An opcode and its operand words (as many as the opcode has).
  void Op(int opcode, int32_t a = 0, int32_t b = 0, int32_t c = 0);
  // "pushconst" with its constant.
  void PushInt(int32_t v);
  void PushFloat(float v);
  void PushString(const char* text, size_t len);
  // "pushconst" int with a placeholder; answers the placeholder's offset
  // for PatchWord.
  int PushTarget(int32_t target = -1);
  // Overwrites a word written earlier.
  void PatchWord(int pos, int32_t w);
  // Stops the script unless the int on top (an array index, which stays)
  // is 0 to size - 1, in the file's own instructions, so that every reader
  // of the format runs it:
  //
  //   pushconst int L; pushconst int size; pushconst int 2; copyat; >=
  //   pushconst int 0; pushconst int 3; copyat; <; ||; goto
  //   pushconst int 0; pushconst string ''; -
  //   L:
  //
  // (jumps to L unless index >= size or index < 0; otherwise "-" with a
  // text on its left fails). The machine runs the sequence as one
  // instruction, "check index", whose report names the index and the size.
  void IndexCheck(int32_t size);
  // Bytes IndexCheck writes.
  static constexpr int INDEX_CHECK_BYTES = 110;
  // The end instruction.
  void End() { Word(QSCRIPT_OP_END); }

  const std::vector<uint8_t>& Bytes() const { return bytes; }
  // Writes the bytes to a file; names must end in ".vcx" (else reported,
  // nothing written).
  bool Save(const char* path) const;

 private:
  std::vector<uint8_t> bytes;
  int codeStart = 0;
  int32_t version = 0;  // as written in the header
  bool ok = true;
};
