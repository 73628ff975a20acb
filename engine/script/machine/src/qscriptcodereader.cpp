/*
 * Decodes a compiled script into a list of instructions without running it. Load reads the file,
 * Read checks the header through CheckHeader and then walks the code from codeStart to the last
 * byte, refusing the first thing that is malformed. Instructions before a refusal stay in the
 * list, so callers must go by the answer.
 */
#include <engine/script/qscriptcodereader.h>

#include <tessel/qalloc.h>
#include <tessel/qbytereader.h>
#include <tessel/qdebug.h>
#include <tessel/qfilebytes.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "qscriptvalues.h"

// Reads a 16-bit text length, the text and a 32-bit version; the code starts right after. The text
// is compared before the version is read, so a foreign file is reported as not supported, not as
// older or newer. What was read up to a refusal stays in found for the report.
int QScriptCodeReader::CheckHeader(const uint8_t* data, size_t size, const QScriptHeader& expected,
                                   QScriptHeader* found, size_t* codeStart) {
  QByteReader r(data, size);
  found->text = "";
  found->version = 0;
  *codeStart = 0;
  const uint16_t n = r.U16LE();
  if (!r.Ok() || n > QSCRIPT_MAX_STRING || !r.Has(n)) return QSCRIPT_NOT_SUPPORTED;
  const char* text = reinterpret_cast<const char*>(r.Here());
  found->text = std::string(text, qscript_detail::TextLength(text, n)).c_str();
  r.Skip(n);
  *codeStart = r.Pos();
  const char* want = expected.text.cstr();
  // The text in the file has no terminator, so the lengths must agree before the bytes are
  // compared.
  if (std::strlen(want) != n || std::memcmp(want, text, n) != 0) return QSCRIPT_NOT_SUPPORTED;
  found->version = r.S32LE();
  if (!r.Ok()) return QSCRIPT_NOT_SUPPORTED;
  *codeStart = r.Pos();
  if (found->version > expected.version) return QSCRIPT_NEWER;
  if (found->version < expected.version) return QSCRIPT_OLDER;
  return QSCRIPT_LOADED;
}

bool QScriptCodeReader::Refuse(const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  qwarn("QScriptCodeReader::Read: %s", text);
  return false;
}

bool QScriptCodeReader::Read(const uint8_t* data, size_t size, const QScriptHeader& expected) {
  instructions.clear();
  const int check = CheckHeader(data, size, expected, &header, &codeStart);
  if (check == QSCRIPT_NOT_SUPPORTED)
    return Refuse("not a supported script file (header '%s')", header.text.cstr());
  if (check != QSCRIPT_LOADED) return Refuse("version %d, expected %d", header.version, expected.version);
  QByteReader r(data, size);
  r.Seek(codeStart);
  while (r.Left() > 0) {
    QScriptInstruction in;
    // Counted from the start of the file, header included, as the writer counts its jump targets.
    in.pos = static_cast<int>(r.Pos());
    in.opcode = r.S32LE();
    if (!r.Ok()) return Refuse("instruction cut short at %d", in.pos);
    const int operands = QScriptOperandCount(in.opcode);
    if (operands < 0) return Refuse("undefined opcode %d at %d", in.opcode, in.pos);
    for (int i = 0; i < operands; i++) in.operands[i] = r.S32LE();
    // One test covers all the operand reads above.
    if (!r.Ok())
      return Refuse("operands of '%s' at %d run past the end", QScriptOpcodeName(in.opcode), in.pos);
    // The constant follows the type operand and its length depends on that type: 4 bytes for an
    // int or float, 2 plus the text for a string. An unknown type has no known length, so the next
    // instruction could not be found.
    if (in.opcode == QSCRIPT_OP_PUSHCONST) {
      switch (in.operands[0]) {
        case QSCRIPT_TYPE_INT:
          in.intValue = r.S32LE();
          break;
        case QSCRIPT_TYPE_FLOAT:
          in.floatValue = r.F32LE();
          break;
        case QSCRIPT_TYPE_STRING: {
          const uint16_t n = r.U16LE();
          if (!r.Ok() || n > QSCRIPT_MAX_STRING || !r.Has(n))
            return Refuse("string constant at %d runs past the end", in.pos);
          in.text.assign(reinterpret_cast<const char*>(r.Here()), n);
          r.Skip(n);
          break;
        }
        default:
          return Refuse("constant of type %d at %d (only int, float and string have constants)",
                        in.operands[0], in.pos);
      }
      if (!r.Ok()) return Refuse("constant at %d runs past the end", in.pos);
    }
    instructions.push_back(std::move(in));
  }
  if (instructions.empty() || instructions.back().opcode != QSCRIPT_OP_END)
    return Refuse("the code does not end with the end instruction");
  return true;
}

// The file's bytes can be freed whatever Read answers, since the decoded instructions keep copies.
bool QScriptCodeReader::Load(const char* path, const QScriptHeader& expected) {
  uint8_t* data = nullptr;
  size_t size = 0;
  if (QLoadFileBytes(path, &data, &size) != QFILEBYTES_OK) {
    qwarn("QScriptCodeReader::Load: can't read '%s'", path ? path : "");
    return false;
  }
  const bool ok = Read(data, size, expected);
  qfree(data);
  return ok;
}
