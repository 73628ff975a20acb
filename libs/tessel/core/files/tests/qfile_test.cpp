// QFile: memory and stream files read through one interface, push-back,
// little- and big-endian values, string fields, text lines and tokens.
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qstring.h>

#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One file's content, opened both ways: preloaded into memory and as a
// stream. Behaviour that must not depend on the kind runs over both.
struct BothKinds {
  explicit BothKinds(const std::string& content) : dir(true) { testkit::WriteFile("f.bin", content); }
  testkit::TempDir dir;
};

}  // namespace

// A memory file of 3 bytes: three reads give the bytes with no end seen;
// the fourth gives 255 and the end.
TEST(QFile_Memory, EndIsSeenOnlyAfterReadingPastIt) {
  uint8_t bytes[3] = {'a', 0xFF, 'c'};
  QFile f("mem", bytes, 3);
  EXPECT_TRUE(f.IsOpen());
  EXPECT_STREQ(f.ClassName(), "QFile");
  EXPECT_EQ(f.GetChar(), 'a');
  EXPECT_EQ(f.GetChar(), 0xFF);
  EXPECT_EQ(f.GetChar(), 'c');
  EXPECT_FALSE(f.IsEOF());
  EXPECT_EQ(f.GetChar(), 255);
  EXPECT_TRUE(f.IsEOF());
  // A pushed-back character hides the end and comes back first.
  f.UnGetChar('x');
  EXPECT_FALSE(f.IsEOF());
  f.UnGetChar('y');  // replaces the first
  EXPECT_EQ(f.GetChar(), 'y');
  EXPECT_TRUE(f.IsEOF());
}

TEST(QFile_Memory, ReadsAreCutAtTheEndAndPushBackComesFirst) {
  uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  QFile f("mem", bytes, 6);
  EXPECT_TRUE(f.Seek(4));
  uint8_t out[4] = {};
  EXPECT_EQ(f.Read(out, 4), 2);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[1], 6);
  f.Seek(0);
  f.UnGetChar(9);
  EXPECT_EQ(f.Read(out, 3), 2) << "counts the bytes after the pushed-back one";
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(out[2], 2);
  // Seeks clamp into the buffer; from the end they move back.
  f.Seek(100);
  EXPECT_EQ(f.Tell(), 6);
  f.Seek(-5);
  EXPECT_EQ(f.Tell(), 0);
  f.Seek(2, QFile::S_END);
  EXPECT_EQ(f.Tell(), 4);
  f.Seek(-2, QFile::S_END);
  EXPECT_EQ(f.Tell(), 4);
  f.Seek(1, QFile::S_CUR);
  EXPECT_EQ(f.Tell(), 5);
  EXPECT_EQ(f.Size(), 6);
  // A memory file writes nothing.
  EXPECT_EQ(f.Write("abc"), 0);
  ReportCapture reports;
  EXPECT_FALSE(f.PutChar('x'));
  EXPECT_TRUE(reports.Reported("QFile:PutChar() not supported for memory files"));
}

// Little-endian values, big-endian values and string fields, written to a
// file and read back from it preloaded and as a stream.
TEST(QFile_Values, WrittenValuesReadBackFromMemoryAndStream) {
  testkit::TempDir dir(true);
  {
    QFile w("v.bin", QFile::WRITE);
    ASSERT_TRUE(w.IsOpen());
    EXPECT_TRUE(w.Write(static_cast<int16_t>(-2)));
    EXPECT_TRUE(w.Write(static_cast<int32_t>(0x12345678)));
    EXPECT_TRUE(w.Write(1.5f));
    EXPECT_EQ(w.WriteString(qstring("hello")), 7);
    EXPECT_EQ(w.WriteString(qstring("")), 2);
    EXPECT_EQ(w.Write("\x12\x34\xAB\xCD\xEF\x01", 6), 6);
    int slot = w.WriteLengthSlot();
    w.Write("xyz");
    w.FillLengthSlot(slot);
    w.WriteText(qstring("end"));
  }
  const std::string bytes = testkit::ReadFile("v.bin");
  EXPECT_EQ(bytes.substr(0, 6), std::string("\xFE\xFF\x78\x56\x34\x12", 6));
  EXPECT_EQ(bytes.substr(10, 7), std::string("\x05\x00hello", 7));
  EXPECT_EQ(bytes.substr(25, 7), std::string("\x07\x00\x00\x00xyz", 7))
      << "slot holds the distance to its fill";

  for (int flags : {int(QFile::READ), QFile::READ | QFile::MEMORY}) {
    QFile f("v.bin", flags);
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(f.IsMemory(), (flags & QFile::MEMORY) != 0);
    int16_t s = 0;
    int32_t l = 0;
    float x = 0;
    qstring str;
    EXPECT_TRUE(f.Read(&s));
    EXPECT_EQ(s, -2);
    EXPECT_TRUE(f.Read(&l));
    EXPECT_EQ(l, 0x12345678);
    EXPECT_TRUE(f.Read(&x));
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(f.Read(str), 5);
    EXPECT_STREQ(str.cstr(), "hello");
    EXPECT_EQ(f.Read(str), 0);
    EXPECT_STREQ(str.cstr(), "");
    EXPECT_TRUE(f.ReadSwapped(&s));
    EXPECT_EQ(s, 0x1234);
    EXPECT_TRUE(f.ReadSwapped(&l));
    EXPECT_EQ(static_cast<uint32_t>(l), 0xABCDEF01u);
    f.Seek(-3, QFile::S_END);
    uint8_t tail[3];
    EXPECT_EQ(f.Read(tail, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tail), 3), "end");
    EXPECT_FALSE(f.Read(&l)) << "a value cut by the end reports false";
    EXPECT_EQ(l, 0);
  }
}

