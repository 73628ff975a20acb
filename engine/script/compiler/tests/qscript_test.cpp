/*
 * Compiles small scripts, from memory or from temporary files, and checks what they do when run or
 * which messages refuse them. Most tests are tables: each row gets a fresh CompileRig, and either
 * ExpectRefused looks for a message or CompileAndRun executes the code and Kept tells which values
 * the script handed to "keep", in order. The rig holds the compiler, the code bytes, the virtual
 * machine and the kept values, so a test that needs a line table or a step limit compiles first,
 * then loads rig.code, sets these and runs. Tests of such stopped runs create their ReportCapture
 * before the load, so that the reports of the run can be counted.
 */
#include <engine/script/qscriptstack.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "qscript.h"
#include "support/compilerig.h"

namespace {

// The compile fails, and its messages hold the text.
void ExpectRefused(const std::string& source, const std::string& message) {
  // A new rig for each source keeps the messages of one row out of the next.
  CompileRig rig;
  EXPECT_FALSE(rig.Compile(source)) << source << "\n" << rig.Listing();
  EXPECT_NE(rig.Messages().find(message), std::string::npos)
      << source << "\nwanted: " << message << "\ngot: " << rig.Messages();
}

// --- Statements -------------------------------------------------------------------

TEST(QScript, StatementsEndAtTheLineOrASemicolon) {
  CompileRig a, b;
  ASSERT_TRUE(a.Compile("int $a = 3")) << a.Messages();
  ASSERT_TRUE(b.Compile("int $a = 3;")) << b.Messages();
  // Comparing the listings proves more than that both compile: the semicolon must leave no trace
  // in the code.
  EXPECT_EQ(a.Listing(), b.Listing());
  ExpectRefused("int $a\nint $b\n$a = 1 $b = 2", "ERROR : Invalid operation. line 3");
  CompileRig c;
  EXPECT_EQ(c.CompileAndRun("int $a\nint $b\n$a = 1\n$b = 2\nkeep $a + $b"), QSCRIPT_FINISHED)
      << c.Messages();
  EXPECT_EQ(c.Kept(), "3");
  // An expression never continues on the next line.
  ExpectRefused("int $a = 1 +\n2", "Invalid operation.");
}

TEST(QScript, DeclarationsAndTheirMessages) {
  struct Row {
    const char* source;
    const char* message;
  };
  // The sizes 101 and 1 lie just outside the allowed range of 2 to 100. The twenty-digit size does
  // not fit an int, yet it must end in the same size message and not wrap round to a small number
  // that would be accepted.
  const Row rows[] = {
      {"float $w[101]", "Arrays are limited to a size of 100."},
      {"float $w[1]", "Arrays must be bigger than 1."},
      {"int $n = 3\nfloat $w[$n]", "Expected constant integer value for array '[i]'."},
      {"float $w[2.5]", "Expected constant integer value for array '[i]'."},
      {"float $w[99999999999999999999]", "Arrays are limited to a size of 100."},
      {"int $a\nint $a", "'$a' already exists as keyword, variable or function."},
      {"int while", "'while' already exists as keyword, variable or function."},
      {"int a", "Variable 'a' must start with '$' sign."},
      {"{ shared int $s; }", "Shared variable '$s' can not be scoped."},
      {"shared file $f", "'file' type can not be shared."},
      {"shared $x", "'$x' type can not be shared."},
      {"shared int $a[2]\nshared int $b", "Index-hash of $b already exists. Change variable name."},
      {"and", "Invalid operation 'and'."},
      {"true", "Invalid operation 'true'."},
      {"void $v", "Invalid operation 'void'."},
  };
  for (const Row& row : rows) ExpectRefused(row.source, row.message);
  CompileRig rig;
  // The accepted side of the same limits: 100 elements with 99 as the last index, and 2 elements
  // as the smallest array. A shared array is allowed too, as long as no other shared name collides
  // with its index-hash.
  EXPECT_TRUE(rig.Compile("float $w[100]\nfloat $v[2]\nshared float $s[3]\n$w[99] = 1")) << rig.Messages();
  // Items of the literal's own type need no conversion (files have none).
  EXPECT_TRUE(rig.Compile("file $a\nfile $fs[2] = file[2]{$a, $a}")) << rig.Messages();
}

TEST(QScript, FunctionsAndTheirMessages) {
  struct Row {
    const char* source;
    const char* message;
  };
  // Function names share one space with keywords, variables and other functions, so "if", "$v" and
  // a second f are refused alike. A function may stand neither in another function nor inside
  // braces, and the two cases have different messages. Values returned are counted against the
  // declared size in both directions: one for two, and two for one.
  const Row rows[] = {
      {"func $f() { }", "Function must have a return type."},
      {"func int f() { }\nfunc int f() { }", "Function name already in use."},
      {"int $v\nfunc int $v() { }", "Function name already in use."},
      {"func int if() { }", "Function name already in use."},
      {"func int f { }", "Missing '('."},
      {"func int f(int $a int $b) { }", "Expected ',' or ')'."},
      {"func int f(int $a) keep 1", "Missing '{'."},
      {"func int f(thing $a) { }", "'thing' is not a type."},
      {"func int f(int a) { }", "Variable 'a' must start with '$' sign."},
      {"func int f() { func int g() { } }", "Function 'g' is inside another function."},
      {"{ func int g() { } }", "Function 'g' must be defined outside braces."},
      {"if 1 { func int g() { } }", "Function 'g' must be defined outside braces."},
      {"return 1", "Can only return inside a function."},
      {"func int f() { return }", "Expected valid operation."},
      {"func int f() { return \"a\" }", "Can't convert types."},
      {"func float[2] f() { return 1.0 }", "Return gives 1 values, the function returns 2."},
      {"func int f() { return float[2]{1, 2} }", "Return gives 2 values, the function returns 1."},
      {"func void Main() { Main() }", "'Main' is called by the script itself."},
      {"int $g\nfunc void Main() { }", "Global variable '$g' is never created"},
      {"func int f() {", "FATAL : Not all scopes are closed (missing '}'). line 1 in test.vsx"},
  };
  for (const Row& row : rows) ExpectRefused(row.source, row.message);
}

TEST(QScript, CallsOfScriptFunctionsAndTheirMessages) {
  // One plain int and one array of two elements, so that the rows can get the type, the number and
  // the array size of the arguments wrong separately.
  const std::string f = "func int f(int $a, float $v[2]) { return $a }\n";
  struct Row {
    std::string source;
    const char* message;
  };
  const Row rows[] = {
      {f + "f 1", "Expected '('"},
      {f + "f()", "Expected variable, constant or operation"},
      {f + "f(1; float[2]{1, 2})", "Expected variable or constant"},
      {f + "f(\"x\", float[2]{1, 2})", "Can not convert types."},
      {f + "f(1, 2.0)", "Array size mismatch: 2 vs 1."},
      {f + "f(1, float[2]{1, 2}", "Expected ')'"},
      {f + "f(1, float[2]{1, 2}, 3)", "Expected ')'"},
  };
  for (const Row& row : rows) ExpectRefused(row.source, row.message);
  CompileRig rig;
  // The 7.5 is converted to the int parameter and loses its fraction, so f returns 7. An argument
  // of another type is refused only where no conversion fits, as in the row with the text "x".
  EXPECT_EQ(rig.CompileAndRun(f + "keep f(7.5, float[2]{1, 2})"), QSCRIPT_FINISHED) << rig.Messages();
  EXPECT_EQ(rig.Kept(), "7");
}

TEST(QScript, ConditionsAndTheirMessages) {
  struct Row {
    const char* source;
    const char* message;
  };
  // An else needs an if directly before it. It is refused at the start of a script, after another
  // statement and after an else that already closed the chain.
  const Row rows[] = {
      {"if { }", "Invalid 'if' condition."},
      {"if 1\nkeep 1", "Expected '{' after if."},
      {"while { }", "Invalid condition."},
      {"while 1 do { }", "Invalid condition."},
      {"while 1 ; { }", "Expected '{' after while."},
      {"else { }", "Failed to create else."},
      {"if 1 { } else { } else { }", "Failed to create else."},
      {"keep 1\nelse { }", "Failed to create else."},
      {"if 1 { } else keep 1", "Expected '{' after else."},
      {"if 1 { } else if 2 ; { }", "Expected '{' after if."},
  };
  for (const Row& row : rows) ExpectRefused(row.source, row.message);
}

// A condition is one value: two arrays compared in an "if" are refused
// where they stand (compared element by element they would leave a value
// per element, and the jump would take one of them for its target), as is a
// text or nothing; their elements compared one by one decide.
TEST(QScript, AConditionIsOneValue) {
  const std::string arrays = "float $a[2] = float[2]{1, 2}\nfloat $b[2] = float[2]{1, 3}\n";
  struct Row {
    std::string source;
    std::string message;  // the whole first line
  };
  // The explanation depends on how the values come about. Comparisons and "!" on arrays give the
  // advice to compare elements, an array, swizzle or function result on its own gives the advice
  // to test one element, and a text or a void call has its own sentence.
  const Row rows[] = {
      {arrays + "if $a == $b { keep 1 }",
       "ERROR : Invalid 'if' condition. It gives 2 values (arrays compare element by element) and a "
       "condition "
       "is one value: compare elements, as ($a.x == $b.x) and ($a.y == $b.y). line 3 in test.vsx"},
      {arrays + "if 1 { } else if $a != $b { keep 1 }",
       "ERROR : Invalid 'if' condition. It gives 2 values (arrays compare element by element) and a "
       "condition "
       "is one value: compare elements, as ($a.x == $b.x) and ($a.y == $b.y). line 3 in test.vsx"},
      {arrays + "while ($a == $b) and 1 { }",
       "ERROR : Invalid condition. It gives 2 values (arrays compare element by element) and a condition is "
       "one value: compare elements, as ($a.x == $b.x) and ($a.y == $b.y). line 3 in test.vsx"},
      {arrays + "\nif !$a { }",
       "ERROR : Invalid 'if' condition. It gives 2 values (arrays compare element by element) and a "
       "condition "
       "is one value: compare elements, as ($a.x == $b.x) and ($a.y == $b.y). line 4 in test.vsx"},
      {"string $s = \"x\"\nif $s { }",
       "ERROR : Invalid 'if' condition. A text has no truth value: compare it, as $s != \"\". line 2 in "
       "test.vsx"},
      {"func void v() { }\nwhile v() { }",
       "ERROR : Invalid condition. It gives no value. line 2 in test.vsx"},
      // An array on its own, or a function's array result, is its elements.
      {arrays + "if $a { keep 1 }",
       "ERROR : Invalid 'if' condition. It gives 2 values (an array) and a condition is one value: test one "
       "element, as $a.x != 0. line 3 in test.vsx"},
      {"func float[3] g() { return float[3]{1, 2, 3} }\nint $i\nwhile g() do $i++ { }",
       "ERROR : Invalid condition. It gives 3 values (an array) and a condition is one value: test one "
       "element, as $a.x != 0. line 3 in test.vsx"},
      {arrays + "if 0 { } else if $a.xy { }",
       "ERROR : Invalid 'if' condition. It gives 2 values (an array) and a condition is one value: test one "
       "element, as $a.x != 0. line 3 in test.vsx"},
  };
  testkit::TempDir dir;
  for (const Row& row : rows) {
    CompileRig rig;
    EXPECT_FALSE(rig.Compile(row.source)) << row.source << "\n" << rig.Listing();
    const std::string messages = rig.Messages();
    // Compares the first line in full, so a changed word in the explanation or a different place
    // fails here. Further lines after it are not looked at.
    EXPECT_EQ(messages.substr(0, messages.find('\n')), row.message) << row.source;
    // No code comes of it, in memory or on disk.
    EXPECT_TRUE(rig.code.empty()) << row.source << "\n" << rig.Listing();
    // The same source once more through a file, because compiling to disk is a separate entry that
    // has to stop before it writes. The directory is shared by the rows: a c.vcx written for one
    // would still be there and make the later rows fail as well.
    ASSERT_TRUE(testkit::WriteFile(dir.file("c.vsx"), row.source));
    EXPECT_FALSE(rig.compiler.Compile(dir.file("c.vsx").c_str(), dir.file("c.vcx").c_str())) << row.source;
    EXPECT_FALSE(std::filesystem::exists(dir.file("c.vcx"))) << row.source;
  }
  CompileRig rig;
  // x is equal but y is not, so the first if takes its else and keeps 2, and the second finds both
  // parts true and keeps 3. The loop raises $a.x from 1 to 3 and leaves it there, and the
  // comparison of the text keeps 4.
  EXPECT_EQ(rig.CompileAndRun(arrays +
                              "if ($a.x == $b.x) and ($a.y == $b.y) { keep 1 } else { keep 2 }\n"
                              "if ($a.x == $b.x) and ($a[1] != $b[1]) { keep 3 }\nwhile $a.x < 3 { $a.x++ }\n"
                              "keep $a.x\nstring $s = \"\"\nif $s == \"\" { keep 4 }\n"),
            QSCRIPT_FINISHED)
      << rig.Messages();
  EXPECT_EQ(rig.Kept(), "2, 3, 3, 4");
}

TEST(QScript, AReturnInAVoidFunctionGoesOnAfterIt) {
  CompileRig rig;
  // The return is followed by a statement in the body that must not run, and control comes back to
  // the line after the call: 1 and 3 are kept, 2 is not.
  ASSERT_EQ(rig.CompileAndRun("func void f() { keep 1\nreturn;\nkeep 2 }\nf()\nkeep 3"), QSCRIPT_FINISHED)
      << rig.Messages();
  EXPECT_EQ(rig.Kept(), "1, 3");
}

TEST(QScript, AStrayClosingBraceIsSkipped) {
  CompileRig rig;
  ASSERT_EQ(rig.CompileAndRun("}\nkeep 1\n}"), QSCRIPT_FINISHED) << rig.Messages();
  EXPECT_EQ(rig.Kept(), "1");
}

// --- Imports ----------------------------------------------------------------------

TEST(QScript, ImportsContinueWithAnotherSourceAndComeBack) {
  testkit::TempDir dir;
  ASSERT_TRUE(
      testkit::WriteFile(dir.file("lib/maths.vsx"), "func int twiceOf(int $x) { return $x * 2 }\nkeep 1\n"));
  ASSERT_TRUE(testkit::WriteFile(dir.file("common.vsx"), "int $shared = 5\n"));
  // The first import is followed by a semicolon and another statement on its line, which must
  // still be read after the imported file has ended. The second path goes through "lib/.." and has
  // to find common.vsx beside main.vsx.
  ASSERT_TRUE(testkit::WriteFile(dir.file("main.vsx"),
                                 "keep 0\nimport \"lib/maths.vsx\"; keep 2\nimport \"lib/../common.vsx\"\n"
                                 "keep twiceOf($shared)\n"));
  CompileRig rig;
  ASSERT_TRUE(rig.compiler.Compile(dir.file("main.vsx").c_str(), dir.file("main.vcx").c_str()))
      << rig.Messages();
  // This compile writes its result to disk, so the bytes are read back into rig.code before the
  // run.
  rig.code = testkit::ReadFileBytes(dir.file("main.vcx"));
  EXPECT_EQ(rig.Run(), QSCRIPT_FINISHED);
  // The order shows that an imported file's statements run at the place of the import: 1 comes
  // from maths.vsx between the 0 and the 2 of main.vsx. The 10 is $shared = 5 from one import
  // passed to twiceOf from the other.
  EXPECT_EQ(rig.Kept(), "0, 1, 2, 10");
}

TEST(QScript, ImportMessages) {
  testkit::TempDir dir;
  ASSERT_TRUE(testkit::WriteFile(dir.file("self.vsx"), "import \"self.vsx\"\n"));
  ASSERT_TRUE(testkit::WriteFile(dir.file("bad.vsx"), "int $a = \n"));
  struct Row {
    std::string source;
    std::string messages;
  };
  // The same path is overwritten with each row's source, so relative imports are looked up in the
  // temporary directory beside self.vsx and bad.vsx.
  const std::string main = dir.file("main.vsx");
  const Row rows[] = {
      {"import 5", "ERROR : Expected filename for 'import' line 1 in " + main + "\n"},
      {"import \"a\" + \"b\"", "ERROR : Expected filename for 'import' line 1 in " + main + "\n"},
      {"\nimport \"none.vsx\"",
       "ERROR : File '" + dir.file("none.vsx") + "' does not exist for import. line 2 in " + main + "\n"},
      {"import \"self.vsx\"", "FATAL : Import loop detected. line 1 in " + dir.file("self.vsx") + "\n"},
      // A failure in the imported file names that file.
      {"import \"bad.vsx\"", "ERROR : Invalid operation. line 1 in " + dir.file("bad.vsx") + "\n"},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(testkit::WriteFile(main, row.source));
    CompileRig rig;
    EXPECT_FALSE(rig.compiler.Compile(main.c_str(), dir.file("main.vcx").c_str())) << row.source;
    EXPECT_EQ(rig.Messages(), row.messages) << row.source;
  }
}

TEST(QScript, TheImportChainStopsAtFiveHundred) {
  testkit::TempDir dir;
  // f0 imports f1, ... each a different file.
  for (int i = 0; i <= 502; i++)
    ASSERT_TRUE(testkit::WriteFile(dir.file("f" + std::to_string(i) + ".vsx"),
                                   "import \"f" + std::to_string(i + 1) + ".vsx\"\n"));
  ASSERT_TRUE(testkit::WriteFile(dir.file("f503.vsx"), "keep 1\n"));
  CompileRig rig;
  EXPECT_FALSE(rig.compiler.Compile(dir.file("f0.vsx").c_str(), dir.file("out.vcx").c_str()));
  // The import of f1 in f0 is the first, and that of f500 in f499 is the five hundredth. The one
  // inside f500 would be number 501, so the message names that file.
  EXPECT_EQ(rig.Messages(), "FATAL : Import loop detected. line 1 in " + dir.file("f500.vsx") + "\n");
  // Five hundred nested imports are fine.
  ASSERT_TRUE(testkit::WriteFile(dir.file("f500.vsx"), "keep 500\n"));
  // f500 now imports nothing, which leaves exactly 500 nested imports. The compiler is the one
  // that has just failed, so this also shows that a failed chain does not count towards the next
  // compile.
  EXPECT_TRUE(rig.compiler.Compile(dir.file("f0.vsx").c_str(), dir.file("out.vcx").c_str()))
      << rig.Messages();
}

// --- Expressions ------------------------------------------------------------------

TEST(QScript_Expressions, GroupingSignsIncrementsAndCompoundAssignments) {
  // kept is what Kept returns: the values in the order they were kept, separated by ", ", with
  // texts in single quotes. The two elements of a keep2 are separated by a blank only.
  struct Row {
    const char* source;
    const char* kept;
  };
  // The grouping rules in numbers: 10 - (2 + 3) is 5, 8 / (4 / 2) is 4, 2 * (3 % 2) is 2 and 16 /
  // (2 * 4) is 2. "!$a + 1" with $a = 0 is 0 == (0 + 1), so 0. "$i++" gives the value after the
  // step, so $j becomes 2 from an $i of 1. "$a *= $b + 1" is written out as 2 * 3 + 1 = 7, and "$a
  // -= -$a" as 5 - -5 = 10.
  const Row rows[] = {
      // Equal operators group to the right; "+" binds before "-", "*"
      // before "/", "%" before "*".
      {"keep 10 - 2 + 3", "5"},
      {"keep 8 / 4 / 2", "4"},
      {"keep 2 * 3 % 2", "2"},
      {"keep 16 / 2 * 4", "2"},
      {"keep (10 - 2) + 3", "11"},
      {"keep 1 + 2 * 3", "7"},
      // Comparisons bind before each other too: 1 < (2 == 1).
      {"keep 1 < 2 == 1", "0"},
      // "or" before "and"; "!" is 0 == the rest.
      {"int $a = 0\nint $b = 1\nint $c = 0\nkeep $a or $b and $c", "0"},
      {"int $a = 0\nint $b = 1\nint $c = 1\nkeep $a or $b and $c", "1"},
      {"int $a = 0\nkeep !$a + 1", "0"},
      {"int $a = 0\nkeep !$a", "1"},
      {"keep true + true\nkeep false", "2, 0"},
      // Signs.
      {"float $x = 2.5\nkeep -$x * 2", "-5"},
      {"float $y = -2.5\nkeep $y", "-2.5"},
      {"keep 3 - -2", "5"},
      {"keep -(1 + 2)", "-3"},
      {"keep 2 * -3 + 1", "-5"},
      // Increments: after the variable as before it.
      {"int $i = 5\n$i++\nkeep $i\n++$i\nkeep $i\n$i--\nkeep $i\n--$i\nkeep $i", "6, 7, 6, 5"},
      {"int $i = 5\nint $j = --$i\nkeep $j\nkeep (--$i) * 10", "4, 30"},
      {"float $f = 0.5\n$f++\nkeep $f", "1.5"},
      {"int $i = 1\nint $j = $i++\nkeep $j", "2"},
      {"int $a = 10\nint $b = 1\nkeep $a + ++$b\nkeep $b", "12, 2"},
      // Compound assignments: the rest is not bracketed.
      {"int $a = 0\n$a += 2\nkeep $a", "2"},
      {"int $a = 2\nint $b = 3\n$a *= $b + 1\nkeep $a", "7"},
      {"int $a = 10\n$a -= 3\n$a /= 7\nkeep $a\n$a %= 1\nkeep $a", "1, 0"},
      // A sign right after the operator and its =.
      {"int $a = 3\n$a *= -2\nkeep $a", "-6"},
      {"int $a = 5\n$a -= -$a\nkeep $a", "10"},
      {"float $f = 1.5\n$f += -0.25\nkeep $f", "1.25"},
      // Assignments are expressions.
      {"int $a\nint $b\n$a = $b = 4\nkeep $a + $b", "8"},
      // Numbers: ints are 32-bit and wrap; a float divides as a float.
      {"keep 7 / 2\nkeep 7.0 / 2\nkeep 2147483647 + 1", "3, 3.5, -2147483648"},
      {"string $s = \"a\" + 1 + \"b\"\nkeep $s", "'a1b'"},
  };
  for (const Row& row : rows) {
    CompileRig rig;
    ASSERT_EQ(rig.CompileAndRun(row.source), QSCRIPT_FINISHED) << row.source << "\n" << rig.Messages();
    EXPECT_EQ(rig.Kept(), row.kept) << row.source;
    // An expression whose value nobody takes, such as "$i++" on its own line, still puts a value
    // on the operand stack. A statement that left one behind would give the right result here but
    // fill the stack in a loop.
    EXPECT_EQ(rig.vm.GetStack()->Count(), 0) << row.source;
  }
}

TEST(QScript_Expressions, ArraysSwizzlesAndArrayLiterals) {
  struct Row {
    const char* source;
    const char* kept;
  };
  // Swizzles may skip and reorder elements: .xz takes 0 and 2, .zy takes 2 and 1, and .ga takes 1
  // and 3. For the 16 elements of a matrix, m12 means row 1, column 2, so 1 * 4 + 2 = 6, the
  // element just set. A single value assigned to an array goes to each element, which is why $v.z
  // is 2. In the compound rows the index is 2 for "twice 1", so 3 + 5 = 8, and 1 for one(), so 2 *
  // 10 = 20.
  const Row rows[] = {
      {"float $v[3] = float[3]{1, 2, 3}\nkeep $v.x\nkeep2 $v.xz\nkeep $v[1]\nkeep2 $v.zy", "1, 1 3, 2, 3 2"},
      {"float $m[16]\n$m[6] = 7.5\nkeep $m.m12\nkeep $m[1 + 5]", "7.5, 7.5"},
      {"float $c[4] = float[4]{0.25, 0.5, 0.75, 1}\nkeep2 $c.ga\nkeep $c.b", "0.5 1, 0.75"},
      {"float $v[3] = 2\nkeep $v.z", "2"},
      {"int $i[2] = int[2]{4, 5}\nint $k = 1\nkeep $i[$k]\n$i[$k] = 9\nkeep $i.y", "5, 9"},
      // An index of another type is converted to int.
      {"int $i[2] = int[2]{4, 5}\nkeep $i[1.0]\nkeep $i[\"1\"]", "5, 5"},
      // Items of another type are converted; arrays add up in a literal.
      {"float $v[3] = float[3]{1, \"2.5\", 3}\nkeep $v.y", "2.5"},
      {"float $a[2] = float[2]{1, 2}\nfloat $v[3] = float[3]{$a, 9}\nkeep $v.z\nkeep2 $v.xy", "9, 1 2"},
      {"float $v[2] = float[2]{1, 2}\nfloat $w[2] = $v * 2\nkeep2 $w\nkeep2 $v + $w", "2 4, 3 6"},
      {"float $v[2] = float[2]{1, 2}\n$v += 1\nkeep2 $v\n$v.x++\nkeep2 $v", "2 3, 3 3"},
      // The index of a copied variable is a call: both copies call it.
      {"int $a[3] = int[3]{1, 2, 3}\n$a[twice 1] += 5\nkeep $a.z", "8"},
      {"func int one() { return 1 }\nint $a[3] = int[3]{1, 2, 3}\n$a[one()] *= 10\nkeep $a.y", "20"},
  };
  for (const Row& row : rows) {
    CompileRig rig;
    ASSERT_EQ(rig.CompileAndRun(row.source), QSCRIPT_FINISHED) << row.source << "\n" << rig.Messages();
    EXPECT_EQ(rig.Kept(), row.kept) << row.source;
    // Array operations push one value per element, so this also checks that as many are removed as
    // were pushed.
    EXPECT_EQ(rig.vm.GetStack()->Count(), 0) << row.source;
  }
}

TEST(QScript_Expressions, ExternalCallsWithConversionsAndChoices) {
  struct Row {
    const char* source;
    const char* kept;
  };
  // An argument reaches as far as it can: "sqrt 16 + 9" is the root of 25, and "pow 2 to 3 + 1" is
  // 2 to the power of 4. The word "to" ends the argument before it, so "pow sqrt 16 to 2" is 4
  // squared. In the substring row the end is exclusive: from 1 to before 3, "hello" gives 'el'.
  const Row rows[] = {
      {"int $i = 4\nkeep sqrt $i", "2"},
      // The argument takes what follows on the line.
      {"keep sqrt 16 + 9", "5"},
      {"keep pow 2 to 3 + 1", "16"},
      {"keep pow sqrt 16 to 2", "16"},
      // Of the functions of one name, the one whose parameters match wins.
      {"keep 1\nkeep 1.5\nkeep \"s\"", "1, 1.5, 's'"},
      {"keep twice \"21\"", "42"},
      {"float $v[2] = float[2]{1, 2}\nkeep2 $v", "1 2"},
      // Adjacent operands are separate arguments.
      {"string $s = \"hello\"\nint $a = 1\nkeep substring $s $a 3", "'el'"},
      {"keep find \"hello\" \"l\" + \"o\"", "3"},
  };
  for (const Row& row : rows) {
    CompileRig rig;
    ASSERT_EQ(rig.CompileAndRun(row.source), QSCRIPT_FINISHED) << row.source << "\n" << rig.Messages();
    EXPECT_EQ(rig.Kept(), row.kept) << row.source;
  }
}

TEST(QScript_Expressions, MessagesOfBadExpressions) {
  struct Row {
    const char* source;
    const char* message;
  };
  // "$w = $v" fails with sizes 2 and 3 in that order, since left and right in the message follow
  // the source. An assignment inside an argument, as in "open $f = $g at", is refused with the
  // function's pattern in the message, although assignments are expressions elsewhere.
  const Row rows[] = {
      {"x = 1",
       "ERROR : 'x' is not a valid constant value. Unknown function: no engine word or script function of "
       "that name (a variable's name begins with '$'). line 1"},
      {"int $a = (1 + 2", "Missing one or more ')'"},
      {"int $a = 1 +", "Invalid operation."},
      {"5 = 3", "Assignments can only be made on l-values."},
      {"string $s = \"a\" - 1",
       "Can't convert types. Can't use '-' with string on its left and int on its right."},
      {"float $v[3] = float[3]{1, 2}",
       "Declared Array size does not match the number of values used (2), for array declaration 'float3'"},
      {"float $v[3] = float[3]{1, 2, 3, 4}",
       "Declared Array size does not match the number of values used (4), for array declaration 'float3'"},
      {"float $v[3] = float[3] 1", "Expected '{' for array declaration 'float3'"},
      {"float $v[3] = float 1", "Array declaration error for 'float0'"},
      {"float $v[3] = float[3]{}", "Operation 0 not valid for array declaration 'float3'"},
      {"file $f\nfloat $v[2] = float[2]{$f, 1}", "Can not convert types file to float."},
      {"float $v[2] = float[2]{1, 2", "Expected '}' for array declaration 'float2'"},
      {"float $v[2]\nkeep $v.q", "Swizzle element 'q' does not exist."},
      {"float $f\nkeep $f.", "Expected swizzle."},
      {"float $v[2]\nkeep $v[]", "Expected operation for swizzle."},
      {"float $v[2]\nkeep $v[1", "Expected '[' for swizzle."},
      {"float $v[3]\nfloat $w[2]\nkeep2 $v + $w", "Array size mismatch, left 3, right 2."},
      {"float $v[3]\nfloat $w[2]\n$w = $v", "Array size mismatch, left 2, right 3."},
      {"file $f\nfloat $v[2]\nkeep $v[$f]", "Can not convert from file to int."},
      {"pow 2", "ERROR : Expected: 'to' for pow $ to $ line 1"},
      {"sqrt", "Expected: parameter for sqrt $"},
      {"file $f\nsqrt $f", "Can not convert from 'file' to 'float'. "},
      {"keep2 1.0", "Array size mismatch, given 1, function needs 2."},
      {"open 5 at \"x\"", "Can not convert from 'int' to 'file'. "},
      {"file $f\nfile $g\nopen $f = $g at \"x\"", "Error during parsing of open.$.at.$"},
      {"file $f\nfile $g\nwrite \"a\" in $f = $g", "Error during parsing of write.$.in.$"},
      {"func void v() { }\nint $a = v()",
       "Can't convert types. Can't use '=' with int on its left and no value on its right."},
      // "++" after a variable is read only at the end of an expression.
      {"int $i\nkeep $i++ * 3", "Invalid operation."},
      // Signs with nothing after them.
      {"sqrt --", "Invalid operation."},
      {"keep 1 -", "Invalid operation."},
  };
  for (const Row& row : rows) ExpectRefused(row.source, row.message);
}

TEST(QScript_Expressions, MessagesOfAbandonedReadingsAreDropped) {
  CompileRig rig;
  // "f" is first tried as a constant, then read as a call: only the call's
  // message remains.
  EXPECT_FALSE(rig.Compile("func int f(int $a) { return 1 }\nf(1, 2)"));
  // The full text is compared here, because ExpectRefused would not notice a leftover message
  // standing beside the right one.
  EXPECT_EQ(rig.Messages(), "ERROR : Expected ')' line 2 in test.vsx\n");
  EXPECT_FALSE(rig.Compile("pow 2"));
  // The rig is the same as above, so this also shows that a compile starts with an empty list: the
  // message of the first source is gone.
  EXPECT_EQ(rig.Messages(), "ERROR : Expected: 'to' for pow $ to $ line 1 in test.vsx\n");
}

// --- Limits of outside input ----------------------------------------------------------

TEST(QScript_Limits, LongNamesAndTextsAreRefused) {
  // With its "$" the name has 301 characters. The message quotes the beginning of it, so the
  // expected text holds just the first few.
  const std::string name = "$" + std::string(300, 'a');
  ExpectRefused("int " + name + " = 1", "ERROR : Name or text longer than 255 characters: '$aaaa");
  ExpectRefused("string $s = \"" + std::string(300, 'x') + "\"", "line 1");
  ExpectRefused("keep 1\n\nkeep " + std::string(400, '9'), "characters: '9999");
  CompileRig rig;
  // Exactly 255 characters are still accepted. The quotes do not count towards them.
  EXPECT_TRUE(rig.Compile("string $s = \"" + std::string(255, 'x') + "\"")) << rig.Messages();
}

TEST(QScript_Limits, DeepNestingIsRefusedNotRecursed) {
  struct Row {
    std::string source;
    const char* message;
  };
  // An index is an expression of its own, so each of these hundred brackets opens another level
  // inside the one before.
  std::string brackets = "float $v[2]\nkeep ";
  for (int i = 0; i < 100; i++) brackets += "$v[";
  brackets += "0";
  for (int i = 0; i < 100; i++) brackets += "]";
  std::string calls = "keep ";
  for (int i = 0; i < 100; i++) calls += "twice ";
  calls += "1";
  std::string functionCalls = "func int f(int $x) { return $x }\nkeep ";
  for (int i = 0; i < 100; i++) functionCalls += "f(";
  functionCalls += "1";
  for (int i = 0; i < 100; i++) functionCalls += ")";
  // There are no brackets here, but equal operators group to the right: 1 + (1 + (1 + ...)). Each
  // of the 240 additions therefore lies one level deeper than the last and runs into the same
  // limit as nested calls.
  std::string sum = "keep 1";
  for (int i = 0; i < 240; i++) sum += " + 1";
  // 2000 operators in a single expression, which must end in the message about length and not in
  // the one about depth.
  std::string wide = "keep 1";
  for (int i = 0; i < 1000; i++) wide += " * 1 + 1";
  // Open braces and open ifs count towards the same limit of 200, so 300 of either are refused.
  // None is closed, but the depth message has to appear all the same.
  std::string scopes;
  for (int i = 0; i < 300; i++) scopes += "{\n";
  std::string ifs;
  for (int i = 0; i < 300; i++) ifs += "if 1 {\n";
  const Row rows[] = {
      {brackets, "Expression nested too deeply."},
      {calls, "Expression nested too deeply."},
      {functionCalls, "Expression nested too deeply."},
      {sum, "Expression nested too deeply."},
      {wide, "Expression too long."},
      {scopes, "Scopes nested too deeply (at most 200)."},
      {ifs, "Scopes nested too deeply (at most 200)."},
  };
  for (const Row& row : rows) ExpectRefused(row.source, row.message);
  // Brackets alone do not nest anything.
  std::string parens = "keep ";
  // 5000 pairs, far more than the hundred levels refused above: plain brackets must use up neither
  // the depth limit nor the compiler's own call stack.
  for (int i = 0; i < 5000; i++) parens += "(";
  parens += "7";
  for (int i = 0; i < 5000; i++) parens += ")";
  CompileRig rig;
  EXPECT_EQ(rig.CompileAndRun(parens), QSCRIPT_FINISHED) << rig.Messages();
  EXPECT_EQ(rig.Kept(), "7");
  // Nesting within the limits compiles.
  std::string some = "keep ";
  // Twenty nested calls are accepted where a hundred are refused. Only the end of the run is
  // checked, not the value kept.
  for (int i = 0; i < 20; i++) some += "twice ";
  EXPECT_EQ(rig.CompileAndRun(some + "1"), QSCRIPT_FINISHED) << rig.Messages();
}

TEST(QScript_Limits, ManyStatementsKeepTheTokenHistoryShort) {
  std::string source = "int $a = 0\n";
  // The limits on length and depth hold for one expression, not for the script: 20,000 short
  // statements must compile. Each adds 1, so a statement lost or read twice on the way would show
  // in the final value.
  for (int i = 0; i < 20000; i++) source += "$a = $a + 1\n";
  source += "keep $a\n";
  CompileRig rig;
  ASSERT_EQ(rig.CompileAndRun(source), QSCRIPT_FINISHED) << rig.Messages();
  EXPECT_EQ(rig.Kept(), "20000");
}

}  // namespace

