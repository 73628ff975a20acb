#include <engine/script/qscriptbuiltins.h>
#include <engine/script/qscriptcodereader.h>
#include <engine/script/qscriptcodewriter.h>
#include <engine/script/qscriptstack.h>
#include <engine/script/qscriptstacktypefile.h>
#include <engine/script/qscriptstacktypefloat.h>
#include <engine/script/qscriptstacktypeint.h>
#include <engine/script/qscriptstacktypestring.h>
#include <engine/script/qscripttyperegistry.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "qscript.h"
#include "support/compilerig.h"
#include "support/scriptasm.h"

namespace {

// --- Sources and messages ----------------------------------------------------

TEST(QScriptCompiler, SourceNamesAndMissingFiles) {
  testkit::TempDir dir;
  ASSERT_TRUE(testkit::WriteFile(dir.file("a/b.vsx"), "int $x = 1\n"));
  ASSERT_TRUE(testkit::WriteFile(dir.file("a/c.VSX"), "int $x = 1\n"));
  struct Row {
    std::string source;
    bool ok;
    std::string messages;
  };
  const std::string folder = dir.path().string();
  const Row rows[] = {
      {folder + "/a/b.vsx", true, ""},
      // Backslashes are stored as slashes (and found so).
      {folder + "\\a\\b.vsx", true, ""},
      {folder + "/a/c.VSX", false,
       "ERROR : QScript::LoadScript: Extension not supported '" + folder + "/a/c.VSX'. line 0 in NONE\n"},
      {"vsx", false, "ERROR : QScript::LoadScript: Extension not supported 'vsx'. line 0 in NONE\n"},
      {folder + "\\a\\missing.vsx", false,
       "ERROR : QScript::LoadScript: File '" + folder + "/a/missing.vsx' does not exist. line 0 in NONE\n"},
      {folder + "/a", false,
       "ERROR : QScript::LoadScript: Extension not supported '" + folder + "/a'. line 0 in NONE\n"},
  };
  for (const Row& row : rows) {
    CompileRig rig;
    EXPECT_EQ(rig.compiler.Compile(row.source.c_str(), dir.file("out.vcx").c_str()), row.ok) << row.source;
    EXPECT_EQ(rig.Messages(), row.messages) << row.source;
  }
}

TEST(QScriptCompiler, MessagesNameLineAndFile) {
  testkit::TempDir dir;
  ASSERT_TRUE(testkit::WriteFile(dir.file("s.vsx"), "int $a = 1\n\n// three\n$a = $speed + 1\n"));
  CompileRig rig;
  EXPECT_FALSE(rig.compiler.Compile(dir.file("s.vsx").c_str(), dir.file("s.vcx").c_str()));
  EXPECT_EQ(rig.Messages(),
            "ERROR : '$speed' is not a valid constant value. Undefined variable: no variable of that name is "
            "declared where it is used. line 4 in " +
                dir.file("s.vsx") + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("s.vcx")));
  // Only the failing statement's messages are kept.
  EXPECT_FALSE(rig.Compile("int $a\n$a = 1 $a = 2\nint $b = \"x\" * 2\n"));
  EXPECT_EQ(rig.Messages(), "ERROR : Invalid operation. line 2 in test.vsx\n");
}

