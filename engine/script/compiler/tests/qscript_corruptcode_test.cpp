// Compiled scripts are outside input: a file damaged anywhere (a word
// changed, the file cut short) never crashes the machine, and every run it
// stops says why, in the words of its one report ("Runtime error at code
// position <n> (op '<op>'): <why>.").
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "support/compilerig.h"

namespace {

// Sources with every kind of instruction the compiler writes: numbers,
// texts, arrays by index and swizzle, functions and their frames, loops,
// files, the test functions and shared variables.
const char* const kSources[] = {
    "int $i = 0\nfloat $f = 1.5\nwhile $i < 4 do $i++ { $f = $f * 2 + $i }\nkeep $f\n",
    "string $s = \"ab\"\nint $n = 3\n$s = ($s + $n) + 2.5\nkeep length $s\nkeep substring $s 1 3\n"
    "if $s == \"x\" { keep 1 } else if $n > 2 { keep 2 } else { keep 3 }\n",
    "float $v[3] = float[3]{1, 2, 3}\nint $k = 1\n$v[$k] = $v.z + $v[$k + 1]\nkeep2 $v.xy\nint $w[2]\n"
    "$w = 4\nkeep $w[$k] * 2\n",
    "func int fact(int $n) {\n  if $n < 2 { return 1 }\n  return $n * fact($n - 1)\n}\n"
    "func float[2] pair(float $a) { return float[2]{$a, $a + 1} }\nkeep fact(5)\nkeep2 pair(2.5)\n",
    "shared int $lap\nshared string $name = \"car\"\n$lap = $lap + 1\nfile $f\nopen $f at \"x.txt\"\n"
    "write $name in $f\nkeep twice $lap\nkeep !$lap or 1 and 0\ninterrupt\nkeep sqrt 2\n",
};

// The words a damaged file holds in place of one of its own: opcodes,
// operands of every kind, types, and words no instruction has.
const int32_t kWords[] = {0,     1,     2,     3,     5,    7,    11,    13,    15,      16,
                          17,    18,    19,    20,    21,   22,   23,    24,    25,      26,
                          27,    28,    29,    30,    31,   32,   -1,    -100,  10001,   10002,
                          10003, 10004, 10005, 10006, 9001, 9004, 12345, 65536, 1 << 30, -(1 << 30)};

// Whether every runtime error the reports hold says why.
bool EveryStopSaysWhy(const ReportCapture& reports, std::string* bad) {
  for (const std::string& w : reports.Warnings()) {
    if (w.find("Runtime error at code position") == std::string::npos) continue;
    const size_t op = w.find(" (op '");
    const size_t close = op == std::string::npos ? op : w.find("')", op + 6);
    if (close == std::string::npos || w.compare(close + 2, 2, ": ") != 0 || w.size() < close + 6) {
      *bad = w;
      return false;
    }
  }
  return true;
}

}  // namespace

TEST(QScriptVirtualMachine_DamagedCode, EveryStopSaysWhy) {
  testkit::TempDir dir(true);
  int runs = 0, stops = 0;
  for (const char* source : kSources) {
    CompileRig rig;
    ASSERT_TRUE(rig.Compile(source)) << source << "\n" << rig.Messages();
    const bool interrupts = std::string(source).find("interrupt") != std::string::npos;
    ASSERT_EQ(rig.CompileAndRun(source), interrupts ? QSCRIPT_INTERRUPTED : QSCRIPT_FINISHED) << source;
    const std::vector<uint8_t> good = rig.code;
    const size_t start = static_cast<size_t>(rig.vm.GetCodeStart());
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t at = start; at + 4 <= good.size(); at += 4)
      for (int32_t w : kWords) {
        std::vector<uint8_t> d = good;
        for (int b = 0; b < 4; b++)
          d[at + static_cast<size_t>(b)] = static_cast<uint8_t>(uint32_t(w) >> (8 * b));
        damaged.push_back(std::move(d));
      }
    for (size_t cut = start; cut < good.size(); cut += 3)
      damaged.emplace_back(good.begin(), good.begin() + cut);
    for (const std::vector<uint8_t>& d : damaged) {
      ReportCapture reports;
      if (rig.vm.LoadMemory("damaged.vcx", d.data(), d.size()) != QSCRIPT_LOADED) continue;
      rig.vm.SetStepLimit(3000);
      int result = QSCRIPT_INTERRUPTED;
      for (int pass = 0; pass < 3 && result == QSCRIPT_INTERRUPTED; pass++) result = rig.vm.Run();
      runs++;
      if (result != QSCRIPT_RUNTIME_ERROR) continue;
      stops++;
      std::string bad;
      ASSERT_TRUE(EveryStopSaysWhy(reports, &bad)) << source << "\n" << bad;
      EXPECT_EQ(reports.Count("Runtime error at code position"), 1) << reports.All();
    }
  }
  // Most damage stops the run; every one of those said why.
  EXPECT_GT(stops, runs / 3) << stops << " of " << runs;
}