// --- Where messages point -------------------------------------------------------------

TEST(QScript_Messages, NameTheLineAndFileOfTheStatementAtFault) {
  struct Row {
    const char* source;
    const char* message;
  };
  const Row rows[] = {
      // Found incomplete only at the next line's token: named at its own line.
      {"int $a = 1\nint $b = 2\n\nkeep ($a + $b\nkeep $a",
       "ERROR : Missing one or more ')' line 4 in test.vsx\n"},
      {"int $a = 1\nint $b = $a +\n$a = 2", "line 2 in test.vsx\n"},
      {"int $a\n$a = 1 $a = 2\n", "ERROR : Invalid operation. line 2 in test.vsx\n"},
      // A fault at a token of the statement's own line.
      {"int $a = 1\n\n$a = $speed + 1\n",
       "ERROR : '$speed' is not a valid constant value. Undefined variable: no variable of that name is "
       "declared where it is used. line 3 in test.vsx\n"},
      // A scope left open is named at the statement that opened it.
      {"int $a = 1\nif $a {\n$a = 2\n",
       "FATAL : Not all scopes are closed (missing '}'). line 2 in test.vsx\n"},
      {"func int f() {\nif 1 {\n}\nreturn 1\n",
       "FATAL : Not all scopes are closed (missing '}'). line 1 in test.vsx\n"},
      {"while 1 {\n{\n", "FATAL : Not all scopes are closed (missing '}'). line 2 in test.vsx\n"},
      // A string continued over line ends: the statement goes on over them,
      // and the lines after it are named as the file counts them.
      {"string $s = \"one\\\ntwo\\\nthree\"\nint $a = 1\n$a = $speed + 1\n", " line 5 in test.vsx\n"},
      {"string $s = \"one\\\ntwo\"; int $a = $speed\n", " line 2 in test.vsx\n"},
      {"string $s = \"one\\\ntwo\" +\nint $a = 1\n", "ERROR : Invalid operation. line 1 in test.vsx\n"},
      {"string $s = \"a\\\nb\"\nif 1 {\n",
       "FATAL : Not all scopes are closed (missing '}'). line 3 in test.vsx\n"},
  };
  for (const Row& row : rows) {
    CompileRig rig;
    EXPECT_FALSE(rig.Compile(row.source)) << row.source;
    EXPECT_NE(rig.Messages().find(row.message), std::string::npos)
        << row.source << "\nwanted: " << row.message << "\ngot: " << rig.Messages();
  }
}