TEST(QFile_Values, OverlongStringFieldsAreRefused) {
  testkit::TempDir dir(true);
  ReportCapture reports;
  QFile w("s.bin", QFile::WRITE);
  std::string big(32768, 'a');
  EXPECT_EQ(w.WriteString(qstring(big.c_str())), 0);
  EXPECT_TRUE(reports.Reported("too long"));
  EXPECT_EQ(w.WriteString(qstring(big.c_str() + 1)), 2 + 32767);
}

// Preloading: binary reading only; an empty file stays a stream.
TEST(QFile_Preload, OnlyBinaryReadingOfNonEmptyFilesPreloads) {
  testkit::TempDir dir(true);
  ReportCapture reports;
  testkit::WriteFile("full.txt", "abc");
  testkit::WriteFile("empty.txt", "");
  QFile full("full.txt", QFile::READ | QFile::MEMORY);
  EXPECT_TRUE(full.IsMemory());
  EXPECT_EQ(full.GetFP(), nullptr) << "the stream is closed after the preload";
  QFile empty("empty.txt", QFile::READ | QFile::MEMORY);
  EXPECT_TRUE(empty.IsOpen());
  EXPECT_FALSE(empty.IsMemory());
  QFile text("full.txt", QFile::READ_TEXT | QFile::MEMORY);
  EXPECT_FALSE(text.IsMemory());
  EXPECT_TRUE(reports.Reported("READ_TEXT and MEMORY flags are incompatible"));
  QFile app("full.txt", QFile::APPEND | QFile::MEMORY);
  EXPECT_FALSE(app.IsMemory());
  EXPECT_TRUE(reports.Reported("MEMORY req'd for 'full.txt' but incompatible mode given"));
  QFile missing("missing.txt", QFile::READ | QFile::MEMORY);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_TRUE(missing.IsEOF());
  QFile nomode("full.txt", 9);
  EXPECT_FALSE(nomode.IsOpen());
  // A folder opens as no file, in every mode (reading one would otherwise
  // give an empty "file").
  std::filesystem::create_directory("folder");
  for (int flags :
       {int(QFile::READ), QFile::READ | QFile::MEMORY, int(QFile::READ_TEXT), int(QFile::UPDATE)}) {
    QFile dir_file("folder", flags);
    EXPECT_FALSE(dir_file.IsOpen()) << flags;
  }
}

// Names made on Windows: backslashes and another letter case still open
// the file.
TEST(QFile_Paths, WindowsNamesOpenExistingFiles) {
  testkit::TempDir dir(true);
  std::filesystem::create_directories("Data/Cars");
  testkit::WriteFile("Data/Cars/Car.ini", "x");
  QFile f("data\\cars\\CAR.INI");
  EXPECT_TRUE(f.IsOpen());
}

TEST(QFile_Lines, EightBitLinesDropCarriageReturnsAndSplitLongLines) {
  std::string longline(QFile::MAX_LINE + 5, 'q');
  BothKinds files("one\r\ntw\ro\n\n" + longline + "\nlast");
  for (int flags : {int(QFile::READ), QFile::READ | QFile::MEMORY}) {
    QFile f("f.bin", flags);
    qstring line;
    std::vector<std::string> lines;
    for (;;) {
      f.GetLine(line);
      if (f.IsEOF() && line.IsEmpty()) break;
      lines.emplace_back(line.cstr());
      if (f.IsEOF()) break;
    }
    std::vector<std::string> expect = {"one", "two", "", std::string(QFile::MAX_LINE, 'q'), "qqqqq", "last"};
    EXPECT_EQ(lines, expect) << "flags " << flags;
  }
}

