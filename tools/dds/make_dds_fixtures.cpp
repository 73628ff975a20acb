// Writes the DDS test fixtures (libs/marl/glcore/tests/data/dds/) and the seed
// corpus of the DDS reader's fuzz target (fuzz/corpus/ddds/) from the
// fixture builders. Deterministic: a second run rebuilds the same bytes. Not
// part of the build; run by hand from the top of the tree after a change to
// the builders:
//
//   g++ -std=c++20 -Ilibs/marl/tests tools/dds/make_dds_fixtures.cpp -o /tmp/make_dds_fixtures
//   /tmp/make_dds_fixtures .
//
// The expected texels beside the fixtures come from a second decoder (see
// dds_devil_texels.cpp).
#include <filesystem>
#include <string>

#include "support/ddsfixtures.h"

using namespace ddsfix;

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : ".";
  const std::string data = root + "/libs/marl/glcore/tests/data/dds", seeds = root + "/fuzz/corpus/ddds";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(seeds);
  bool ok = true;
  for (const Fixture& f : Fixtures()) {
    const Bytes b = MakeFixture(f);
    ok = WriteFile(data + "/" + f.name, b) && ok;
    ok = WriteFile(seeds + "/" + f.name, b) && ok;
  }
  // Seeds for the refusals and limits.
  Bytes cut = MakeDXT(5, 8, 8, 4, 21);
  cut.resize(cut.size() - 20);
  ok = WriteFile(seeds + "/dxt5_cut.dds", cut) && ok;
  Bytes many = MakeDXT(1, 4, 4, 3, 22);
  Put32(many, 28, 40);  // more levels than the table holds
  ok = WriteFile(seeds + "/dxt1_40_levels.dds", many) && ok;
  Bytes ati2 = MakeDXT(5, 4, 4, 1, 23);
  ati2[84] = 'A', ati2[85] = 'T', ati2[86] = 'I', ati2[87] = '2';
  ok = WriteFile(seeds + "/ati2.dds", ati2) && ok;
  Bytes rgb24 = Header(2, 2, 1, nullptr, 24);
  rgb24.resize(rgb24.size() + 12, 0x40);
  ok = WriteFile(seeds + "/rgb24.dds", rgb24) && ok;
  Bytes noMips = MakeBGRA(3, 2, 1, 24);
  Put32(noMips, 28, 0);
  ok = WriteFile(seeds + "/bgra_no_count.dds", noMips) && ok;
  return ok ? 0 : 1;
}