TEST(QScript_Messages, AnUnclosedScopeInAnImportNamesTheImportedFile) {
  testkit::TempDir dir;
  ASSERT_TRUE(testkit::WriteFile(dir.file("part.vsx"), "int $x = 1\n\nwhile $x {\n"));
  CompileRig rig;
  const std::string main = dir.file("main.vsx");
  // The main source is given from memory under a path in the temporary directory, and no such file
  // is written. The name alone is enough for "part.vsx" to be found beside it.
  EXPECT_FALSE(rig.Compile("int $y = 2\nimport \"part.vsx\"\n", main.c_str()));
  EXPECT_EQ(rig.Messages(),
            "FATAL : Not all scopes are closed (missing '}'). line 3 in " + dir.file("part.vsx") + "\n");
}

// --- The line table and the step limit ---------------------------------------------------

TEST(QScript_Lines, AStoppedRunNamesTheFileAndLineOnce) {
  CompileRig rig;
  ASSERT_TRUE(rig.Compile("int $a = 0\n$a = $a + 1\n\nwhile 1 { }\nkeep $a\n", "data/t/endless.vsx"))
      << rig.Messages();
  const QScriptLineTable& lines = rig.compiler.GetLineTable();
  ASSERT_FALSE(lines.IsEmpty());
  ASSERT_EQ(lines.files.size(), 1u);
  EXPECT_EQ(lines.files[0], "data/t/endless.vsx");
  // One entry per statement line, in code order.
  std::vector<int> seen;
  for (const QScriptLineTable::Entry& e : lines.entries) seen.push_back(e.line);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 4, 5}));
  ReportCapture reports;
  ASSERT_EQ(rig.vm.LoadMemory("endless.vcx", rig.code.data(), rig.code.size()), QSCRIPT_LOADED);
  // Loaded bytes alone do not tell the machine about source lines, as the test without a table
  // below shows. The compiler's table has to be handed over as well before the run.
  rig.vm.SetLineTable(lines);
  rig.vm.SetStepLimit(5000);
  // The loop has no end of its own, so the run can stop only at the limit of 5000 steps, which is
  // far more than the two statements before the loop need.
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_RUNTIME_ERROR);
  EXPECT_EQ(reports.Count("step limit reached"), 1) << reports.All();
  EXPECT_EQ(reports.Count("In 'data/t/endless.vsx' line 4."), 1) << reports.All();
  // Stopped for good: later runs answer at once and say nothing more.
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_RUNTIME_ERROR);
  // Counted after the second run: one report in total means that the repeated call returned the
  // error without saying it again.
  EXPECT_EQ(reports.Count("Runtime error"), 1) << reports.All();
  // "keep $a" stands after the endless loop, so nothing may have been kept by either run.
  EXPECT_TRUE(rig.kept.empty());
}

