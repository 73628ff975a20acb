// Fuzz target: the XML reader, then path lookups and the writer over
// whatever tree was built. The same bytes as a file (QXml::LoadFile) must
// read alike.
#include <tessel/qalloc.h>
#include <tessel/qxml.h>

#include "fuzz_support.h"

#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <cstdlib>
#include <string>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static testkit::TempDir dir;  // removed when the process ends
  static const std::string file = dir.file("fuzz.xml");
  testkit::WriteFile(file, std::string(reinterpret_cast<const char*>(data), size));
  QXml fromFile;
  const bool loaded = fromFile.LoadFile(file.c_str());
  QXml xml;
  if (xml.ParseMemory(reinterpret_cast<const char*>(data), static_cast<int>(size)) != loaded) std::abort();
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