TEST(QScriptCompiler, MessageListRules) {
  QScriptMessages list(nullptr);
  EXPECT_EQ(list.MaxSeverity(), 0);
  EXPECT_EQ(list.GetText(), "");
  {
    ReportCapture reports;
    list.Add(QSCRIPT_MSG_NONE, "not a problem %d", 5);
    EXPECT_TRUE(reports.Warned("Can't add non-error. 'not a problem 5'"));
  }
  EXPECT_EQ(list.Count(), 0);
  list.Add(QSCRIPT_MSG_WARNING, "w");
  list.Add(QSCRIPT_MSG_FATAL, "f %s", "x");
  list.Add(QSCRIPT_MSG_ERROR, "e");
  EXPECT_EQ(list.MaxSeverity(), QSCRIPT_MSG_FATAL);
  EXPECT_EQ(list.GetText(),
            "WARN : w line 0 in NONE\nFATAL : f x line 0 in NONE\nERROR : e line 0 in NONE\n");
  list.TruncateTo(1);
  EXPECT_EQ(list.Count(), 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_STREQ(QScriptSeverityName(7), "NONE");
  // A text is cut at the buffer's room.
  list.Add(QSCRIPT_MSG_ERROR, "%s", std::string(20000, 'x').c_str());
  EXPECT_EQ(list.At(0).text.size(), static_cast<size_t>(QScriptMessages::TEXT_SIZE - 1));
}

TEST(QScriptCompiler, ImportPathsAreNormalised) {
  struct Row {
    const char* path;
    const char* normalised;
  };
  const Row rows[] = {
      {"a/b/../c", "a/c"},      {"x/../y", "y"},       {"../a", "../a"},
      {"a..b", "a..b"},         {"a/../../b", "../b"}, {"a\\b\\..\\c", "a/c"},
      {"a/b/c/../../d", "a/d"}, {"/x/../y", "/y"},     {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(QScriptNormalisePath(row.path), row.normalised) << row.path;
}

// --- Compiled files ---------------------------------------------------------------

TEST(QScriptCompiler, AnEmptyScriptIsTheHeaderAndTheEndWord) {
  testkit::TempDir dir;
  ASSERT_TRUE(testkit::WriteFile(dir.file("empty.vsx"), ""));
  CompileRig rig;
  ASSERT_TRUE(rig.compiler.Compile(dir.file("empty.vsx").c_str(), dir.file("empty.vcx").c_str()))
      << rig.Messages();
  QScriptCodeWriter expected(scriptasm::DefaultHeader());
  expected.End();
  EXPECT_EQ(testkit::ReadFileBytes(dir.file("empty.vcx")), expected.Bytes());
  EXPECT_EQ(rig.Messages(), "");
  for (const char* blank : {"\n\n", "  # nothing\n;;\n", "/* */ { }"}) {
    ASSERT_TRUE(rig.Compile(blank)) << blank;
    EXPECT_EQ(rig.code, expected.Bytes()) << blank;
  }
  EXPECT_EQ(rig.Run(), QSCRIPT_FINISHED);
}

TEST(QScriptCompiler, TargetsThatCannotBeWritten) {
  testkit::TempDir dir;
  ASSERT_TRUE(testkit::WriteFile(dir.file("s.vsx"), "int $a = 1\n"));
  ASSERT_TRUE(testkit::WriteFile(dir.file("file.vsx"), "func file f() { }\n"));
  struct Row {
    std::string source;
    std::string target;
    const char* warning;
  };
  const Row rows[] = {
      {dir.file("s.vsx"), dir.file("s.txt"), "QScriptCodeGenerator::Generate: Extension not supported"},
      {dir.file("s.vsx"), dir.file("s.VCX"), "QScriptCodeGenerator::Generate: Extension not supported"},
      {dir.file("s.vsx"), dir.file("no/such/folder/s.vcx"), "QScriptCodeGenerator::Generate: Can't write"},
      // A function returning a file has no default value to write.
      {dir.file("file.vsx"), dir.file("file.vcx"), "QScriptCodeGenerator::Generate: Code generation failed"},
  };
  for (const Row& row : rows) {
    ReportCapture reports;
    CompileRig rig;
    EXPECT_FALSE(rig.compiler.Compile(row.source.c_str(), row.target.c_str())) << row.target;
    EXPECT_TRUE(reports.Warned(row.warning)) << reports.All();
    EXPECT_NE(rig.Messages().find("QScriptCodeGenerator::Generate: Code generation failed '"),
              std::string::npos)
        << rig.Messages();
    // Nothing is left half written.
    EXPECT_FALSE(std::filesystem::exists(row.target)) << row.target;
  }
}

// --- Instruction sequences ---------------------------------------------------------

TEST(QScriptCompiler, InstructionSequences) {
  struct Row {
    const char* source;
    const char* listing;
  };
  const Row rows[] = {
      {"int $a = 5;", "addvar int 0 1\npushconst int 5\n= int 0\npop\nkillvar int 0\nend\n"},
      // Arrays take consecutive ids; ids of a closed scope are not used
      // again.
      {"{ float $v[3] }\nint $b",
       "addvar float 0 0\naddvar float 1 0\naddvar float 2 0\n"
       "killvar float 2\nkillvar float 1\nkillvar float 0\n"
       "addvar int 3 1\nkillvar int 3\nend\n"},
      // A shared variable's id is the hash of its name.
      {"shared int $s", "addvar int 5861212 2\nkillvar int 5861212\nend\n"},
      // if: a jump past the body (to 85) when the condition is false.
      {"int $a\nif $a { $a = 2 }",
       "addvar int 0 1\npushconst int 85\npushvar int 0\ngoto\n"
       "pushconst int 2\n= int 0\npop\nkillvar int 0\nend\n"},
      // if and else: the body ends with a jump past the else (157).
      {"int $a\nif $a == 1 { $a = 2 } else { $a = 3 }",
       "addvar int 0 1\npushconst int 129\npushconst int 1\npushvar int 0\n==\ngoto\n"
       "pushconst int 2\n= int 0\npop\npushconst int 157\npushconst int 0\ngoto\n"
       "pushconst int 3\n= int 0\npop\nkillvar int 0\nend\n"},
      // while with its step: the step after the body, then back to the test
      // (29); out at 145.
      {"int $i\nwhile $i < 3 do $i++ { }",
       "addvar int 0 1\npushconst int 145\npushconst int 3\npushvar int 0\n<\ngoto\n"
       "pushconst int 1\npushvar int 0\n+\n= int 0\npop\npushconst int 29\npushconst int 0\ngoto\n"
       "killvar int 0\nend\n"},
      // Default results: float 0, the empty string, nothing for void; each
      // function jumped over.
      {"func float f() { }\nfunc string g() { }\nfunc void h() { }",
       "pushconst int 109\npushconst int 0\ngoto\n"
       "lock\npushconst float 0\nunlock\npushconst int 1\ncopyat\npushconst int 2\npopat\npushconst int "
       "0\ngoto\n"
       "pushconst int 203\npushconst int 0\ngoto\n"
       "lock\npushconst string ''\nunlock\npushconst int 1\ncopyat\npushconst int 2\npopat\npushconst int "
       "0\ngoto\n"
       "pushconst int 255\npushconst int 0\ngoto\n"
       "lock\nunlock\npushconst int 0\ngoto\nend\n"},
      // The caller pushes the return address (317) and the arguments in
      // order; the function takes the second one first.
      {"func int f(int $a, int $b) { return $a - $b }\nf(10, 3)",
       "pushconst int 253\npushconst int 0\ngoto\n"
       "lock\naddvar int 0 0\n= int 0\npop\naddvar int 1 0\n= int 1\npop\n"
       "pushvar int 0\npushvar int 1\n-\nkillvar int 1\nkillvar int 0\npushconst int 201\npushconst int "
       "0\ngoto\n"
       "pushconst int 0\nunlock\npushconst int 1\ncopyat\npushconst int 2\npopat\npushconst int 0\ngoto\n"
       "pushconst int 317\npushconst int 10\npushconst int 3\npushconst int 41\npushconst int "
       "0\ngoto\npop\nend\n"},
      // With "Main" the program calls it (entry 81) and then goes to the end
      // (125), past the top-level statements.
      {"func void Main() { }\nkeep 1",
       "pushconst int 125\npushconst int 81\npushconst int 0\ngoto\n"
       "pushconst int 105\npushconst int 0\ngoto\nlock\nunlock\npushconst int 0\ngoto\n"
       "pushconst int 1\nextfunc 9001\nend\n"},
      // An int argument of a float parameter is converted.
      {"int $i\nsqrt $i",
       "addvar int 0 1\npushvar int 0\nconvert float\nextfunc 1000000002\npop\nkillvar int 0\nend\n"},
      // The file that open makes is assigned to the variable and popped.
      {"file $f\nopen $f at \"x\"",
       "addvar file 0 1\npushconst string 'x'\nextfunc 1000000000\n= file 0\npop\nkillvar file 0\nend\n"},
      {"file $f\nwrite 5 in $f",
       "addvar file 0 1\npushconst int 5\nconvert string\npushvar file 0\nextfunc 1000000001\nkillvar file "
       "0\nend\n"},
      // Swizzles of an array variable read the elements by offset.
      {"float $v[3]\nkeep2 $v.xz",
       "addvar float 0 1\naddvar float 1 1\naddvar float 2 1\n"
       "pushconst int 0\npushvaroffset float 0\npushconst int 2\npushvaroffset float 0\nextfunc 9004\n"
       "killvar float 2\nkillvar float 1\nkillvar float 0\nend\n"},
      {"interrupt", "interrupt\nend\n"},
  };
  for (const Row& row : rows) {
    CompileRig rig;
    ASSERT_TRUE(rig.Compile(row.source)) << row.source << "\n" << rig.Messages();
    EXPECT_EQ(rig.Listing(), row.listing) << row.source;
  }
}

TEST(QScriptCompiler, ElementWiseOperatorsAndSwizzlesOfValues) {
  CompileRig rig;
  // Two vectors added element by element, one value copied to each element,
  // a swizzle of a function's result.
  ASSERT_TRUE(
      rig.Compile("float $v[2] = float[2]{1, 2}\nfloat $w[2] = $v + 10\nkeep2 $w\n"
                  "$w = 0.5\nkeep2 $w\nkeep2 $v * $w + $v\n"
                  "func float[3] f() { return float[3]{7, 8, 9} }\nkeep2 (f()).zx\nkeep (f())[1]\n"))
      << rig.Messages();
  EXPECT_EQ(rig.Run(), QSCRIPT_FINISHED);
  EXPECT_EQ(rig.Kept(), "11 12, 0.5 0.5, 1.5 3, 9 7, 8");
  EXPECT_EQ(rig.vm.GetStack()->Count(), 0);
}

// --- Running what was compiled -----------------------------------------------------

// The programs of the virtual machine's benchmark, from source: the results
// are those of the hand-assembled programs (the same operations in the same
// order).
TEST(QScriptCompiler, TheMachineBenchmarkProgramsFromSource) {
  int32_t intLoop = 0;
  for (int32_t i = 0; i < 1000000; i++) intLoop = static_cast<int32_t>(static_cast<uint32_t>(intLoop) + i);
  float leibniz = 0.0f, sign = 1.0f;
  for (int k = 0; k < 1000000; k++) {
    leibniz = sign / static_cast<float>(2 * k + 1) + leibniz;
    sign = 0.0f - sign;
  }
  std::string built;
  for (int i = 0; i < 1000; i++) built += "ab" + std::to_string(i);
  float roots = 0.0f;
  for (int i = 0; i < 100000; i++) roots = std::sqrt(static_cast<float>(i)) + roots;
  char text[32];
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(leibniz));
  const std::string leibnizText = text;
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(roots));
  const std::string rootsText = text;

  struct Row {
    const char* source;
    std::string kept;
  };
  const Row rows[] = {
      {"int $i = 0\nint $s = 0\nwhile $i < 1000000 do $i++ { $s = $s + $i }\nkeep $s\n",
       std::to_string(intLoop)},
      {"float $sum = 0.0\nfloat $sign = 1.0\nint $k = 0\n"
       "while $k < 1000000 do $k++ { $sum = $sum + $sign / (2 * $k + 1); $sign = 0.0 - $sign }\nkeep $sum\n",
       leibnizText},
      {"string $s = \"\"\nint $i = 0\nwhile $i < 1000 do $i++ { $s = $s + (\"ab\" + $i) }\nkeep length $s\n",
       std::to_string(built.size())},
      {"float $x = 0.0\nint $i = 0\nwhile $i < 100000 do $i++ { $x = $x + sqrt $i }\nkeep $x\n", rootsText},
      {"func int fib(int $n) { if $n < 2 { return $n } return fib($n - 1) + fib($n - 2) }\nkeep fib(20)\n",
       "6765"},
  };
  for (const Row& row : rows) {
    CompileRig rig;
    ASSERT_EQ(rig.CompileAndRun(row.source, 100000000), QSCRIPT_FINISHED) << row.source << rig.Messages();
    EXPECT_EQ(rig.Kept(), row.kept) << row.source;
    EXPECT_EQ(rig.vm.GetStack()->Count(), 0) << row.source;
    EXPECT_EQ(rig.vm.GetVariableStack()->Count(), 0) << row.source;
  }
}

TEST(QScriptCompiler, ControlFlowRuns) {
  struct Row {
    const char* source;
    const char* kept;
  };
  const Row rows[] = {
      {"int $s = 12\nif $s > 100 { keep 1 } else if $s > 5 { keep 2 } else { keep 3 }", "2"},
      {"int $s = 1\nif $s > 100 { keep 1 } else if $s > 5 { keep 2 } else { keep 3 }", "3"},
      {"int $s = 200\nif $s > 100 { keep 1 } else if $s > 5 { keep 2 } else if $s > 1 { keep 4 }", "1"},
      {"int $s = 3\nif $s > 100 { keep 1 } else if $s > 5 { keep 2 } else if $s > 1 { keep 4 }", "4"},
      {"int $i = 0\nwhile $i < 3 do $i++ { keep $i }", "0, 1, 2"},
      {"int $i = 0\nfor $i < 3 do $i = $i + 2 { keep $i }", "0, 2"},
      {"int $i = 5\nwhile $i > 0 { $i = $i - 2\nkeep $i }", "3, 1, -1"},
      // Variables of a loop body live for one pass.
      {"int $i = 0\nwhile $i < 2 do $i++ { int $x = $i * 10\nkeep $x }", "0, 10"},
      {"func int f(int $n) { while 1 { if $n > 3 { return $n } $n++ } }\nkeep f(0)", "4"},
      {"func void v(int $x) { keep $x\nreturn\nkeep 99 }\nv(42)\nkeep 7", "42, 7"},
      {"func int fact(int $n) { if $n < 2 { return 1 } return $n * fact($n - 1) }\nkeep fact(5)", "120"},
      {"func float avg(float $a, float $b) { return ($a + $b) / 2 }\nkeep avg(1, 4)", "2.5"},
      {"func int noValue() { int $q = 3 }\nkeep noValue()", "0"},
      {"func string s() { }\nkeep s()", "''"},
      {"func float[2] zero() { }\nkeep2 zero()", "0 0"},
      {"func float[3] vec(float $x) { return float[3]{$x, $x * 2, $x * 3} }\nfloat $w[3] = vec(2)\nkeep $w.z",
       "6"},
      {"func float sum(float $v[3]) { return $v.x + $v.y + $v.z }\nkeep sum(float[3]{1, 2, 3})", "6"},
      {"func int helper(int $x) { return $x + 1 }\nfunc void Main() { keep helper(1) }\nkeep 999", "2"},
      {"int $a = 1; int $b = 2; keep $a + $b", "3"},
  };
  for (const Row& row : rows) {
    CompileRig rig;
    ASSERT_EQ(rig.CompileAndRun(row.source), QSCRIPT_FINISHED) << row.source << "\n" << rig.Messages();
    EXPECT_EQ(rig.Kept(), row.kept) << row.source;
    EXPECT_EQ(rig.vm.GetStack()->Count(), 0) << row.source;
    EXPECT_EQ(rig.vm.GetVariableStack()->Count(), 0) << row.source;
  }
}

TEST(QScriptCompiler, AnInterruptResumesOnTheNextRun) {
  CompileRig rig;
  ASSERT_TRUE(
      rig.Compile("func void Main() {\n int $i = 0\n while $i < 3 do $i++ { keep $i\n interrupt }\n}\n"))
      << rig.Messages();
  ASSERT_EQ(rig.Run(), QSCRIPT_INTERRUPTED);
  EXPECT_EQ(rig.Kept(), "0");
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_INTERRUPTED);
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_INTERRUPTED);
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_FINISHED);
  EXPECT_EQ(rig.Kept(), "0, 1, 2");
  EXPECT_EQ(rig.vm.GetVariableStack()->Count(), 0);
}