TEST(QScript_Lines, LinesAfterAContinuedStringAreTheFilesLines) {
  CompileRig rig;
  ASSERT_TRUE(rig.Compile("string $s = \"one\\\ntwo\"\nint $a = 0\n\nwhile 1 { }\n", "data/t/cont.vsx"))
      << rig.Messages();
  std::vector<int> seen;
  for (const QScriptLineTable::Entry& e : rig.compiler.GetLineTable().entries) seen.push_back(e.line);
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 5}));
  ReportCapture reports;
  ASSERT_EQ(rig.vm.LoadMemory("cont.vcx", rig.code.data(), rig.code.size()), QSCRIPT_LOADED);
  rig.vm.SetLineTable(rig.compiler.GetLineTable());
  rig.vm.SetStepLimit(1000);
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_RUNTIME_ERROR);
  EXPECT_EQ(reports.Count("In 'data/t/cont.vsx' line 5."), 1) << reports.All();
}

TEST(QScript_Lines, WithoutALineTableTheReportNamesTheLoadedFile) {
  CompileRig rig;
  ASSERT_TRUE(rig.Compile("while 1 { }\n")) << rig.Messages();
  ReportCapture reports;
  ASSERT_EQ(rig.vm.LoadMemory("data/x/loop.vcx", rig.code.data(), rig.code.size()), QSCRIPT_LOADED);
  rig.vm.SetStepLimit(100);
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_RUNTIME_ERROR);
  // The full stop directly after the name is part of the expected text: with no table there must
  // be no line number in the report.
  EXPECT_EQ(reports.Count("In 'data/x/loop.vcx'."), 1) << reports.All();
}

