// The compiled-file layout: written by QScriptCodeWriter, read back by
// QScriptCodeReader, loaded by the virtual machine.
#include <engine/script/qscriptcodereader.h>
#include <engine/script/qscriptcodewriter.h>
#include <engine/script/qscriptdefs.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "support/scriptasm.h"

namespace {

// The defaults are the text and version this build reads. HeaderChecks passes other values to make
// files that don't match them.
QScriptHeader Header(const char* text = QSCRIPT_HEADER_TEXT, int version = QSCRIPT_VERSION) {
  QScriptHeader h;
  h.text = text;
  h.version = version;
  return h;
}

// Pins the exact bytes, so a layout change made in both writer and reader still fails here. The
// text has a 2-byte length, low byte first, and 7 characters, and the version takes 4 bytes, so
// code starts at 2 + 7 + 4 = 13. The push is three words (opcode 0x12, type 0x2713, value 5), and
// pop and end are one word each: 13 + 12 + 4 + 4 = 33.
TEST(QScriptCodeWriter, WritesTheThirtyThreeByteExample) {
  QScriptCodeWriter w(Header());
  EXPECT_EQ(w.CodeStart(), 13);
  w.PushInt(5);
  w.Op(QSCRIPT_OP_POP);
  w.End();
  const std::vector<uint8_t> want = {0x07, 0x00, 'V',  'S',  'c',  'r',  'i',  'p',  't',  0xB6, 0x03,
                                     0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x13, 0x27, 0x00, 0x00, 0x05,
                                     0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00};
  EXPECT_EQ(w.Bytes(), want);
  EXPECT_TRUE(w.Ok());
}

TEST(QScriptCodeWriter, PatchesJumpTargetsAndSavesOnlyVcxNames) {
  QScriptCodeWriter w(Header());
  // The jump goes forward, so its target isn't known when it is pushed. PushTarget returns the
  // place to fill in, and PatchWord writes the position there later. Two 12-byte pushes and a
  // 4-byte goto put the target at 13 + 24 + 4 = 41, counted from the start of the file, header
  // included.
  const int at = w.PushTarget();
  w.PushInt(0);
  w.Op(QSCRIPT_OP_GOTO);
  const int target = w.Pos();
  w.End();
  w.PatchWord(at, target);
  QScriptCodeReader r;
  ASSERT_TRUE(r.Read(w.Bytes().data(), w.Bytes().size(), Header()));
  EXPECT_EQ(r.Instructions()[0].intValue, target);
  EXPECT_EQ(r.Instructions()[3].pos, target);

  testkit::TempDir dir;
  ReportCapture reports;
  // The extension check is case sensitive, and a refused name gives false and a warning.
  EXPECT_FALSE(w.Save(dir.file("x.VCX").c_str()));
  EXPECT_TRUE(reports.Warned("Extension not supported"));
  ASSERT_TRUE(w.Save(dir.file("x.vcx").c_str()));
  EXPECT_EQ(testkit::ReadFileBytes(dir.file("x.vcx")), w.Bytes());
}

// Every opcode with its operands, assembled, written and read back into the
// same text.
TEST(QScriptCodeReader, EveryOpcodeWithItsOperandsReadsBack) {
  const std::string program =
      "assignoffset int 4\n"
      "= float 5\n"
      "+\n-\n*\n/\n%\n==\n!=\n<\n>\n<=\n>=\n||\n&&\n"
      "convert string\n"
      "addvar file 7 2\n"
      "killvar int -3\n"
      "pushconst int -123456\n"
      "pushconst float 2.5\n"
      "pushconst string 'hello there'\n"
      "pushconst string ''\n"
      "pushvar string 8\n"
      "pushvaroffset float 9\n"
      "pop\npopat\ncopytop\ncopyat\nlock\nunlock\n"
      "extfunc 1000000003\n"
      "interrupt\ngoto\nend\n";
  const std::vector<uint8_t> bytes = scriptasm::Asm(program);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(scriptasm::Disassemble(bytes), program);
  QScriptCodeReader r;
  ASSERT_TRUE(r.Read(bytes.data(), bytes.size(), Header()));
  // The program uses 31 different opcodes, and pushconst appears four times, which makes 34
  // instructions.
  ASSERT_EQ(r.Instructions().size(), 34u);
  for (int op = 0; op <= QSCRIPT_OP_LAST; op++) {
    bool seen = false;
    for (const QScriptInstruction& in : r.Instructions()) seen |= in.opcode == op;
    EXPECT_TRUE(seen) << op;
  }
  EXPECT_STREQ(r.Header().text.cstr(), "VScript");
  EXPECT_EQ(r.Header().version, 950);
  EXPECT_EQ(r.CodeStart(), 13);
}

TEST(QScriptCodeReader, OpcodeNamesAndOperandCounts) {
  EXPECT_STREQ(QScriptOpcodeName(QSCRIPT_OP_OR), "||");
  EXPECT_STREQ(QScriptOpcodeName(QSCRIPT_OP_AND), "&&");
  EXPECT_STREQ(QScriptOpcodeName(QSCRIPT_OP_PUSHVAR), "pushvar val");
  EXPECT_STREQ(QScriptOpcodeName(QSCRIPT_OP_COPY_TOP), "Copy top stack");
  // End has no name of its own although it is a valid opcode with 0 operands, while 31 has a name
  // but no place in a file. Whether an opcode is valid therefore shows in QScriptOperandCount,
  // where -1 means it isn't, and not in the name.
  EXPECT_STREQ(QScriptOpcodeName(QSCRIPT_OP_END), "undefined");
  EXPECT_STREQ(QScriptOpcodeName(-1), "undefined");
  EXPECT_STREQ(QScriptOpcodeName(QSCRIPT_OP_CHECK_INDEX), "check index");
  EXPECT_STREQ(QScriptOpcodeName(32), "undefined");
  EXPECT_EQ(QScriptOperandCount(QSCRIPT_OP_ADDVAR), 3);
  EXPECT_EQ(QScriptOperandCount(QSCRIPT_OP_END), 0);
  // 31 names the machine's index check, which no file holds as an opcode.
  EXPECT_EQ(QScriptOperandCount(QSCRIPT_OP_CHECK_INDEX), -1);
  EXPECT_EQ(QScriptOperandCount(32), -1);
}

TEST(QScriptCodeReader, HeaderChecks) {
  struct Row {
    const char* text;
    int version;
    int result;
  };
  const Row rows[] = {
      {"VScript", 950, QSCRIPT_LOADED},         {"VScript", 949, QSCRIPT_OLDER},
      {"VScript", 951, QSCRIPT_NEWER},          {"VScript", 952, QSCRIPT_NEWER},
      {"vscript", 950, QSCRIPT_NOT_SUPPORTED},  {"VScrip", 950, QSCRIPT_NOT_SUPPORTED},
      {"VScript ", 950, QSCRIPT_NOT_SUPPORTED}, {"", 950, QSCRIPT_NOT_SUPPORTED},
  };
  for (const Row& row : rows) {
    QScriptCodeWriter w(Header(row.text, row.version));
    w.End();
    QScriptHeader found;
    // Starts at a value that no row expects, so a start that CheckHeader leaves unset is noticed.
    size_t start = 99;
    EXPECT_EQ(QScriptCodeReader::CheckHeader(w.Bytes().data(), w.Bytes().size(), Header(), &found, &start),
              row.result)
        << row.text << " " << row.version;
    EXPECT_STREQ(found.text.cstr(), row.text);
    // A text that differs, even in case or by a trailing space, stops the reading before the
    // version. So vscript gives 2 + 7 = 9, while the VScript rows give 13 whether the version is
    // equal, older or newer.
    EXPECT_EQ(start, 2 + std::string(row.text).size() + (row.result == QSCRIPT_NOT_SUPPORTED ? 0 : 4));
  }
}

TEST(QScriptCodeReader, RefusesMalformedFilesWithAReport) {
  const std::vector<uint8_t> good = scriptasm::Asm("pushconst string 'abc'\npop\nend\n");
  // Fixes the layout that the offsets below rely on: pushconst at 13, its type at 17, the length
  // at 21, the characters at 23, pop at 26 and end at 30, 34 bytes in all. A change to the program
  // moves the cuts and the patched bytes with it.
  ASSERT_EQ(good.size(), 13u + 4 + 4 + 2 + 3 + 4 + 4);
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* report;
  };
  auto cut = [&](size_t n) {
    return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n));
  };
  // Byte 21 is the low byte of the string's length, so 3 becomes 255 with only 11 bytes left after
  // it.
  std::vector<uint8_t> longString = good;
  longString[21] = 0xFF;  // length 0x03FF runs past the end
  std::vector<uint8_t> badOp = good;
  badOp[26] = 32;
  std::vector<uint8_t> noEnd = good;
  noEnd[30] = QSCRIPT_OP_POP;
  const Row rows[] = {
      {"empty", {}, "not a supported script file"},
      {"text cut short", cut(5), "not a supported script file"},
      {"no version", cut(10), "not a supported script file"},
      {"header only", cut(13), "does not end with the end instruction"},
      {"operand cut short", cut(19), "operands of 'pushconst' at 13 run past the end"},
      {"string cut short", cut(23), "string constant at 13 runs past the end"},
      {"string length past the end", longString, "string constant at 13 runs past the end"},
      {"undefined opcode", badOp, "undefined opcode 32 at 26"},
      {"half a word", cut(good.size() - 2), "instruction cut short at 30"},
      {"no end instruction", noEnd, "does not end with the end instruction"},
      {"constant of a file", scriptasm::Asm("word 18\nword 10005\nword 0\nend\n"),
       "constant of type 10005 at 13"},
  };
  for (const Row& row : rows) {
    ReportCapture reports;
    QScriptCodeReader r;
    EXPECT_FALSE(r.Read(row.bytes.data(), row.bytes.size(), Header())) << row.what;
    EXPECT_TRUE(reports.Warned(row.report)) << row.what << ": " << reports.All();
  }
  QScriptCodeReader r;
  // The unedited file loads, so the refusals above come from the edits.
  EXPECT_TRUE(r.Read(good.data(), good.size(), Header()));
}

}  // namespace