TEST(QScriptCompiler, FilesOpenedAndWrittenByScripts) {
  testkit::TempDir dir;
  CompileRig rig;
  rig.vm.GetFiles()->SetFolder(dir.file("files"));
  // Opening in a loop leaves nothing on the operand stack.
  ASSERT_EQ(rig.CompileAndRun("file $f\nint $i = 0\nwhile $i < 50 do $i++ { open $f at \"out.txt\" }\n"
                              "write \"a\" in $f\nwrite \"b\" in $f\nwrite 12 in $f\n"),
            QSCRIPT_FINISHED)
      << rig.Messages();
  EXPECT_EQ(rig.vm.GetStack()->Count(), 0);
  EXPECT_EQ(testkit::ReadFile(dir.file("files/out.txt")), "ab12");
}

// "open" on a variable that holds an open file closes that file first, as
// when the variable goes: a script that opens its log anew on every pass
// keeps one file open and goes on writing, however many passes it makes.
TEST(QScriptCompiler, OpenOnAnOpenFileClosesItFirst) {
  testkit::TempDir dir;
  ReportCapture reports;
  CompileRig rig;
  rig.vm.GetFiles()->SetFolder(dir.file("files"));
  ASSERT_TRUE(
      rig.Compile("file $f\nint $pass = 0\nwhile $pass < 200 {\n  $pass++\n"
                  "  open $f at \"pass.txt\"\n  write (\"pass \" + $pass) + \"\\n\" in $f\n"
                  "  open $f at \"lap\" + ($pass % 3) + \".txt\"\n  write \"lap\" in $f\n"
                  "  interrupt\n}\n"))
      << rig.Messages();
  ASSERT_EQ(rig.vm.LoadMemory("test.vcx", rig.code.data(), rig.code.size()), QSCRIPT_LOADED);
  for (int pass = 1; pass <= 200; pass++) {
    ASSERT_EQ(rig.vm.Run(), QSCRIPT_INTERRUPTED) << pass << "\n" << reports.All();
    ASSERT_EQ(rig.vm.GetFiles()->OpenCount(), 1) << pass;
  }
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_FINISHED);
  EXPECT_EQ(rig.vm.GetFiles()->OpenCount(), 0);
  EXPECT_EQ(reports.Total(), 0) << reports.All();
  EXPECT_EQ(testkit::ReadFile(dir.file("files/pass.txt")), "pass 200\n");
  EXPECT_EQ(testkit::ReadFile(dir.file("files/lap2.txt")), "lap");
  // A copy of the old file's value is stale once the variable opens anew:
  // writing through it stops the script, as after the variable went.
  ASSERT_EQ(rig.CompileAndRun("file $f\nfile $g\nopen $f at \"a.txt\"\n$g = $f\nopen $f at \"b.txt\"\n"
                              "write \"b\" in $f\nwrite \"late\" in $g\n"),
            QSCRIPT_RUNTIME_ERROR)
      << rig.Messages();
  EXPECT_TRUE(reports.Warned("write.$.in.$: The file was closed by its variable.")) << reports.All();
  EXPECT_EQ(testkit::ReadFile(dir.file("files/a.txt")), "");
  EXPECT_EQ(testkit::ReadFile(dir.file("files/b.txt")), "b");
}

