// Array indices are checked against their array's size: an index outside
// (past the end or negative) stops the script with a runtime error that
// names the index, the size, the file and the line, before anything is
// stored, so the variable beside the array keeps its value. Scripts
// compiled and run as the engine runs them (with the compiler's line table).
#include <engine/script/qscriptsharedvariablestack.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include "support/compilerig.h"

namespace {

const char* const kFile = "data/t/bounds.vsx";

// Compiles, loads with the line table and runs once: the run's result (-1
// when it does not compile).
int RunWithLines(CompileRig& rig, const std::string& source) {
  if (!rig.Compile(source, kFile)) return -1;
  if (rig.vm.LoadMemory("bounds.vcx", rig.code.data(), rig.code.size()) != QSCRIPT_LOADED) return -1;
  rig.vm.SetLineTable(rig.compiler.GetLineTable());
  rig.vm.SetStepLimit(100000);
  return rig.vm.Run();
}

// The id of a shared variable: the compiler's hash of its name.
int SharedId(const std::string& name) {
  uint32_t h = 5381;
  for (char c : name) h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  return static_cast<int>(h);
}

struct OutOfRange {
  const char* what;
  const char* source;
  const char* message;  // the reason after the instruction's name
  int line;
  const char* kept;  // what the script kept before it stopped
};

// Each script keeps the variable declared beside its array after the
// faulty statement: that statement stops it, so the keep never runs (an
// unchecked store would have changed the neighbour and gone on).
const OutOfRange kOutOfRange[] = {
    {"a store past the end", "int $v[3]\nint $n = 7\nint $i = 3\n$v[$i] = 99\nkeep $n\n",
     "index 3 is outside the array of 3 elements (0 to 2)", 4, ""},
    {"a negative index", "int $v[3]\nint $n = 7\nint $i = 0 - 1\n$v[$i] = 99\nkeep $n\n",
     "index -1 is outside the array of 3 elements (0 to 2)", 4, ""},
    {"a read past the end", "int $v[3]\nint $n = 7\nint $i = 3\nkeep $n\nint $x = $v[$i]\nkeep $x\n",
     "index 3 is outside the array of 3 elements (0 to 2)", 5, "7"},
    {"a constant index past the end", "int $v[2]\nint $n = 7\n$v[2] = 99\nkeep $n\n",
     "index 2 is outside the array of 2 elements (0 to 1)", 3, ""},
    {"a swizzle past the end", "float $p[3]\nfloat $n = 7.5\n$p.w = 1.0\nkeep $n\n",
     "index 3 is outside the array of 3 elements (0 to 2)", 3, ""},
    {"a matrix element of a shorter array", "float $m[4]\nfloat $n = 7.5\nkeep $m.m10\n",
     "index 4 is outside the array of 4 elements (0 to 3)", 3, ""},
    {"a loop one step too far",
     "int $v[4]\nint $n = 7\nint $i = 0\nwhile $i <= 4 do $i++ {\n  $v[$i] = $i\n  keep $i\n}\nkeep $n\n",
     "index 4 is outside the array of 4 elements (0 to 3)", 5, "0, 1, 2, 3"},
    {"an array of vectors' element",
     "float $p[3] = float[3]{1, 2, 3}\nfloat $n = 7.5\nint $i = 5\n$p[$i] = 9.0\nkeep $n\n",
     "index 5 is outside the array of 3 elements (0 to 2)", 4, ""},
    {"an array of strings", "string $s[2]\nstring $n = \"next\"\nint $i = 2\n$s[$i] = \"x\"\nkeep $n\n",
     "index 2 is outside the array of 2 elements (0 to 1)", 4, ""},
    {"a read of a string array", "string $s[2]\nint $i = 7\nstring $t = $s[$i]\n",
     "index 7 is outside the array of 2 elements (0 to 1)", 3, ""},
    {"an index that is an element itself",
     "int $v[3]\nint $n = 7\nint $w[2] = int[2]{0, 5}\n$v[$w[1]] = 99\nkeep $n\n",
     "index 5 is outside the array of 3 elements (0 to 2)", 4, ""},
    {"an index array read past its end",
     "int $v[3]\nint $w[2] = int[2]{0, 1}\nint $n = 7\nint $i = 2\n$v[$w[$i]] = 99\nkeep $n\n",
     "index 2 is outside the array of 2 elements (0 to 1)", 5, ""},
    {"an element added to", "int $v[3]\nint $n = 7\nint $i = 3\n$v[$i] += 5\nkeep $n\n",
     "index 3 is outside the array of 3 elements (0 to 2)", 4, ""},
    {"an element incremented", "int $v[3]\nint $n = 7\nint $i = 3\n++$v[$i]\nkeep $n\n",
     "index 3 is outside the array of 3 elements (0 to 2)", 4, ""},
    {"an array passed to a function",
     "int $n = 7\nfunc void put(int $a[3], int $k) {\n  $a[$k] = 99\n}\nint $v[3]\nput($v, 3)\nkeep $n\n",
     "index 3 is outside the array of 3 elements (0 to 2)", 3, ""},
    {"a global array written from a function",
     "int $v[3]\nint $n = 7\nfunc void put(int $k) {\n  $v[$k] = 99\n}\nput(1)\nkeep $v[1]\nput(3)\nkeep "
     "$n\n",
     "index 3 is outside the array of 3 elements (0 to 2)", 4, "99"},
    {"an element of a function's result",
     "func float[3] three() { return float[3]{1, 2, 3} }\nint $i = 3\nfloat $x = three()[$i]\n",
     "index 3 is outside the array of 3 elements (0 to 2)", 3, ""},
};

TEST(QScript_ArrayBounds, AnIndexOutsideItsArrayStopsTheScriptNamingIndexSizeFileAndLine) {
  for (const OutOfRange& c : kOutOfRange) {
    SCOPED_TRACE(std::string(c.what) + ":\n" + c.source);
    CompileRig rig;
    ReportCapture reports;
    ASSERT_EQ(RunWithLines(rig, c.source), QSCRIPT_RUNTIME_ERROR) << rig.Messages() << reports.All();
    EXPECT_EQ(rig.Kept(), c.kept);
    const std::string wanted = std::string("(op 'check index'): ") + c.message + ". In '" + kFile +
                               "' line " + std::to_string(c.line) + ".";
    EXPECT_EQ(reports.Count(wanted), 1) << "wanted: " << wanted << "\ngot: " << reports.All();
    EXPECT_EQ(reports.Count("Runtime error"), 1) << reports.All();
    // Stopped for good.
    EXPECT_EQ(rig.vm.Run(), QSCRIPT_RUNTIME_ERROR);
  }
}

TEST(QScript_ArrayBounds, IndicesWithinTheArrayRunAsBefore) {
  CompileRig rig;
  ASSERT_EQ(
      RunWithLines(
          rig,
          "int $v[3]\nint $n = 7\nint $i = 0\nwhile $i < 3 do $i++ { $v[$i] = 10 * $i }\n"
          "$i = 2\n$v[$i] += 1\n++$v[$i]\nfloat $p[4] = float[4]{1, 2, 3, 4}\n"
          "string $s[2]\n$i = 1\n$s[$i] = \"b\"\n"
          "keep $v[0]; keep $v[1]; keep $v[$i + 1]; keep $p.w; keep $p[$i + 2]; keep $s[$i]; keep $n\n"),
      QSCRIPT_FINISHED)
      << rig.Messages();
  EXPECT_EQ(rig.Kept(), "0, 10, 22, 4, 4, 'b', 7");
}

TEST(QScript_ArrayBounds, OnlyIndicesTheCompilerCannotCheckAreCheckedAtRunTime) {
  CompileRig rig;
  ASSERT_TRUE(rig.Compile("int $v[3]\nint $i = 1\n$v[2] = 5\n$v.x = $v.z\n$v = 0\n$v[$i] = 1\n"))
      << rig.Messages();
  const std::string listing = rig.Listing();
  // One check, the store by $i; the constant indices within the array need none.
  size_t checks = 0;
  for (size_t at = listing.find("checkindex"); at != std::string::npos;
       at = listing.find("checkindex", at + 1))
    checks++;
  EXPECT_EQ(checks, 1u) << listing;
  EXPECT_NE(listing.find("pushvar int 3\ncheckindex 3\nassignoffset int 0\n"), std::string::npos) << listing;
}

TEST(QScript_ArrayBounds, ASharedArrayLeavesTheSharedVariableBesideItAsItWas) {
  // $y's id is $v's plus 3: the shared variable right after $v's three
  // elements.
  ASSERT_EQ(SharedId("$y"), SharedId("$v") + 3);
  QScriptSharedVariableStack shared;
  // Held beside the script, as another script would hold it.
  ASSERT_TRUE(shared.Add(QSCRIPT_TYPE_INT, SharedId("$y")));
  CompileRig rig;
  rig.vm.GetVariableStack()->SetSharedStack(&shared);
  ReportCapture reports;
  ASSERT_EQ(RunWithLines(rig, "shared int $v[3]\nshared int $y = 7\nint $i = 3\n$v[$i] = 99\n"),
            QSCRIPT_RUNTIME_ERROR)
      << rig.Messages();
  EXPECT_EQ(
      reports.Count("index 3 is outside the array of 3 elements (0 to 2). In 'data/t/bounds.vsx' line 4."), 1)
      << reports.All();
  uint32_t y = 0;
  ASSERT_TRUE(shared.GetWord(QSCRIPT_TYPE_INT, SharedId("$y"), &y));
  EXPECT_EQ(y, 7u);
  EXPECT_FALSE(shared.Find(SharedId("$v")));
}

}  // namespace
