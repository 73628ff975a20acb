// Fuzz target: the XML reader, then path lookups and the writer over
// whatever tree was built.
#include <tessel/qalloc.h>
#include <tessel/qxml.h>

#include <tessel/qdebug.h>

#include <cstdint>

namespace {

// Reports of damaged input are expected by the thousand: keep them off the
// console and out of the program log.
void Drop(const char*) {}
const bool kQuiet = [] {
  qerr_sethook(Drop);
  qwarn_sethook(Drop);
  qdbg_sethook(Drop);
  qmsg_sethook(Drop);
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kQuiet;
  if (size > (1u << 22)) return 0;
  QXml xml;
  xml.ParseMemory(reinterpret_cast<const char*>(data), static_cast<int>(size));
  xml.GetValue("stats.name");
  xml.CountNodes("stats.car");
  xml.GetAttribute("stats.car[1]", "id");
  QXmlNode* root = xml.GetRoot();
  if (root->GetChildCount() > 0) {
    QXmlNode* first = root->GetChild(0);
    xml.GetChildCount(first->GetName().cstr());
  }
  char* out = xml.WriteToBuffer(nullptr, 0);
  if (out) qfree(out);
  char fixed[256];
  xml.WriteToBuffer(fixed, sizeof(fixed));
  return 0;
}