// The same for the elements of a file array: "open $f[$k]" closes the
// file the element holds before the new one is made, whatever the index;
// the other elements' files stay open.
TEST(QScriptCompiler, OpenOnAnArrayElementClosesItsFileFirst) {
  testkit::TempDir dir;
  ReportCapture reports;
  CompileRig rig;
  rig.vm.GetFiles()->SetFolder(dir.file("files"));
  ASSERT_TRUE(rig.Compile(
      "file $f[3]\nint $pass = 0\nopen $f[2] at \"kept.txt\"\nwrite \"kept\" in $f[2]\n"
      "while $pass < 200 {\n  $pass++\n  int $k = $pass % 2\n"
      "  open $f[$k] at \"pass\" + $k + \".txt\"\n  write (\"pass \" + $pass) + \"\\n\" in $f[$k]\n"
      "  open $f[1] at \"one.txt\"\n  write \"one\" in $f[1]\n  interrupt\n}\n"))
      << rig.Messages();
  EXPECT_NE(rig.Listing().find("checkindex 3"), std::string::npos) << rig.Listing();
  ASSERT_EQ(rig.vm.LoadMemory("test.vcx", rig.code.data(), rig.code.size()), QSCRIPT_LOADED);
  for (int pass = 1; pass <= 200; pass++) {
    ASSERT_EQ(rig.vm.Run(), QSCRIPT_INTERRUPTED) << pass << "\n" << reports.All();
    // kept.txt and one.txt, and pass0.txt once an even pass opened it.
    ASSERT_EQ(rig.vm.GetFiles()->OpenCount(), pass < 2 ? 2 : 3) << pass;
  }
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_FINISHED);
  EXPECT_EQ(rig.vm.GetFiles()->OpenCount(), 0);
  EXPECT_EQ(reports.Total(), 0) << reports.All();
  EXPECT_EQ(testkit::ReadFile(dir.file("files/kept.txt")), "kept");
  EXPECT_EQ(testkit::ReadFile(dir.file("files/pass0.txt")), "pass 200\n");
  EXPECT_EQ(testkit::ReadFile(dir.file("files/pass1.txt")), "pass 199\n");
  EXPECT_EQ(testkit::ReadFile(dir.file("files/one.txt")), "one");
}

