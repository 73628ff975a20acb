// Fuzz target: compiled scripts (.vcx) as a machine loads them and as the
// code reader decodes them. The input is the whole file. A file the reader
// accepts must write back byte for byte from its decoded instructions; the
// machine's load must agree with the reader on the header, and a loaded
// machine reports the header it read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <engine/script/qscriptcodereader.h>
#include <engine/script/qscriptcodewriter.h>
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/qscriptvirtualmachine.h>

#include "fuzz_support.h"

namespace {

QScriptHeader Expected() {
  QScriptHeader h;
  h.text = QSCRIPT_HEADER_TEXT;
  h.version = QSCRIPT_VERSION;
  return h;
}

// The decoded instructions written again.
std::vector<uint8_t> Rewrite(const QScriptCodeReader& r) {
  QScriptCodeWriter w(r.Header());
  for (const QScriptInstruction& in : r.Instructions()) {
    if (in.opcode == QSCRIPT_OP_END) {
      w.End();
      continue;
    }
    w.Op(in.opcode, in.operands[0], in.operands[1], in.operands[2]);
    if (in.opcode != QSCRIPT_OP_PUSHCONST) continue;
    if (in.operands[0] == QSCRIPT_TYPE_INT)
      w.Word(in.intValue);
    else if (in.operands[0] == QSCRIPT_TYPE_FLOAT)
      w.Float(in.floatValue);
    else
      w.String(in.text.data(), in.text.size());
  }
  return w.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static QScriptTypeRegistry types;
  static QScriptExFuncCallbacks callbacks;
  const QScriptHeader expected = Expected();

  QScriptCodeReader reader;
  const bool read = reader.Read(data, size, expected);
  QScriptHeader found;
  size_t codeStart = 0;
  const int header = QScriptCodeReader::CheckHeader(data, size, expected, &found, &codeStart);
  if (codeStart > size) std::abort();
  if (read) {
    if (header != QSCRIPT_LOADED) std::abort();
    const std::vector<uint8_t> again = Rewrite(reader);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
  }

  QScriptVirtualMachine vm(expected, &callbacks, &types, nullptr);
  const int load = vm.LoadMemory("fuzz.vcx", data, size);
  if (load != header || vm.GetState() != load) std::abort();
  if (load == QSCRIPT_LOADED && vm.GetPosition() != static_cast<int>(codeStart)) std::abort();
  if (size > 0 && vm.GetFileHeader().version != found.version) std::abort();
  // The name decides before the header.
  if (vm.LoadMemory("fuzz.vcX", data, size) != QSCRIPT_NOT_SUPPORTED) std::abort();
  return 0;
}
