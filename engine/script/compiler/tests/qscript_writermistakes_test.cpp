// The mistakes a new script writer makes, and what the compiler tells them:
// each message names the file and the line of the statement at fault, says
// what is wrong in the writer's words, and comes once; nothing else is
// reported on the way (the compiler's own type probes stay silent), and raw
// bytes of a file that is no script show as "\xNN".
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <engine/script/qscriptvirtualmachine.h>

#include "qscriptmessages.h"
#include "support/compilerig.h"

namespace {

// Counts matches that do not overlap: "aa" is found once in "aaa". The part must not be empty,
// since an empty one is found where the search stands and the loop would never move on.
int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  // Each search starts behind the match just counted, so no character serves two matches.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
  return n;
}

}  // namespace

// Holds for mistakes that must give exactly one line in all. A mistake that also draws follow-up
// messages belongs in the next test, which checks the first line by itself.
TEST(QScript_WriterMistakes, EachMessageNamesFileLineAndWhatIsWrongOnce) {
  struct Row {
    const char* mistake;
    std::string source;
    // Ends with its line break, so a match also proves that nothing follows the file name on that
    // line.
    std::string message;  // the whole line the compiler gives
  };
  const Row rows[] = {
      {"a variable never declared", "int $a = 1\n\n$a = $speed + 1\n",
       "ERROR : '$speed' is not a valid constant value. Undefined variable: no variable of that name is "
       "declared where it is used. line 3 in lap.vsx\n"},
      {"a variable declared inside another scope", "if 1 {\n  int $inner = 2\n}\nint $b = $inner\n",
       "ERROR : '$inner' is not a valid constant value. Undefined variable: no variable of that name is "
       "declared where it is used. line 4 in lap.vsx\n"},
      {"a function that does not exist", "int $a = 1\nspeedo $a\n",
       "ERROR : 'speedo' is not a valid constant value. Unknown function: no engine word or script function "
       "of that name (a variable's name begins with '$'). line 2 in lap.vsx\n"},
      {"a misspelt engine word", "float $r = sqr 2.0\n",
       "ERROR : 'sqr' is not a valid constant value. Unknown function: no engine word or script function of "
       "that name (a variable's name begins with '$'). line 1 in lap.vsx\n"},
      {"a float left of a string", "float $f = 1.5\n\nstring $s = \"speed \" + $f + \" km/h\"\n",
       "ERROR : Can't convert types. Can't use '+' with float on its left and string on its right (a float "
       "meets text only on "
       "the "
       "text's right: bracket the text and what goes before it, \"(\"speed \" + $f) + \" km/h\"\", or write "
       "the text first). line 3 in lap.vsx\n"},
      {"an int compared with a string", "int $x = 0\nint $same = 12 == \"12\"\n",
       "ERROR : Can't convert types. Can't use '==' with int on its left and string on its right. line 2 in "
       "lap.vsx\n"},
      {"a text given to a number", "int $x = 0\n$x = \"fast\"\n",
       "ERROR : Can't convert types. Can't use '=' with int on its left and string on its right. line 2 in "
       "lap.vsx\n"},
      {"text taken from a number", "string $s = \"a\" - 1\n",
       "ERROR : Can't convert types. Can't use '-' with string on its left and int on its right. line 1 in "
       "lap.vsx\n"},
      {"a global with Main", "int $top = 1\n\nfunc void Main() {\n}\n",
       "ERROR : Global variable '$top' is never created: with 'Main' the statements outside functions do not "
       "run. line 1 in lap.vsx\n"},
      {"Main called by the script", "func void Main() {\n  int $n = 1\n  Main()\n}\n",
       "ERROR : 'Main' is called by the script itself. line 3 in lap.vsx\n"},
      {"a binary file", std::string("\x1b[2J\x01\x02\xff\xfe", 8) + "\n",
       "ERROR : '\\x1B' is not a valid constant value. Unknown function: no engine word or script function "
       "of that name (a variable's name begins with '$'). line 1 in lap.vsx\n"},
      {"an import without its file", "int $a = 1\nimport\n",
       "ERROR : Expected filename for 'import' line 2 in lap.vsx\n"},
      {"an import of a name", "int $a = 1\nimport lib\n",
       "ERROR : Expected filename for 'import' line 2 in lap.vsx\n"},
      {"a function that gives a file", "int $a = 1\nfunc file f() {\n  file $g\n  return $g\n}\n",
       "ERROR : QScriptCodeGenerator::Generate: Code generation failed 'lap.vsx'. A function can give only "
       "an int, a float or a string. "
       "line 2 in lap.vsx\n"},
  };
  for (const Row& row : rows) {
    // Names the row in each failure below, as the loop shares its checks among the rows.
    SCOPED_TRACE(row.mistake);
    // Stands before the rig, so a report made while the rig is set up or compiles is counted too.
    ReportCapture reports;
    CompileRig rig;
    // A script that compiles by mistake ends the whole test here, and the rows after it are not
    // tried.
    ASSERT_FALSE(rig.Compile(row.source, "lap.vsx"));
    const std::string messages = rig.Messages();
    // Together with the next check this allows no second line: the message holds one line break
    // itself, and the output may hold no other.
    EXPECT_EQ(Occurrences(messages, row.message), 1) << messages;
    // One message, and only what a writer can read.
    EXPECT_EQ(Occurrences(messages, "\n"), 1) << messages;
    EXPECT_EQ(messages.find("NONE"), std::string::npos) << messages;
    // The cast matters where char is signed: there a UTF-8 byte such as 0xC3 would be negative and
    // fall below 0x20. Bytes from 0x80 up therefore pass, while control characters and 0x7F do
    // not.
    for (char c : messages)
      EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)) << messages;
    // The compiler's messages are read from the rig, the reports from the capture. A mistake may
    // fill the first and must leave the second empty.
    EXPECT_EQ(reports.Total(), 0) << reports.All();
  }
}