namespace {

// The basic types under other classes: a machine on them runs every
// instruction through the types' operations, one by one, as any reader of
// the format runs a file.
class PlainInt : public QScriptStackTypeInt {};
class PlainFloat : public QScriptStackTypeFloat {};

}  // namespace

// The compiler writes version 950 files with the format's own opcodes (0 to
// 30) only, also where it checks array indices: every reader of version 950
// files reads and runs them. The check's instructions keep an index inside
// its array and stop one outside, run one by one as on the machine, which
// runs the check as one instruction. A file of version 951 (which held
// index checks as opcode 31) is newer than the machine; opcode 31 in a 950
// file is undefined.
TEST(QScriptCompiler, ACompiledFileHoldsOnlyTheFormatsOpcodesUnderVersion950) {
  const char* const sources[] = {
      "int $v[3]\nint $i = 2\n$v[$i] = 7\nkeep $v[$i]\n",
      "float $p[3] = float[3]{1, 2, 3}\nint $k = 1\n$p[$k + 1] = $p[$k] * 2\nkeep2 $p.xy\nkeep $p.z\n"
      "int $s = 1\nkeep $p[$s + $s]\nkeep2 float[2]{$p.y, $p.z}\n",
      "func int fact(int $n) {\n  if $n < 2 { return 1 }\n  return $n * fact($n - 1)\n}\nkeep fact(5)\n",
      "string $t = \"ab\"\nint $n[2] = int[2]{3, 4}\nint $j = 0\n"
      "while $j < 2 do $j++ { $t = $t + $n[$j] }\nkeep $t\nkeep length $t\n",
      "shared int $lap\n$lap = $lap + 1\nfile $f\nopen $f at \"x.txt\"\nwrite \"x\" in $f\nkeep $lap\n",
  };
  const char* const kept[] = {"7", "1 2, 4, 4, 2 4", "120", "'ab34', 4", "1"};
  testkit::TempDir dir;
  int checks = 0;
  for (size_t n = 0; n < std::size(sources); n++) {
    SCOPED_TRACE(sources[n]);
    CompileRig rig;
    rig.vm.GetFiles()->SetFolder(dir.file("files"));
    ASSERT_TRUE(rig.Compile(sources[n])) << rig.Messages();
    QScriptHeader found;
    size_t start = 0;
    EXPECT_EQ(QScriptCodeReader::CheckHeader(rig.code.data(), rig.code.size(), scriptasm::DefaultHeader(),
                                             &found, &start),
              QSCRIPT_LOADED);
    EXPECT_STREQ(found.text.cstr(), "VScript");
    EXPECT_EQ(found.version, 950);
    QScriptCodeReader reader;
    ASSERT_TRUE(reader.Read(rig.code.data(), rig.code.size(), scriptasm::DefaultHeader()));
    for (const QScriptInstruction& in : reader.Instructions()) {
      EXPECT_GE(in.opcode, 0) << in.pos;
      EXPECT_LE(in.opcode, 30) << in.pos;
    }
    const std::string listing = rig.Listing();
    for (size_t at = listing.find("checkindex"); at != std::string::npos;
         at = listing.find("checkindex", at + 1))
      checks++;
    ASSERT_EQ(rig.Run(), QSCRIPT_FINISHED) << listing;
    EXPECT_EQ(rig.Kept(), kept[n]);
    // The same file, instruction by instruction.
    QScriptTypeRegistry plain(false);
    plain.Add(std::make_unique<PlainInt>());
    plain.Add(std::make_unique<PlainFloat>());
    plain.Add(std::make_unique<QScriptStackTypeString>());
    plain.Add(std::make_unique<QScriptStackTypeFile>());
    rig.kept.clear();
    QScriptVirtualMachine one(scriptasm::DefaultHeader(), &rig.callbacks, &plain, &rig);
    one.GetFiles()->SetFolder(dir.file("files"));
    ASSERT_EQ(one.LoadMemory("plain.vcx", rig.code.data(), rig.code.size()), QSCRIPT_LOADED);
    EXPECT_EQ(one.Run(), QSCRIPT_FINISHED);
    EXPECT_EQ(rig.Kept(), kept[n]);
  }
  EXPECT_GE(checks, 6);

  // An index outside: stopped by the check, one by one as on the machine.
  ReportCapture reports;
  CompileRig rig;
  ASSERT_TRUE(rig.Compile("int $v[3]\nint $i = 3\nint $w = 9\nkeep $v[$i]\n")) << rig.Messages();
  EXPECT_EQ(rig.Run(), QSCRIPT_RUNTIME_ERROR);
  EXPECT_EQ(reports.Count("(op 'check index'): index 3 is outside the array of 3 elements (0 to 2)."), 1)
      << reports.All();
  {
    QScriptTypeRegistry plain(false);
    plain.Add(std::make_unique<PlainInt>());
    plain.Add(std::make_unique<PlainFloat>());
    plain.Add(std::make_unique<QScriptStackTypeString>());
    QScriptVirtualMachine one(scriptasm::DefaultHeader(), &rig.callbacks, &plain, &rig);
    ASSERT_EQ(one.LoadMemory("plain.vcx", rig.code.data(), rig.code.size()), QSCRIPT_LOADED);
    EXPECT_EQ(one.Run(), QSCRIPT_RUNTIME_ERROR);
  }
  EXPECT_EQ(rig.Kept(), "");

  // Version 951 is newer; opcode 31 in a 950 file is no instruction.
  std::vector<uint8_t> next = rig.code;
  next[9] = static_cast<uint8_t>(next[9] + 1);
  EXPECT_EQ(rig.vm.LoadMemory("next.vcx", next.data(), next.size()), QSCRIPT_NEWER);
  reports.Clear();
  const std::vector<uint8_t> old = scriptasm::Asm("pushconst int 1\nword 31\nword 3\nend\n");
  ASSERT_EQ(rig.vm.LoadMemory("old.vcx", old.data(), old.size()), QSCRIPT_LOADED);
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_RUNTIME_ERROR);
  EXPECT_EQ(reports.Count("Runtime error at code position 25 (op 'undefined'): undefined opcode"), 1)
      << reports.All();
}

