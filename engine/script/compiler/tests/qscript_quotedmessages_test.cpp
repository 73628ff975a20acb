// The compiler's own messages, word for word: each mistake gives a message
// that begins with the language's text for it ("ERROR : " or "FATAL : " and
// the text), and a clearer detail, where there is one, follows it on the
// same line.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "qscriptmessages.h"
#include "support/compilerig.h"

namespace {

// The line of the messages that begins with the text, "" when none does.
std::string LineStartingWith(const std::string& messages, const std::string& text) {
  size_t at = 0;
  while (at < messages.size()) {
    const size_t end = messages.find('\n', at);
    const std::string line = messages.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.rfind(text, 0) == 0) return line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

// After the quoted text: the line's place (" line ...") or, after a blank,
// a detail in the same line.
bool FollowedByPlaceOrDetail(const std::string& line, const std::string& text) {
  const std::string rest = line.substr(text.size());
  return rest.rfind(" line ", 0) == 0 || (rest.size() > 1 && rest[0] == ' ');
}

}  // namespace

TEST(QScript_QuotedMessages, EveryMistakeGivesTheLanguagesOwnTextFirst) {
  const std::string f = "func int f(int $a, float $v[2]) { return $a }\n";
  struct Row {
    std::string source;
    std::string text;  // with its severity
  };
  const Row rows[] = {
      // Operands and names.
      {"x = 1", "ERROR : 'x' is not a valid constant value."},
      {"$zz = 3", "ERROR : '$zz' is not a valid constant value."},
      {"int $a = 1\nspeedo $a", "ERROR : 'speedo' is not a valid constant value."},
      {"int $b = 12 == \"12\"", "ERROR : Can't convert types."},
      {"string $s = \"a\" - 1", "ERROR : Can't convert types."},
      {"float $f = 1.5\nstring $s = \"speed \" + $f + \" km/h\"", "ERROR : Can't convert types."},
      {"func void v() { }\nint $a = v()", "ERROR : Can't convert types."},
      // Statements.
      {"{ shared int $s; }", "ERROR : Shared variable '$s' can not be scoped."},
      {"shared int $a[2]\nshared int $b", "ERROR : Index-hash of $b already exists. Change variable name."},
      {"if { }", "ERROR : Invalid 'if' condition."},
      {"if 1\nkeep 1", "ERROR : Expected '{' after if."},
      {"if 1 { } else if 2 ; { }", "ERROR : Expected '{' after if."},
      {"while { }", "ERROR : Invalid condition."},
      {"while 1 do { }", "ERROR : Invalid condition."},
      {"while 1 ; { }", "ERROR : Expected '{' after while."},
      {"if 1 { } else keep 1", "ERROR : Expected '{' after else."},
      {"else { }", "ERROR : Failed to create else."},
      {"return 1", "ERROR : Can only return inside a function."},
      {"func int f() { return }", "ERROR : Expected valid operation."},
      {"func int f() { return \"a\" }", "ERROR : Can't convert types."},
      {"import 5", "ERROR : Expected filename for 'import'"},
      {"and", "ERROR : Invalid operation 'and'."},
      {"void $v", "ERROR : Invalid operation 'void'."},
      {"shared file $f", "ERROR : 'file' type can not be shared."},
      {"int $a\nint $a", "ERROR : '$a' already exists as keyword, variable or function."},
      {"int a", "ERROR : Variable 'a' must start with '$' sign."},
      {"int $n = 3\nfloat $w[$n]", "ERROR : Expected constant integer value for array '[i]'."},
      {"float $w[101]", "ERROR : Arrays are limited to a size of 100."},
      {"float $w[1]", "ERROR : Arrays must be bigger than 1."},
      {"func $f() { }", "ERROR : Function must have a return type."},
      {"func int f() { }\nfunc int f() { }", "ERROR : Function name already in use."},
      {"func int f { }", "ERROR : Missing '('."},
      {"func int f(int $a int $b) { }", "ERROR : Expected ',' or ')'."},
      {"func int f(int $a) keep 1", "ERROR : Missing '{'."},
      {"int $a\n$a = 1 $a = 2", "ERROR : Invalid operation."},
      {"func int f() {", "FATAL : Not all scopes are closed (missing '}')."},
      // Expressions.
      {"float $f\nkeep $f.", "ERROR : Expected swizzle."},
      {"if ) { }", "ERROR : Missing operation."},
      {"int $a = (1 + 2", "ERROR : Missing one or more ')'"},
      {"5 = 3", "ERROR : Assignments can only be made on l-values."},
      {"float $v[3] = float 1", "ERROR : Array declaration error for 'float0'"},
      {"float $v[3] = float[3] 1", "ERROR : Expected '{' for array declaration 'float3'"},
      {"float $v[3] = float[3]{}", "ERROR : Operation 0 not valid for array declaration 'float3'"},
      {"file $f\nfloat $v[2] = float[2]{$f, 1}", "ERROR : Can not convert types file to float."},
      {"float $v[3] = float[3]{1, 2}",
       "ERROR : Declared Array size does not match the number of values used (2), for array declaration "
       "'float3'"},
      {"float $v[2] = float[2]{1, 2", "ERROR : Expected '}' for array declaration 'float2'"},
      {"float $v[2]\nkeep $v." + std::string(100, 'x'),
       "ERROR : Can not add swizzle block. (too many swizzles?)"},
      {"float $v[2]\nkeep $v.q", "ERROR : Swizzle element 'q' does not exist."},
      {"float $v[2]\nkeep $v[]", "ERROR : Expected operation for swizzle."},
      {"float $v[2]\nkeep $v[1", "ERROR : Expected '[' for swizzle."},
      {f + "f 1", "ERROR : Expected '('"},
      {f + "f()", "ERROR : Expected variable, constant or operation"},
      {f + "f(1; float[2]{1, 2})", "ERROR : Expected variable or constant"},
      {f + "f(\"x\", float[2]{1, 2})", "ERROR : Can not convert types."},
      {f + "f(1, 2.0)", "ERROR : Array size mismatch: 2 vs 1."},
      {f + "f(1, float[2]{1, 2}", "ERROR : Expected ')'"},
      {"keep2 1.0", "ERROR : Array size mismatch, given 1, function needs 2."},
      {"file $f\nsqrt $f", "ERROR : Can not convert from 'file' to 'float'. "},
      {"file $f\nfile $g\nopen $f = $g at \"x\"", "ERROR : Error during parsing of open.$.at.$"},
      {"pow 2", "ERROR : Expected: 'to' for pow $ to $"},
      {"float $v[3]\nfloat $w[2]\nkeep2 $v + $w", "ERROR : Array size mismatch, left 3, right 2."},
      {"file $f\nfloat $v[2]\nkeep $v[$f]", "ERROR : Can not convert from file to int."},
      // Conditions are one value.
      {"float $a[3]\nfloat $b[3]\nif $a == $b { }", "ERROR : Invalid 'if' condition."},
      {"float $a[2]\nwhile $a { }", "ERROR : Invalid condition."},
      {"int $a[2]\nif 0 { } else if $a != 1 { }", "ERROR : Invalid 'if' condition."},
      // Code generation: the generator's words, then why.
      {"int $a = 1\nfunc file f() {\n  file $g\n  return $g\n}\n",
       "ERROR : QScriptCodeGenerator::Generate: Code generation failed 'test.vsx'."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    ReportCapture reports;
    CompileRig rig;
    ASSERT_FALSE(rig.Compile(row.source)) << rig.Listing();
    const std::string messages = rig.Messages();
    const std::string line = LineStartingWith(messages, row.text);
    ASSERT_FALSE(line.empty()) << "wanted a line beginning: " << row.text << "\ngot: " << messages;
    EXPECT_TRUE(FollowedByPlaceOrDetail(line, row.text)) << line;
  }
}

// The messages of the compile entry and of the files it reads and writes.
TEST(QScript_QuotedMessages, FilesTheCompilerReadsAndWritesAreNamedInItsOwnWords) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.file("main.vsx"), "int $a = 1\nimport \"none.vsx\"\n");
  testkit::WriteFile(dir.file("self.vsx"), "import \"self.vsx\"\n");
  testkit::WriteFile(dir.file("ok.vsx"), "int $a = 1\n");
  testkit::WriteFile(dir.file("gives.vsx"), "int $a = 1\nfunc file f() {\n  file $g\n  return $g\n}\n");
  struct Row {
    std::string source, target;
    std::string message;  // the compiler's messages begin with it ("" none)
    std::string warned;   // a report begins with it ("" none)
  };
  const Row rows[] = {
      {dir.file("main.VSX"), dir.file("x.vcx"),
       "ERROR : QScript::LoadScript: Extension not supported '" + dir.file("main.VSX") + "'.", ""},
      {dir.file("missing.vsx"), dir.file("x.vcx"),
       "ERROR : QScript::LoadScript: File '" + dir.file("missing.vsx") + "' does not exist.", ""},
      {dir.file("main.vsx"), dir.file("x.vcx"),
       "ERROR : File '" + dir.file("none.vsx") + "' does not exist for import.", ""},
      {dir.file("self.vsx"), dir.file("x.vcx"), "FATAL : Import loop detected.", ""},
      {dir.file("ok.vsx"), dir.file("ok.txt"), "",
       "QScriptCodeGenerator::Generate: Extension not supported '" + dir.file("ok.txt") + "'."},
      {dir.file("gives.vsx"), dir.file("gives.vcx"),
       "ERROR : QScriptCodeGenerator::Generate: Code generation failed '" + dir.file("gives.vcx") + "'.",
       "QScriptCodeGenerator::Generate: Code generation failed '" + dir.file("gives.vcx") + "'."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    ReportCapture reports;
    CompileRig rig;
    EXPECT_FALSE(rig.compiler.Compile(row.source.c_str(), row.target.c_str()));
    const std::string messages = rig.Messages();
    if (!row.message.empty()) {
      const std::string line = LineStartingWith(messages, row.message);
      ASSERT_FALSE(line.empty()) << "wanted a line beginning: " << row.message << "\ngot: " << messages;
      EXPECT_TRUE(FollowedByPlaceOrDetail(line, row.message)) << line;
    }
    if (!row.warned.empty()) {
      bool found = false;
      for (const std::string& w : reports.Warnings()) found = found || w.rfind(row.warned, 0) == 0;
      EXPECT_TRUE(found) << reports.All();
    }
  }
}

// A message of no severity is refused with the list's own words.
TEST(QScript_QuotedMessages, AMessageOfNoSeverityIsRefused) {
  ReportCapture reports;
  QScriptMessages messages(nullptr);
  messages.Add(0, "not a fault %d", 7);
  EXPECT_EQ(messages.Count(), 0);
  ASSERT_EQ(reports.Warnings().size(), 1u) << reports.All();
  EXPECT_EQ(reports.Warnings()[0], "Can't add non-error. 'not a fault 7'\n");
}