// Unlike the test above, this one lets more messages follow the first, but they may not repeat the
// diagnosis or point to another place.
TEST(QScript_WriterMistakes, AnUndefinedNameIsNamedWithItsFileAndLineWhereverItStands) {
  // The first message names the name, the file and the line; those after it
  // say which statement it broke, at the same place.
  struct Row {
    const char* mistake;
    std::string source;
    std::string first;  // the first line the compiler gives
  };
  // The rows put the unknown name in different kinds of statement, since each may be compiled
  // along its own path. The row without a final line end checks that the last line still gets its
  // number, 2.
  const Row rows[] = {
      {"an undefined variable in a function body",
       "int $a = 1\nfunc int f(int $k) {\n  return $k + $gone\n}\n",
       "ERROR : '$gone' is not a valid constant value. Undefined variable: no variable of that name is "
       "declared where it is used. line 3 in lap.vsx\n"},
      {"an undefined variable in a condition", "int $a = 1\nif $speed > 3 {\n  $a = 2\n}\n",
       "ERROR : '$speed' is not a valid constant value. Undefined variable: no variable of that name is "
       "declared where it is used. line 2 in lap.vsx\n"},
      {"an undefined variable in a loop's step", "int $i = 0\nwhile $i < 3 do $j++ {\n}\n",
       "ERROR : '$j' is not a valid constant value. Undefined variable: no variable of that name is declared "
       "where it is used. line 2 in lap.vsx\n"},
      {"an undefined variable as an index", "int $v[3]\n\n$v[$k] = 1\n",
       "ERROR : '$k' is not a valid constant value. Undefined variable: no variable of that name is declared "
       "where it is used. line 3 in lap.vsx\n"},
      {"an undefined variable in an array literal", "float $v[2] = float[2]{1.0, $y}\n",
       "ERROR : '$y' is not a valid constant value. Undefined variable: no variable of that name is declared "
       "where it is used. line 1 in lap.vsx\n"},
      {"an undefined variable given to a script function",
       "func int f(int $k) { return $k }\nint $a = f($nothing)\n",
       "ERROR : '$nothing' is not a valid constant value. Undefined variable: no variable of that name is "
       "declared where it is used. line 2 in lap.vsx\n"},
      {"an undefined variable given to an engine word", "float $r = sqrt $gone\n",
       "ERROR : '$gone' is not a valid constant value. Undefined variable: no variable of that name is "
       "declared where it is used. line 1 in lap.vsx\n"},
      {"an undefined variable on the last line without its end", "int $a = 1\n$a = $b",
       "ERROR : '$b' is not a valid constant value. Undefined variable: no variable of that name is declared "
       "where it is used. line 2 in lap.vsx\n"},
      {"a function called with brackets that does not exist", "int $a = 1\n\nint $b = speedo($a)\n",
       "ERROR : 'speedo' is not a valid constant value. Unknown function: no engine word or script function "
       "of that name (a variable's name begins with '$'). line 3 in lap.vsx\n"},
      {"a function that does not exist in a function body", "func void f() {\n  launch 3\n}\n",
       "ERROR : 'launch' is not a valid constant value. Unknown function: no engine word or script function "
       "of that name (a variable's name begins with '$'). line 2 in lap.vsx\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mistake);
    ReportCapture reports;
    CompileRig rig;
    ASSERT_FALSE(rig.Compile(row.source, "lap.vsx"));
    const std::string messages = rig.Messages();
    // Takes the text up to and including the first line break. With no line break at all, npos + 1
    // wraps to 0, the piece is empty and the comparison fails without throwing.
    EXPECT_EQ(messages.substr(0, messages.find('\n') + 1), row.first) << messages;
    // The two counts are added because a row expects one kind or the other. A sum of 1 means that
    // the follow-up messages name the broken statement without calling the name undefined again.
    EXPECT_EQ(Occurrences(messages, "Undefined variable") + Occurrences(messages, "Unknown function"), 1)
        << messages;
    const std::string at = row.first.substr(row.first.rfind(" line "));
    // Each match holds one line break, so equal counts mean that every line of the output ends
    // with this same place.
    EXPECT_EQ(Occurrences(messages, at), Occurrences(messages, "\n")) << messages;
    EXPECT_EQ(messages.find("NONE"), std::string::npos) << messages;
    EXPECT_EQ(reports.Total(), 0) << reports.All();
  }
}

// These scripts compile cleanly and fail only when run, so the checks read the machine's reports
// and not the compiler's messages.
TEST(QScript_WriterMistakes, AScriptStoppedWhileItRunsIsToldWhyWithItsFileAndLine) {
  // One line per stop: "QScriptVirtualMachine::Run: Runtime error at code
  // position <n> (op '<op>'): <why>. In '<file>' line <n>."; a limit that
  // has a report of its own (the operand stack's, the text's) keeps it.
  struct Row {
    const char* mistake;
    std::string source;
    // Begins at "(op '" and has no line break; the check below adds it. The code position is left
    // out, so a change in the generated code's length does not break the row.
    std::string tail;   // the runtime error's line after its code position
    std::string other;  // the report before it, "" none
  };
  const Row rows[] = {
      {"an index past the array's end", "int $v[3]\nint $k = 3\n\n$v[$k] = 1\n",
       "(op 'check index'): index 3 is outside the array of 3 elements (0 to 2). In 'lap.vsx' line 4.", ""},
      {"a negative index read", "int $v[4]\nint $k = -1\nint $x = $v[$k]\n",
       "(op 'check index'): index -1 is outside the array of 4 elements (0 to 3). In 'lap.vsx' line 3.", ""},
      {"a recursion without end",
       "int $d = 0\nfunc int deeper(int $n) {\n  return deeper($n + 1) + 1\n}\n$d = deeper(1)\n",
       "(op 'pushvar val'): the operand stack is full (calls or expressions nested too deeply). In 'lap.vsx' "
       "line 3.",
       "Maximum stack size reached (640 bytes)."},
      {"a text doubled without end", "string $s = \"ab\"\nwhile 1 {\n  $s = $s + $s\n}\n",
       "(op '+'): a text of 32768 characters is longer than a script's longest (32767). In 'lap.vsx' line 3.",
       "Script string of 32768 characters refused (longest 32767)."},
      {"a loop that never ends its pass", "int $n = 0\nwhile 1 {\n}\n",
       "(op 'pushconst'): step limit reached (the script ran longer than its bound of instructions in one "
       "run). In 'lap.vsx' line 2.",
       ""},
  };
  const std::string head = "QScriptVirtualMachine::Run: Runtime error at code position ";
  // The writers' page shows these stops as the machine words them (only the
  // code position, the file and the line differ).
  const std::string page = testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/scripts/language.md");
  int shown = 0;
  // Walks through every stop quoted on the page, so a new example there is checked without a
  // change here.
  for (size_t at = page.find(head); at != std::string::npos; at = page.find(head, at + 1)) {
    // Both searches start at this stop's head, so they find its own parts and not those of an
    // earlier one.
    const size_t op = page.find(" (op '", at), in = page.find(". In '", at);
    ASSERT_LT(op, in);
    // Position op is the blank before the bracket, so the piece starts one further on. The length
    // in - op then reaches the full stop: with op 70 and in 100 it covers 71 to 100.
    const std::string why = page.substr(op + 1, in - op);
    bool known = false;
    // Asks whether a tail starts with the quoted reason. The tail's file and line come after it
    // and are not compared.
    for (const Row& row : rows) known = known || row.tail.rfind(why, 0) == 0;
    EXPECT_TRUE(known) << why;
    shown++;
  }
  // Guards the loop above, which would pass without checking anything if the page were empty or
  // its wording of the head changed.
  EXPECT_GE(shown, 3);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mistake);
    CompileRig rig;
    ASSERT_TRUE(rig.Compile(row.source, "lap.vsx")) << rig.Messages();
    // Made after compiling, so only the reports of loading and running are counted.
    ReportCapture reports;
    ASSERT_EQ(rig.vm.LoadMemory("lap.vcx", rig.code.data(), rig.code.size()), QSCRIPT_LOADED);
    // The code is loaded as "lap.vcx", yet the reports must name "lap.vsx" and a source line. The
    // table has to be in place before Run for that.
    rig.vm.SetLineTable(rig.compiler.GetLineTable());
    // Ends the endless loop, and is high enough for the other rows to reach their own stop first.
    // The op named in the loop's row is the one at which the steps run out, so another limit may
    // name another op.
    rig.vm.SetStepLimit(100000);
    EXPECT_EQ(rig.vm.Run(), QSCRIPT_RUNTIME_ERROR);
    const std::vector<std::string>& warnings = reports.Warnings();
    // Must be an ASSERT, as the lines below read the first and the last warning.
    ASSERT_EQ(warnings.size(), row.other.empty() ? 1u : 2u) << reports.All();
    if (!row.other.empty()) {
      EXPECT_EQ(warnings[0], row.other + "\n");
    }
    // A limit's own report comes first, so the runtime error is the last warning in either case.
    const std::string& stop = warnings.back();
    EXPECT_EQ(stop.rfind(head, 0), 0u) << stop;
    const size_t at = stop.find(" (op '");
    ASSERT_NE(at, std::string::npos) << stop;
    EXPECT_EQ(stop.substr(at + 1), row.tail + "\n");
    // As many reports as warnings means that no report of another kind came with them.
    EXPECT_EQ(reports.Total(), static_cast<int>(warnings.size())) << reports.All();
  }
}