TEST(QScriptCompiler, BuiltInFunctionsFromSource) {
  CompileRig rig;
  ASSERT_EQ(rig.CompileAndRun("keep length \"\"\nkeep find \"hello\" \"lo\"\nkeep find \"hello\" \"\"\n"
                              "keep substring \"hello\" 1 3\nkeep substring \"hello\" 1 (0 - 1)\n"
                              "keep substring \"hello\" 3 99\nkeep pow 2 to 10\nkeep sqrt 2.25\n"
                              "string $s = \"abc\"\nkeep length $s + 1\nkeep twice twice 3\n"),
            QSCRIPT_FINISHED)
      << rig.Messages();
  EXPECT_EQ(rig.Kept(), "0, 3, -1, 'el', 'ello', 'lo', 1024, 1.5, 4, 12");
}

TEST(QScriptCompiler, SharedVariablesGetTheSameIdInEveryScript) {
  CompileRig a, b;
  ASSERT_TRUE(a.Compile("shared float $speed = 3.5\n")) << a.Messages();
  ASSERT_TRUE(b.Compile("int $other\nshared float $speed\n")) << b.Messages();
  const std::string line = "addvar float 1681449690 2\n";
  EXPECT_NE(a.Listing().find(line), std::string::npos) << a.Listing();
  EXPECT_NE(b.Listing().find(line), std::string::npos) << b.Listing();
}

// --- Type probes ------------------------------------------------------------------

