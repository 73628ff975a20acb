// The compiler's own messages, word for word: each mistake gives a message
// that begins with the language's text for it ("ERROR : " or "FATAL : " and
// the text), and a clearer detail, where there is one, follows it on the
// same line.
#include <algorithm>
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
  // Walks the messages line by line: at is the start of the current line and moves to one past
  // each newline. The first line that begins with the text wins, so a message that comes after
  // others is still found, while the same words in the middle of a line are not.
  size_t at = 0;
  while (at < messages.size()) {
    const size_t end = messages.find('\n', at);
    // The last line may have no newline after it. The length is then npos, which makes substr take
    // everything that is left; computing end - at from npos would only give the same result by
    // accident.
    const std::string line = messages.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // rfind with position 0 can match only at the very start of the line, so this is a prefix test
    // that does not search the rest of it.
    if (line.rfind(text, 0) == 0) return line;
    if (end == std::string::npos) break;
    // When the messages end in a newline, at becomes equal to their size here and the loop
    // condition ends the walk, with no empty line examined after it.
    at = end + 1;
  }
  return "";
}

// After the quoted text: the line's place (" line ...") or, after a blank,
// a detail in the same line.
bool FollowedByPlaceOrDetail(const std::string& line, const std::string& text) {
  // The line has to begin with the text already, as LineStartingWith guarantees for what it finds.
  // A line shorter than the text would make substr throw std::out_of_range, which is why callers
  // check for an empty line first.
  const std::string rest = line.substr(text.size());
  // Some texts in the tables end in a blank of their own, as "Can not convert from 'void' to
  // 'int'. " does. The place still has to bring its own leading blank, so such a message holds two
  // blanks before "line"; with a single one, rest would begin with "line" and the check would
  // fail.
  return rest.rfind(" line ", 0) == 0 || (rest.size() > 1 && rest[0] == ' ');
}

// The message's place: " line <n> in <file>" at its end.
bool EndsWithPlace(const std::string& line, int number, const std::string& file) {
  const std::string place = " line " + std::to_string(number) + " in " + file;
  // The size is compared first because the subtraction after it is unsigned: for a line shorter
  // than the place it would wrap round to a huge position, and compare would throw.
  return line.size() >= place.size() && line.compare(line.size() - place.size(), place.size(), place) == 0;
}

}  // namespace