TEST(QScript_Lines, FunctionBodiesAndImportsKeepTheirOwnLinesAndFiles) {
  testkit::TempDir dir;
  ASSERT_TRUE(
      testkit::WriteFile(dir.file("lib.vsx"), "func int spin(int $n) {\n  while 1 { }\n  return $n\n}\n"));
  CompileRig rig;
  ASSERT_TRUE(rig.Compile("import \"lib.vsx\"\nint $r\n$r = spin(3)\n", dir.file("main.vsx").c_str()))
      << rig.Messages();
  ReportCapture reports;
  ASSERT_EQ(rig.vm.LoadMemory("main.vcx", rig.code.data(), rig.code.size()), QSCRIPT_LOADED);
  rig.vm.SetLineTable(rig.compiler.GetLineTable());
  rig.vm.SetStepLimit(1000);
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_RUNTIME_ERROR);
  EXPECT_EQ(reports.Count("In '" + dir.file("lib.vsx") + "' line 2."), 1) << reports.All();
}

TEST(QScript_Arrays, AnArrayFilledAndSummedInLoops) {
  CompileRig rig;
  EXPECT_EQ(
      rig.CompileAndRun("int $a[100]\nint $s = 0\nint $r = 0\nint $i = 0\n"
                        "while $r < 20 do $r++ {\n"
                        "  $i = 0\n  while $i < 100 do $i++ { $a[$i] = $i + $r }\n"
                        "  $i = 0\n  while $i < 100 do $i++ { $s = $s + $a[$i] }\n"
                        "}\nkeep $s\nfloat $f[3] = float[3]{0.5, 1.5, 2.5}\n$i = 2\nkeep $f[$i] + $f[0]\n"),
      QSCRIPT_FINISHED)
      << rig.Messages();
  // 20 passes of 4950 + 100 r.
  EXPECT_EQ(rig.Kept(), "118000, 3");
}