TEST(QFile_Lines, WideLinesReadUtf16Units) {
  // "ab\r\n", U+20AC, "\n", "z" as UTF-16 little-endian.
  std::string bytes("a\0b\0\r\0\n\0\xAC\x20\n\0z\0", 14);
  uint8_t buf[14];
  std::memcpy(buf, bytes.data(), 14);
  QFile f("w", buf, 14);
  f.SetUnicode(true);
  EXPECT_TRUE(f.IsUnicode());
  qstring line;
  f.GetLine(line);
  ASSERT_TRUE(line.IsWide());
  ASSERT_EQ(line.Length(), 2);
  EXPECT_EQ(line.wstr()[0], 'a');
  EXPECT_EQ(line.wstr()[1], 'b');
  f.GetLine(line);
  ASSERT_EQ(line.Length(), 1);
  EXPECT_EQ(line.wstr()[0], 0x20AC);
  f.GetLine(line);
  ASSERT_EQ(line.Length(), 1);
  EXPECT_EQ(line.wstr()[0], 'z');
  EXPECT_TRUE(f.IsEOF());
}

TEST(QFile_Text, TokensQuotedStringsAndFindLine) {
  BothKinds files("  \"a b\"  c\n\t word2 \"unterminated");
  for (int flags : {int(QFile::READ), QFile::READ | QFile::MEMORY}) {
    QFile f("f.bin", flags);
    char buf[64];
    EXPECT_EQ(f.GetString(buf, sizeof(buf)), 3);
    EXPECT_STREQ(buf, "a b");
    qstring s;
    f.GetString(s);
    EXPECT_STREQ(s.cstr(), "c");
    EXPECT_EQ(f.GetString(buf, 4), 3) << "cut at size-1";
    EXPECT_STREQ(buf, "wor");
    EXPECT_EQ(f.GetString(buf, -1), 2);
    EXPECT_STREQ(buf, "d2");
    EXPECT_EQ(f.GetString(buf, sizeof(buf)), 12);
    EXPECT_STREQ(buf, "unterminated");
    EXPECT_EQ(f.GetString(buf, sizeof(buf)), 0);
  }
  testkit::WriteFile("find.txt", "alpha\r\nbeta\ngamma");
  QFile f("find.txt", QFile::READ | QFile::MEMORY);
  EXPECT_TRUE(f.FindLine("beta"));
  EXPECT_TRUE(f.FindLine("gamma"));
  f.Seek(0);
  EXPECT_FALSE(f.FindLine("delta"));
  // Lines are compared cut at 255 characters; the rest of a longer line is
  // skipped, not taken as a line of its own.
  testkit::WriteFile("long.txt", std::string(300, 'x') + "\nend\n");
  QFile g("long.txt", QFile::READ | QFile::MEMORY);
  EXPECT_TRUE(g.FindLine(std::string(255, 'x').c_str()));
  EXPECT_TRUE(g.FindLine("end"));
  for (int n : {256, 300, 45}) {
    g.Seek(0);
    EXPECT_FALSE(g.FindLine(std::string(size_t(n), 'x').c_str())) << n;
  }
}

TEST(QFile_Text, ReadLineKeepsTheLineFeedLikeFgets) {
  uint8_t bytes[] = {'a', 'b', '\n', 'c', 'd', 'e', 'f'};
  QFile f("m", bytes, sizeof(bytes));
  char buf[4];
  EXPECT_TRUE(f.ReadLine(buf, sizeof(buf)));
  EXPECT_STREQ(buf, "ab\n");
  EXPECT_TRUE(f.ReadLine(buf, sizeof(buf)));
  EXPECT_STREQ(buf, "cde");
  EXPECT_TRUE(f.ReadLine(buf, sizeof(buf)));
  EXPECT_STREQ(buf, "f");
  EXPECT_FALSE(f.ReadLine(buf, sizeof(buf)));
}

TEST(QFile_Write, WriteAtReturnsToTheCurrentPositionAndStreamsCanBeTakenOver) {
  testkit::TempDir dir(true);
  {
    QFile w("w.bin", QFile::CREATE_UPDATE);
    w.Write("0123456789");
    EXPECT_EQ(w.WriteAt(2, "ab", 2), 2);
    EXPECT_EQ(w.Tell(), 10);
    EXPECT_TRUE(w.PutChar('!'));
    w.Flush();
    EXPECT_EQ(w.Size(), 11);
  }
  EXPECT_EQ(testkit::ReadFile("w.bin"), "01ab456789!");
  ReportCapture reports;
  FILE* fp = std::fopen("w.bin", "rb");
  ASSERT_NE(fp, nullptr);
  QFile taken("w.bin", fp, QFile::READ | QFile::MEMORY);
  EXPECT_TRUE(reports.Reported("can't use memory mapping with 'fp' takeover"));
  EXPECT_FALSE(taken.IsMemory());
  EXPECT_EQ(taken.GetChar(), '0');
}