TEST(QScriptCompiler, TypeProbesRunInMemoryOncePerOperatorAndTypes) {
  testkit::TempDir dir(true);
  std::string source = "int $a = 1\nfloat $f = 2.5\n";
  for (int i = 0; i < 200; i++) source += "$a = $a + " + std::to_string(i) + " * 2\n$f = $f + $a\n";
  CompileRig rig;
  ASSERT_TRUE(rig.Compile(source)) << rig.Messages();
  // "=" int int, "+" int int, "*" int int, "=" float float, "+" float int.
  EXPECT_EQ(rig.compiler.GetScript()->Probe().ProbeCount(), 5);
  // No probe file in the working folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(QScriptCompiler, TypeProbeAnswers) {
  CompileRig rig;
  QScriptTypeProbe& probe = rig.compiler.GetScript()->Probe();
  EXPECT_EQ(probe.TypeByName("int"), QSCRIPT_TYPE_INT);
  EXPECT_EQ(probe.TypeByName("void"), QSCRIPT_TYPE_VOID);
  EXPECT_EQ(probe.TypeByName("Int"), QSCRIPT_TYPE_NONE);
  EXPECT_EQ(probe.TypeName(QSCRIPT_TYPE_STRING), "string");
  EXPECT_EQ(probe.TypeName(77), "");
  EXPECT_TRUE(probe.IsShareable(QSCRIPT_TYPE_FLOAT));
  EXPECT_FALSE(probe.IsShareable(QSCRIPT_TYPE_FILE));
  EXPECT_FALSE(probe.IsShareable(77));
  EXPECT_TRUE(probe.CanConvert(QSCRIPT_TYPE_FLOAT, QSCRIPT_TYPE_INT));
  EXPECT_TRUE(probe.CanConvert(QSCRIPT_TYPE_STRING, QSCRIPT_TYPE_FLOAT));
  EXPECT_FALSE(probe.CanConvert(QSCRIPT_TYPE_INT, QSCRIPT_TYPE_FILE));
  EXPECT_FALSE(probe.CanConvert(QSCRIPT_TYPE_INT, QSCRIPT_TYPE_NONE));
  QScriptCompBlocks::Operator add(QScriptCompBlocks::OP_ADD);
  add.left.reset(new QScriptCompBlocks::Constant(QSCRIPT_TYPE_FLOAT, "1"));
  add.right.reset(new QScriptCompBlocks::Constant(QSCRIPT_TYPE_INT, "1"));
  EXPECT_EQ(probe.ResultType(&add), QSCRIPT_TYPE_FLOAT);
  QScriptCompBlocks::Operator less(QScriptCompBlocks::OP_LESS);
  less.left.reset(new QScriptCompBlocks::Constant(QSCRIPT_TYPE_FLOAT, "1"));
  less.right.reset(new QScriptCompBlocks::Constant(QSCRIPT_TYPE_FLOAT, "2"));
  EXPECT_EQ(probe.ResultType(&less), QSCRIPT_TYPE_INT);
  // "=" needs a variable on its left.
  QScriptCompBlocks::Operator assign(QScriptCompBlocks::OP_ASSIGN);
  assign.left.reset(new QScriptCompBlocks::Constant(QSCRIPT_TYPE_INT, "1"));
  assign.right.reset(new QScriptCompBlocks::Constant(QSCRIPT_TYPE_INT, "1"));
  EXPECT_EQ(probe.ResultType(&assign), QSCRIPT_TYPE_NONE);
  QScriptCompBlocks::Constant text(QSCRIPT_TYPE_STRING, "x");
  EXPECT_TRUE(probe.CanAssign(&text, QSCRIPT_TYPE_STRING));
  EXPECT_FALSE(probe.CanAssign(&text, QSCRIPT_TYPE_FILE));
}

}  // namespace

namespace {

// --- Calls built for the compiler and the debug listing ---------------------------

TEST(QScriptCompiler, BuildCallTakesTheArgumentsItUses) {
  using namespace QScriptCompBlocks;
  CompileRig rig;
  FunctionCall call(QSCRIPT_TYPE_FLOAT, 1, "sqrt.$");
  std::vector<BaseBlock*> params{new Constant(QSCRIPT_TYPE_FLOAT, "2")};
  ASSERT_TRUE(rig.functions.BuildCall(QSCRIPT_BUILTIN_SQRT, &call, params));
  EXPECT_EQ(params[0], nullptr);
  ASSERT_EQ(call.list.size(), 2u);
  EXPECT_EQ(call.list[0]->kind, CONSTANT);
  ASSERT_EQ(call.list[1]->kind, EXTERNAL_FUNC);
  EXPECT_EQ(static_cast<ExternalFunc*>(call.list[1].get())->id, QSCRIPT_BUILTIN_SQRT);
  EXPECT_FALSE(rig.functions.BuildCall(12345, &call, params));
  // open's file must be a variable: a refused call leaves its arguments to
  // the caller.
  FunctionCall open(QSCRIPT_TYPE_VOID, 0, "open.$.at.$");
  std::vector<BaseBlock*> args{new Constant(QSCRIPT_TYPE_INT, "1"), new Constant(QSCRIPT_TYPE_STRING, "x")};
  EXPECT_FALSE(rig.functions.BuildCall(QSCRIPT_BUILTIN_OPEN, &open, args));
  EXPECT_TRUE(open.list.empty());
  for (BaseBlock* a : args) {
    EXPECT_NE(a, nullptr);
    delete a;
  }
}

TEST(QScriptCompiler, TheTreeListing) {
  CompileRig rig;
  ASSERT_TRUE(rig.Compile("float $v[2]\nif $v.x > 1 { $v = 2 }\nfunc int f(int $a) { return $a }\n"))
      << rig.Messages();
  ReportCapture reports;
  rig.compiler.GetScript()->PrintTree();
  std::string all;
  for (const std::string& line : reports.Debug()) all += line;
  for (const char* part : {"---- TREEPRINT START ----", "---- SCOPESTART ----", "variable definition",
                           "arr: 2", "name: $v", "operator", "type: >", "operator---- L", "vcall swizzle 0",
                           "pushmemwrite", "pushmemaddres", "go to start", "var lock", "var unlock",
                           "variable remove", "copy top, 2 instances", "to top 1", "---- TREEPRINT END ----"})
    EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;
}

}  // namespace

