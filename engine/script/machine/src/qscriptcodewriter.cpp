/*
 * Builds a compiled script in memory: the constructor writes the header, the other methods append
 * instructions, and Save writes the bytes to disk. Jump targets not yet known are written as
 * placeholders by PushTarget and filled in by PatchWord. A string that is too long or a patch
 * outside the bytes clears ok and leaves the bytes as they were.
 */
#include <engine/script/qscriptcodewriter.h>

#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qos.h>

#include <bit>
#include <cstring>

QScriptCodeWriter::QScriptCodeWriter(const QScriptHeader& header) {
  bytes.reserve(4096);
  const char* text = header.text.cstr();
  String(text, std::strlen(text));
  version = header.version;
  Word(version);
  codeStart = Pos();
}

// Four bytes, least significant first, appended in place: a compile writes
// some tens of thousands of them.
void QScriptCodeWriter::Word(int32_t w) {
  const uint32_t u = static_cast<uint32_t>(w);
  const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                        static_cast<uint8_t>(u >> 24)};
  bytes.insert(bytes.end(), b, b + 4);
}

void QScriptCodeWriter::Float(float f) {
  Word(static_cast<int32_t>(std::bit_cast<uint32_t>(f)));
}

void QScriptCodeWriter::String(const char* text, size_t len) {
  if (len > static_cast<size_t>(QSCRIPT_MAX_STRING)) {
    qwarn("QScriptCodeWriter: string of %zu characters too long (longest %d)", len, QSCRIPT_MAX_STRING);
    ok = false;
    return;
  }
  QByteWriter w(&bytes);
  w.U16LE(static_cast<uint16_t>(len));
  w.Write(text, len);
}

// Writes just as many operands as the opcode has, because the reader takes that number; surplus
// arguments are ignored.
void QScriptCodeWriter::Op(int opcode, int32_t a, int32_t b, int32_t c) {
  Word(opcode);
  const int32_t operands[3] = {a, b, c};
  const int n = QScriptOperandCount(opcode);
  for (int i = 0; i < n; i++) Word(operands[i]);
}

void QScriptCodeWriter::PushInt(int32_t v) {
  Op(QSCRIPT_OP_PUSHCONST, QSCRIPT_TYPE_INT);
  Word(v);
}

void QScriptCodeWriter::PushFloat(float v) {
  Op(QSCRIPT_OP_PUSHCONST, QSCRIPT_TYPE_FLOAT);
  Float(v);
}

void QScriptCodeWriter::PushString(const char* text, size_t len) {
  Op(QSCRIPT_OP_PUSHCONST, QSCRIPT_TYPE_STRING);
  String(text, len);
}

// Expects the index on top and leaves it there. The copy depths count what lies above it: 2 for
// target and size, 3 for target, first result and 0. With size 4, index 2 makes both comparisons
// false and the goto jumps past the end; index 5 makes 5 >= 4 true and runs into the subtraction,
// which fails on its string operand.
void QScriptCodeWriter::IndexCheck(int32_t size) {
  const int start = Pos();
  const int target = PushTarget();
  PushInt(size);
  PushInt(2);
  Op(QSCRIPT_OP_COPY_AT);
  Op(QSCRIPT_OP_GREATER_EQUAL);
  PushInt(0);
  PushInt(3);
  Op(QSCRIPT_OP_COPY_AT);
  Op(QSCRIPT_OP_LESS);
  Op(QSCRIPT_OP_OR);
  Op(QSCRIPT_OP_GOTO);
  PushInt(0);
  PushString("", 0);
  Op(QSCRIPT_OP_SUB);
  PatchWord(target, Pos());
  // The sequence has a fixed length, so a change to it must change the constant too.
  if (Pos() - start != INDEX_CHECK_BYTES) ok = false;
}

// Answers the offset of the constant itself, not of the instruction, for PatchWord.
int QScriptCodeWriter::PushTarget(int32_t target) {
  Op(QSCRIPT_OP_PUSHCONST, QSCRIPT_TYPE_INT);
  const int at = Pos();
  Word(target);
  return at;
}

void QScriptCodeWriter::SetVersion(int32_t version_) {
  version = version_;
  // The version is the last word of the header, directly before the code.
  PatchWord(codeStart - 4, version);
}

void QScriptCodeWriter::PatchWord(int pos, int32_t w) {
  if (pos < 0 || static_cast<size_t>(pos) + 4 > bytes.size()) {
    ok = false;
    return;
  }
  QByteWriter::U32LE(bytes.data() + pos, static_cast<uint32_t>(w));
}

bool QScriptCodeWriter::Save(const char* path) const {
  const size_t n = path ? std::strlen(path) : 0;
  // The length test comes first, as a shorter path would make the comparison start before its
  // beginning. The machine refuses to load any other extension.
  if (n < 4 || std::strcmp(path + n - 4, ".vcx") != 0) {
    qwarn("QScriptCodeWriter::Save: Extension not supported '%s'.", path ? path : "");
    return false;
  }
  return QWriteFile(path, bytes.data(), static_cast<int>(bytes.size()));
}