// A refused path is a warning and not a stop: the run must finish and the statements after the
// open must take effect.
TEST(QScript_WriterMistakes, AFileWordThatRefusesNamesTheFileAndLineAndTheScriptGoesOn) {
  struct Row {
    const char* mistake;
    std::string source;
    std::string report;
  };
  const Row rows[] = {
      {"a path out of the scripts' folder", "file $f\nint $a = 1\n\nopen $f at \"../notes.txt\"\nkeep $a\n",
       "open.$.at.$: Path '../notes.txt' refused: scripts write only below 'data/scripts/files' (relative "
       "paths without '..'). In 'lap.vsx' line 4.\n"},
      {"an absolute path", "file $f\nopen $f at \"/tmp/notes.txt\"\nint $a = 1\nkeep $a\n",
       "open.$.at.$: Path '/tmp/notes.txt' refused: scripts write only below 'data/scripts/files' (relative "
       "paths without '..'). In 'lap.vsx' line 2.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mistake);
    CompileRig rig;
    ASSERT_TRUE(rig.Compile(row.source, "lap.vsx")) << rig.Messages();
    ReportCapture reports;
    ASSERT_EQ(rig.vm.LoadMemory("lap.vcx", rig.code.data(), rig.code.size()), QSCRIPT_LOADED);
    rig.vm.SetLineTable(rig.compiler.GetLineTable());
    EXPECT_EQ(rig.vm.Run(), QSCRIPT_FINISHED);
    // The keep statement stands after the refused open, so the value 1 shows that the script went
    // on.
    EXPECT_EQ(rig.Kept(), "1");
    ASSERT_EQ(reports.Total(), 1) << reports.All();
    EXPECT_EQ(reports.Warnings().at(0), row.report);
  }
  // The writers' page shows the first as the machine words it.
  const std::string page = testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/scripts/language.md");
  // Cut before the file and line, which may differ on the page. It uses the first row, so the
  // rows' order matters. The check below also wants the text at the start of a line.
  const std::string shown = rows[0].report.substr(0, rows[0].report.find(" In '"));
  EXPECT_NE(page.find("\n" + shown + " In '"), std::string::npos) << shown;
}

// The imported files are really written, while the importing script is given as text and only its
// path lies in the same folder. The import has no folder and the message gives the full path, so
// the file must be found beside the importer.
TEST(QScript_WriterMistakes, MistakesInAnImportedFileNameThatFile) {
  testkit::TempDir dir;
  ASSERT_TRUE(
      testkit::WriteFile(dir.file("lib.vsx"), "int $k = 1\nfunc file open() {\n  file $g\n  return $g\n}\n"));
  ASSERT_TRUE(testkit::WriteFile(dir.file("misc.vsx"), "int $m = 1\n\n$m = $gone\n"));
  struct Row {
    const char* import;
    // Searched for anywhere in the output, so it may leave out the start of a line, as the first
    // row does.
    std::string first;
  };
  const Row rows[] = {
      {"lib.vsx",
       "A function can give only an int, a float or a string. line 2 in " + dir.file("lib.vsx") + "\n"},
      {"misc.vsx",
       "ERROR : '$gone' is not a valid constant value. Undefined variable: no variable of that name is "
       "declared where it is used. line 3 in " +
           dir.file("misc.vsx") + "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.import);
    CompileRig rig;
    ASSERT_FALSE(rig.Compile(std::string("int $a = 1\nimport \"") + row.import + "\"\n",
                             dir.file("main.vsx").c_str()));
    const std::string messages = rig.Messages();
    EXPECT_EQ(Occurrences(messages, row.first), 1) << messages;
    EXPECT_EQ(messages.find("NONE"), std::string::npos) << messages;
  }
}

// Whole UTF-8 characters stay as they are, and a broken one is written byte by byte.
TEST(QScript_WriterMistakes, PrintableKeepsTextAndUtf8AndWritesOtherBytesAsHex) {
  struct Row {
    std::string in, out;
  };
  // The three bytes of the euro sign are kept, but its first two alone become "\xE2\x82". A tab is
  // written as hex too. The row with a zero byte gives its length, since the text would otherwise
  // end at "a".
  const Row rows[] = {
      {"plain text 123", "plain text 123"}, {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {std::string("a\0b", 3), "a\\x00b"},  {"\x1b[0m\t\x7f", "\\x1B[0m\\x09\\x7F"},
      {"\xff\xfe\xc3", "\\xFF\\xFE\\xC3"},  {"\xe2\x82", "\\xE2\\x82"},
  };
  for (const Row& row : rows) EXPECT_EQ(QScriptPrintable(row.in), row.out);
}
