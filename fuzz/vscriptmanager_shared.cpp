// The shared-variable list of a network message: the first byte chooses
// whether the reader marks what it stores, the rest is the list. The
// manager holds variables of every shareable type under small ids, so that
// entries match, mismatch and miss; the stored values are then written back.
#include <engine/script/qscriptsharedvariablestack.h>
#include <engine/script/vscriptmanager.h>
#include <wirra/qnmessage.h>

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  static VScriptManager* manager = [] {
    auto* m = new VScriptManager();
    QScriptSharedVariableStack* sv = m->GetSharedStack();
    for (int id = 0; id < 12; id++)
      sv->Add(id % 3 == 0 ? QSCRIPT_TYPE_INT : id % 3 == 1 ? QSCRIPT_TYPE_FLOAT : QSCRIPT_TYPE_STRING, id);
    return m;
  }();
  if (size < 1 || size > size_t(QNMessage::MAX_LEN) + 1) return 0;
  QNMessage in;
  in.MakeFrom(data + 1, int(size - 1));
  in.Rewind(false);
  manager->ReadSharedVariables(&in, (data[0] & 1) != 0);
  QNMessage out;
  out.Reset(true);
  manager->WriteSharedVariables(&out, (data[0] & 2) != 0);
  return 0;
}