namespace {

// --- The compiled bytes --------------------------------------------------------

// FNV-1a of the compiled bytes.
uint64_t Fnv(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// A program as the compile benchmark writes it: float variables, a helper
// function and a loop over assignments of mixed arithmetic, calls and
// conditions.
std::string MixedProgram(int statements) {
  uint32_t seed = 12345;
  auto pick = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return std::to_string((seed >> 16) % static_cast<uint32_t>(n));
  };
  std::string s;
  for (int v = 0; v < 20; v++) s += "float $x" + std::to_string(v) + " = " + std::to_string(v + 1) + ".0\n";
  s += "func float mix(float $a, float $b) { return $a * 0.25 + $b * 0.25 }\n";
  s += "int $i = 0\nwhile $i < 10 do $i++ {\n";
  for (int n = 0; n < statements; n++) {
    const std::string k = pick(20), a = pick(20), b = pick(20), c = pick(20);
    if (n % 5 == 4)
      s += "  $x" + k + " = (mix($x" + a + ", $x" + b + ") - $x" + c + " / 8) + 2.5\n";
    else
      s += "  $x" + k + " = ($x" + a + " * 0.5 - ($x" + b + " * 0.25 - $x" + c + " / 8)) + 1.5\n";
    if (n % 10 == 9) s += "  if $x" + k + " > $x" + a + " { $x" + k + " = $x" + k + " - 1.0 }\n";
  }
  return s + "}\nkeep $x0 + $x7 + $x13\n";
}

// What the compiler writes for a source stays byte for byte what it wrote
// when these sums were taken: compiled files are kept and shared, and a
// change of the compiler's speed must not change them. The fuzz seeds that
// compile without the engine's functions, and sources with every kind of
// expression.
TEST(QScriptCompiler, CompiledBytesStayTheSame) {
  struct Row {
    std::string name;  // a file under the source folder, or the name of the source given
    std::string source;
    size_t size;
    uint64_t fnv;
  };
  std::vector<Row> rows = {
      {"fuzz/corpus/qscriptcompiler/arithmetic.vsx", "", 548, 0x268f1988f5ace206ull},
      {"fuzz/corpus/qscriptcompiler/array_bounds.vsx", "", 1582, 0x8a700e3fcbd832afull},
      {"fuzz/corpus/qscriptcompiler/arrays.vsx", "", 2044, 0x3e691d90398f49e0ull},
      {"fuzz/corpus/qscriptcompiler/builtins.vsx", "", 521, 0x30d599ba20056cacull},
      {"fuzz/corpus/qscriptcompiler/control.vsx", "", 613, 0xc8ddc8177609db25ull},
      {"fuzz/corpus/qscriptcompiler/functions.vsx", "", 1123, 0xf185bfe5683ca68eull},
      {"fuzz/corpus/qscriptcompiler/main.vsx", "", 461, 0xa5bb0b041c9a62a3ull},
      {"fuzz/corpus/qscriptcompiler/shared.vsx", "", 185, 0xa03d258badbb757eull},
      {"mixed.vsx", MixedProgram(300), 41713, 0x7b61f592da1f8d3aull},
      {"signs_and_steps.vsx",
       "int $a = -3\nint $b = --$a\n$a++\n$b--\n$a += 2 * -$b\n$b -= 1\nfloat $f = -1.5\n$f *= 2 - $f\n"
       "$f /= 4\nint $c = !$a\nint $d = $a + ++$b\nkeep $a\nkeep $b\nkeep $c\nkeep $d\nkeep $f\n",
       829, 0xfbb0b6971b1712e9ull},
      {"logic_and_text.vsx",
       "int $a = 3\nint $b = 4\nif $a < $b and $b > 2 or $a == 3 { keep 1 } else if $a != $b { keep 2 }\n"
       "string $s = \"x\" + 1 + \"y\"\n$s = ($s + \" \") + 2.5\nkeep $s\nkeep $a <= $b\nkeep $a >= $b\n"
       "keep 7 % 3 - 10 - 2 + 3\nkeep twice $a + 1\n",
       714, 0xd098e2bcbee1366ull},
      {"arrays_and_swizzles.vsx",
       "float $v[3] = float[3]{1, 2, 3}\nfloat $m[4]\n$m.xy = $v.zx\n$m[1 + 1] = $v[0] * 2\n"
       "int $i[2] = int[2]{1969, 0x5c2fd1e664becb62ull}\n$v[$i[0]] += $m.y\nkeep2 $v.xy\nkeep2 $m.xz + 1\n"
       "func float[2] half(float $p[2]) { return $p * 0.5 }\nkeep2 half($v.yz)\n",
       0, 0},
      {"scopes_and_functions.vsx",
       "shared int $count\nfunc int add(int $a, int $b) { int $t = $a + $b\n return $t }\n"
       "func void note(string $s) { keep $s }\n{ int $local = add(1, 2)\n note(\"in\")\n keep $local }\n"
       "int $n = 0\nwhile $n < 3 do $n++ { if $n == 1 { interrupt } $count = $count + add($n, 1) }\n",
       953, 0x93145071b2778dfdull},
  };
  for (Row& row : rows) {
    std::string source = row.source;
    std::string name = row.name;
    if (source.empty()) {
      name = std::string(VT_SOURCE_DIR) + "/" + row.name;
      source = testkit::ReadFile(name);
      ASSERT_FALSE(source.empty()) << name;
    }
    CompileRig rig;
    const bool ok = rig.Compile(source, name.c_str());
    const size_t size = ok ? rig.code.size() : 0;
    const uint64_t fnv = ok ? Fnv(rig.code) : 0;
    EXPECT_TRUE(size == row.size && fnv == row.fnv)
        << "{\"" << row.name << "\", " << size << ", 0x" << std::hex << fnv << "ull}" << std::dec << "\n"
        << rig.Messages();
  }
}

}  // namespace