// Each row is one source with one expected text and line. The three checks build on each other:
// the source is refused, some line of the messages begins with the text, and that line goes on
// with a place or detail and ends with the right place.
TEST(QScript_QuotedMessages, EveryMistakeGivesTheLanguagesOwnTextFirst) {
  const std::string f = "func int f(int $a, float $v[2]) { return $a }\n";
  struct Row {
    std::string source;
    std::string text;  // with its severity
    int line;          // where the source named "test.vsx" is at fault
  };
  const Row rows[] = {
      // Operands and names.
      {"x = 1", "ERROR : 'x' is not a valid constant value.", 1},
      {"$zz = 3", "ERROR : '$zz' is not a valid constant value.", 1},
      {"int $a = 1\nspeedo $a", "ERROR : 'speedo' is not a valid constant value.", 2},
      {"int $b = 12 == \"12\"", "ERROR : Can't convert types.", 1},
      {"string $s = \"a\" - 1", "ERROR : Can't convert types.", 1},
      {"float $f = 1.5\nstring $s = \"speed \" + $f + \" km/h\"", "ERROR : Can't convert types.", 2},
      {"func void v() { }\nint $a = v()", "ERROR : Can't convert types.", 2},
      {"int $a\n\n$zz", "ERROR : '$zz' is not a valid constant value.", 3},
      {"func void v() { }\nkeep v()", "ERROR : Can not convert from 'void' to 'int'. ", 2},
      {"func void v() { }\nfloat $w[2] = float[2]{v(), 1}", "ERROR : Can not convert types void to float.",
       2},
      {"func void v() { }\nfloat $w[2]\nkeep $w[v()]", "ERROR : Can not convert from void to int.", 3},
      // Statements.
      {"{ shared int $s; }", "ERROR : Shared variable '$s' can not be scoped.", 1},
      {"shared int $a[2]\nshared int $b", "ERROR : Index-hash of $b already exists. Change variable name.",
       2},
      {"if { }", "ERROR : Invalid 'if' condition.", 1},
      {"if 1\nkeep 1", "ERROR : Expected '{' after if.", 1},
      {"if 1 { } else if 2 ; { }", "ERROR : Expected '{' after if.", 1},
      {"while { }", "ERROR : Invalid condition.", 1},
      {"while 1 do { }", "ERROR : Invalid condition.", 1},
      {"while 1 ; { }", "ERROR : Expected '{' after while.", 1},
      {"if 1 { } else keep 1", "ERROR : Expected '{' after else.", 1},
      {"else { }", "ERROR : Failed to create else.", 1},
      {"return 1", "ERROR : Can only return inside a function.", 1},
      {"func int f() { return }", "ERROR : Expected valid operation.", 1},
      {"func int f() { return \"a\" }", "ERROR : Can't convert types.", 1},
      {"import 5", "ERROR : Expected filename for 'import'", 1},
      {"and", "ERROR : Invalid operation 'and'.", 1},
      {"int $a\nor $a", "ERROR : Invalid operation 'or'.", 2},
      {"true", "ERROR : Invalid operation 'true'.", 1},
      {"false = 1", "ERROR : Invalid operation 'false'.", 1},
      {"void $v", "ERROR : Invalid operation 'void'.", 1},
      {"shared file $f", "ERROR : 'file' type can not be shared.", 1},
      {"int $a\nint $a", "ERROR : '$a' already exists as keyword, variable or function.", 2},
      {"int a", "ERROR : Variable 'a' must start with '$' sign.", 1},
      {"int $n = 3\nfloat $w[$n]", "ERROR : Expected constant integer value for array '[i]'.", 2},
      {"float $w[101]", "ERROR : Arrays are limited to a size of 100.", 1},
      {"float $w[1]", "ERROR : Arrays must be bigger than 1.", 1},
      {"func $f() { }", "ERROR : Function must have a return type.", 1},
      {"func int f() { }\nfunc int f() { }", "ERROR : Function name already in use.", 2},
      {"func int f { }", "ERROR : Missing '('.", 1},
      {"func int f(int $a int $b) { }", "ERROR : Expected ',' or ')'.", 1},
      {"func int f(int $a) keep 1", "ERROR : Missing '{'.", 1},
      {"int $a\n$a = 1 $a = 2", "ERROR : Invalid operation.", 2},
      {"func int f() {", "FATAL : Not all scopes are closed (missing '}').", 1},
      // Expressions.
      {"float $f\nkeep $f.", "ERROR : Expected swizzle.", 2},
      {"if ) { }", "ERROR : Missing operation.", 1},
      {"int $a = 1\n)", "ERROR : Missing operation.", 2},
      {"int $a = (1 + 2", "ERROR : Missing one or more ')'", 1},
      {"5 = 3", "ERROR : Assignments can only be made on l-values.", 1},
      {"float $v[3] = float 1", "ERROR : Array declaration error for 'float0'", 1},
      {"float $v[3] = float[3] 1", "ERROR : Expected '{' for array declaration 'float3'", 1},
      {"float $v[3] = float[3]{}", "ERROR : Operation 0 not valid for array declaration 'float3'", 1},
      {"file $f\nfloat $v[2] = float[2]{$f, 1}", "ERROR : Can not convert types file to float.", 2},
      {"float $v[3] = float[3]{1, 2}",
       "ERROR : Declared Array size does not match the number of values used (2), for array declaration "
       "'float3'",
       1},
      {"float $v[2] = float[2]{1, 2", "ERROR : Expected '}' for array declaration 'float2'", 1},
      {"float $v[2]\nkeep $v." + std::string(100, 'x'),
       "ERROR : Can not add swizzle block. (too many swizzles?)", 2},
      {"float $v[2]\nkeep $v.q", "ERROR : Swizzle element 'q' does not exist.", 2},
      {"float $v[2]\nkeep $v[]", "ERROR : Expected operation for swizzle.", 2},
      {"float $v[2]\nkeep $v[1", "ERROR : Expected '[' for swizzle.", 2},
      {f + "f 1", "ERROR : Expected '('", 2},
      {f + "f()", "ERROR : Expected variable, constant or operation", 2},
      {f + "f(1; float[2]{1, 2})", "ERROR : Expected variable or constant", 2},
      {f + "f(\"x\", float[2]{1, 2})", "ERROR : Can not convert types.", 2},
      {f + "f(1, 2.0)", "ERROR : Array size mismatch: 2 vs 1.", 2},
      {f + "f(1, float[2]{1, 2}", "ERROR : Expected ')'", 2},
      {"keep2 1.0", "ERROR : Array size mismatch, given 1, function needs 2.", 1},
      {"file $f\nsqrt $f", "ERROR : Can not convert from 'file' to 'float'. ", 2},
      {"file $f\nfile $g\nopen $f = $g at \"x\"", "ERROR : Error during parsing of open.$.at.$", 3},
      {"pow 2", "ERROR : Expected: 'to' for pow $ to $", 1},
      {"float $v[3]\nfloat $w[2]\nkeep2 $v + $w", "ERROR : Array size mismatch, left 3, right 2.", 3},
      {"file $f\nfloat $v[2]\nkeep $v[$f]", "ERROR : Can not convert from file to int.", 3},
      // Conditions are one value.
      {"float $a[3]\nfloat $b[3]\nif $a == $b { }", "ERROR : Invalid 'if' condition.", 3},
      {"float $a[2]\nwhile $a { }", "ERROR : Invalid condition.", 2},
      {"int $a[2]\nif 0 { } else if $a != 1 { }", "ERROR : Invalid 'if' condition.", 2},
      {"float $a[3]\nif $a { }", "ERROR : Invalid 'if' condition.", 2},
      {"func float[2] g() { return float[2]{1, 2} }\nwhile g() { }", "ERROR : Invalid condition.", 2},
      // Code generation: the generator's words, then why.
      {"int $a = 1\nfunc file f() {\n  file $g\n  return $g\n}\n",
       "ERROR : QScriptCodeGenerator::Generate: Code generation failed 'test.vsx'.", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    ReportCapture reports;
    CompileRig rig;
    // An ASSERT leaves the whole test, so the first source that compiles by mistake ends the table
    // and the rows after it are not tried. The listing printed with it shows what code came out.
    ASSERT_FALSE(rig.Compile(row.source)) << rig.Listing();
    const std::string messages = rig.Messages();
    const std::string line = LineStartingWith(messages, row.text);
    // This has to stay an ASSERT: the next check cuts row.text.size() characters off the line,
    // which would throw on the empty string that stands for "not found".
    ASSERT_FALSE(line.empty()) << "wanted a line beginning: " << row.text << "\ngot: " << messages;
    EXPECT_TRUE(FollowedByPlaceOrDetail(line, row.text)) << line;
    // The sources here are compiled from memory without a name being passed, and their messages
    // call them "test.vsx".
    EXPECT_TRUE(EndsWithPlace(line, row.line, "test.vsx")) << "wanted line " << row.line << ": " << line;
  }
}

// The messages of the compile entry and of the files it reads and writes.
TEST(QScript_QuotedMessages, FilesTheCompilerReadsAndWritesAreNamedInItsOwnWords) {
  // These sources are real files because the paths are part of the expected messages. main.vsx
  // imports a file that is not written, self.vsx imports itself, ok.vsx has no mistake, and
  // gives.vsx passes the parser but has a function returning a file.
  testkit::TempDir dir;
  testkit::WriteFile(dir.file("main.vsx"), "int $a = 1\nimport \"none.vsx\"\n");
  testkit::WriteFile(dir.file("self.vsx"), "import \"self.vsx\"\n");
  testkit::WriteFile(dir.file("ok.vsx"), "int $a = 1\n");
  testkit::WriteFile(dir.file("gives.vsx"), "int $a = 1\nfunc file f() {\n  file $g\n  return $g\n}\n");
  struct Row {
    std::string source, target;
    std::string message;  // the compiler's messages begin with it ("" none)
    std::string place;    // and end with it
    std::string warned;   // a report begins with it ("" none)
  };
  const Row rows[] = {
      {dir.file("main.VSX"), dir.file("x.vcx"),
       "ERROR : QScript::LoadScript: Extension not supported '" + dir.file("main.VSX") + "'.",
       " line 0 in NONE", ""},
      {dir.file("missing.vsx"), dir.file("x.vcx"),
       "ERROR : QScript::LoadScript: File '" + dir.file("missing.vsx") + "' does not exist.",
       " line 0 in NONE", ""},
      {dir.file("main.vsx"), dir.file("x.vcx"),
       "ERROR : File '" + dir.file("none.vsx") + "' does not exist for import.",
       " line 2 in " + dir.file("main.vsx"), ""},
      {dir.file("self.vsx"), dir.file("x.vcx"), "FATAL : Import loop detected.",
       " line 1 in " + dir.file("self.vsx"), ""},
      {dir.file("ok.vsx"), dir.file("ok.txt"), "", "",
       "QScriptCodeGenerator::Generate: Extension not supported '" + dir.file("ok.txt") + "'."},
      {dir.file("gives.vsx"), dir.file("gives.vcx"),
       "ERROR : QScriptCodeGenerator::Generate: Code generation failed '" + dir.file("gives.vcx") + "'.",
       " line 2 in " + dir.file("gives.vsx"),
       "QScriptCodeGenerator::Generate: Code generation failed '" + dir.file("gives.vcx") + "'."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    ReportCapture reports;
    CompileRig rig;
    // The fourth source is correct and still has to fail, because only its target has an extension
    // the generator does not take. Sources and targets are given as full paths, as the messages
    // repeat them.
    EXPECT_FALSE(rig.compiler.Compile(row.source.c_str(), row.target.c_str()));
    const std::string messages = rig.Messages();
    // An empty message means that the row checks only the report. Searching for "" would prove
    // nothing, since every line begins with it.
    if (!row.message.empty()) {
      const std::string line = LineStartingWith(messages, row.message);
      ASSERT_FALSE(line.empty()) << "wanted a line beginning: " << row.message << "\ngot: " << messages;
      EXPECT_TRUE(FollowedByPlaceOrDetail(line, row.message)) << line;
      // The smaller of the two sizes keeps the start of the substring from going below zero. A
      // line shorter than the place is then compared whole and fails with readable output instead
      // of an exception.
      EXPECT_EQ(line.substr(line.size() - std::min(line.size(), row.place.size())), row.place) << line;
    }
    if (!row.warned.empty()) {
      bool found = false;
      // The reports may hold other warnings as well, so one that begins with the wanted words is
      // enough. The generator's failure in gives.vsx is checked twice this way: as a compiler
      // message and as a report.
      for (const std::string& w : reports.Warnings()) found = found || w.rfind(row.warned, 0) == 0;
      EXPECT_TRUE(found) << reports.All();
    }
  }
}

// A message of no severity is refused with the list's own words.
TEST(QScript_QuotedMessages, AMessageOfNoSeverityIsRefused) {
  ReportCapture reports;
  QScriptMessages messages(nullptr);
  // Severity 0 is neither an error nor a fatal one. The arguments are still formatted into the
  // text, so the refusal below shows "not a fault 7" and not the "%d".
  messages.Add(0, "not a fault %d", 7);
  EXPECT_EQ(messages.Count(), 0);
  // Exactly one warning must be there, and the ASSERT also guards the access to the first element
  // that follows.
  ASSERT_EQ(reports.Warnings().size(), 1u) << reports.All();
  EXPECT_EQ(reports.Warnings()[0], "Can't add non-error. 'not a fault 7'\n");
}