// --- The fixed rules the language page documents ----------------------------------------

TEST(QScript_Rules, NumbersAndTextAsTheLanguagePageSaysThem) {
  struct Row {
    const char* expression;
    const char* kept;
  };
  // 16777217 is 2 to the power of 24 plus 1, the first whole number a 32-bit float cannot hold, so
  // even a division of ints by 1 gives 16777216. Dividing by zero gives the left side back, while
  // a remainder by zero is 0. A text equals a number only when it is written as plain digits: a
  // sign in front makes the comparison false. A float joined to a text gets six decimals.
  const Row rows[] = {
      {"7 / 2", "3"},      {"16777217 / 1", "16777216"}, {"5 / 0", "5"},          {"2.5 / 0.0", "2.5"},
      {"7 % 0", "0"},      {"\"12\" == 12", "1"},        {"\"-12\" == -12", "0"}, {"\"+12\" == 12", "0"},
      {"\"\" + 3", "'3'"}, {"\"\" + 2.5", "'2.500000'"},
  };
  for (const Row& row : rows) {
    CompileRig rig;
    // The brackets make the whole expression one operand, so "keep" gets its result as a single
    // argument.
    EXPECT_EQ(rig.CompileAndRun(std::string("keep (") + row.expression + ")\n"), QSCRIPT_FINISHED)
        << row.expression << "\n"
        << rig.Messages();
    EXPECT_EQ(rig.Kept(), row.kept) << row.expression;
  }
}

TEST(QScript_Rules, AStringLongerThanTheCapStopsTheScript) {
  CompileRig rig;
  ReportCapture reports;
  // Doubled 15 times from one character: 32,768 characters, one too many.
  EXPECT_EQ(rig.CompileAndRun("string $s = \"x\"\nint $i = 0\nwhile $i < 15 do $i++ { $s = $s + $s }\n"
                              "keep 1\n"),
            QSCRIPT_RUNTIME_ERROR)
      << rig.Messages();
  EXPECT_TRUE(rig.kept.empty());
  // The report must name the limit itself, 32767, so that the script's writer can see what was
  // exceeded.
  EXPECT_TRUE(reports.Warned("32767")) << reports.All();
  CompileRig fits;
  // One doubling fewer gives 2 to the power of 14, 16,384 characters, which is below the limit, so
  // the same script runs to its end.
  EXPECT_EQ(fits.CompileAndRun("string $s = \"x\"\nint $i = 0\nwhile $i < 14 do $i++ { $s = $s + $s }\n"
                               "keep 1\n"),
            QSCRIPT_FINISHED);
}
