/*
 * Pins down the results of the system helpers: sleeping, bit and byte arithmetic, wildcard
 * matching, paths, files, processes and loading of libraries. The plain functions are checked
 * against tables of inputs and worked results, while the file and process tests work with real
 * files in a temporary folder that relative names refer to. Where a failure must be reported as
 * well as returned, a ReportCapture created beforehand collects the messages. Started programs run
 * on their own, so the tests poll for a file they leave behind. The open command and the power
 * saving hook are shared by the whole process, and the tests that change them set them again at
 * their end.
 */
#include <tessel/qos.h>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <platform/os_clock.h>

#include <tessel/qdynamiclibrary.h>
#include <tessel/qstring.h>
#include <testkit/reportcapture.h>

namespace fs = std::filesystem;

namespace {

// How long a test waits for what another thread or process does: generous
// enough for a loaded machine.
constexpr int kPatienceMs = 10000;

// The delay is cut to whole milliseconds: 1999 µs has to last at least 1000 µs, not 1999. A
// negative delay must simply return.
TEST(QOs, SleepMicroSleepsWholeMilliseconds) {
  QSleepMicro(999);  // below 1,000 µs only yields (no upper bound is checked: load varies)
  QSleepMicro(-5);
  const uint64_t t0 = platform::MonotonicUs();
  QSleepMicro(1999);
  const uint64_t slept = platform::MonotonicUs() - t0;
  EXPECT_GE(slept, 1000u);
}

TEST(QOs, PowersOfTwoAndBits) {
  // The nearest power rounds up, the floor rounds down: 65 gives 128 and 64, 3 gives 4 and 2, and
  // an exact power gives itself twice. Zero and negative input yield 1 and 0, so a floor of 0
  // means that no power fits.
  struct {
    int n, nearest, floor;
  } cases[] = {
      {64, 64, 64}, {65, 128, 64}, {0, 1, 0}, {1, 1, 1}, {-7, 1, 0}, {3, 4, 2}, {1 << 30, 1 << 30, 1 << 30}};
  for (auto& c : cases) {
    EXPECT_EQ(QNearestPowerOf2(c.n), c.nearest) << c.n;
    EXPECT_EQ(QFloorPowerOf2(c.n), c.floor) << c.n;
  }
  {
    ReportCapture cap;
    // Asking for rounding still rounds up, 5 to 8, and adds a report that names the limitation.
    EXPECT_EQ(QNearestPowerOf2(5, true), 8);
    EXPECT_TRUE(cap.Reported("QNearestPowerOf2(); rounding not yet implemented"));
  }
  // Zero has no set bit, yet the answer is 0, the same as for bit 0, so a caller who cares must
  // test for zero first. 0x50 is 0101 0000 in binary, whose lowest set bit is number 4.
  EXPECT_EQ(QLowestBit(0), 0);
  EXPECT_EQ(QLowestBit(1), 0);
  EXPECT_EQ(QLowestBit(0x50), 4);
  EXPECT_EQ(QLowestBit(0x80000000u), 31);
  EXPECT_EQ(QCountBits(0), 0);
  EXPECT_EQ(QCountBits(0xF0F0u), 8);
  EXPECT_EQ(QCountBits(0xFFFFFFFFu), 32);
}

TEST(QOs, QuantisationAndByteSwaps) {
  // The value is scaled by 255 and truncated: 0.5 gives 127.5 and so 127. Nothing is clamped: 2.0
  // gives 510, or 0x1FE, of which the low byte 0xFE remains.
  EXPECT_EQ(QFloatToByte(0.5f, 0.0f, 1.0f), 127);
  EXPECT_EQ(QFloatToByte(1.0f, 0.0f, 1.0f), 255);
  EXPECT_EQ(QFloatToByte(2.0f, 0.0f, 1.0f), 510 & 0xFF) << "low 8 bits";
  EXPECT_EQ(QFloatToByte(-1.0f / 255.0f, 0.0f, 1.0f), 0xFF) << "-1 truncated, low 8 bits";
  EXPECT_EQ(QFloatToByte(1.0f, 1.0f, 1.0f), 0) << "an empty range has no value";
  // The way back maps byte 0 to the lower bound and byte 255 exactly to the upper one.
  EXPECT_FLOAT_EQ(QByteToFloat(255, -1.0f, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(QByteToFloat(0, -1.0f, 1.0f), -1.0f);
  EXPECT_EQ(QSwapShort(0x1234), 0x3412);
  EXPECT_EQ(QSwapLong(0x12345678u), 0x78563412u);
  // Swapping the four bytes gives 0x3F800000, the IEEE bit pattern of 1.0f.
  uint32_t one_be = 0x0000803Fu;  // 1.0f stored big-endian, read little-endian
  EXPECT_EQ(QSwapFloat(one_be), 1.0f);
  uint16_t s[3] = {0x0102, 0x0304, 0xA0B0};
  QSwapShorts(s, 3);
  EXPECT_EQ(s[0], 0x0201);
  EXPECT_EQ(s[2], 0xB0A0);
  uint32_t l[2] = {0x01020304u, 0xAABBCCDDu};
  QSwapLongs(l, 2);
  EXPECT_EQ(l[0], 0x04030201u);
  EXPECT_EQ(l[1], 0xDDCCBBAAu);
  // 1.0f and -2.0f as read raw from a big-endian file.
  const uint32_t raw[2] = {0x0000803Fu, 0x000000C0u};
  // The raw words are copied as bytes, since a conversion from integer to float would change the
  // bit patterns. 0x000000C0 swaps to 0xC0000000, which is -2.0f.
  float f[2];
  std::memcpy(f, raw, sizeof(f));
  QSwapLongs(f, 2);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], -2.0f);
  int32_t n[1] = {0x01020304};
  QSwapLongs(n, 1);
  EXPECT_EQ(n[0], 0x04030201);
}

TEST(QOs, HexDumpGroupsEightBytes) {
  ReportCapture cap;
  const unsigned char b[10] = {0, 1, 2, 3, 4, 5, 6, 0xAB, 0xFE, 0xFF};
  QHexDump(b, 10);
  ASSERT_EQ(cap.Debug().size(), 1u);
  const std::string& line = cap.Debug()[0];
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. What
  // stands between the prefix and the colon is left unchecked.
  EXPECT_EQ(line.rfind("Hex 0x", 0), 0u);
  EXPECT_NE(line.find(": 00 01 02 03 04 05 06 ab fe ff\n"), std::string::npos) << line;
}

TEST(QOs, WildcardMatching) {
  // The rules behind the table: letter case is ignored, '*' also matches nothing, '?' needs
  // exactly one character, a leading '!' inverts the answer and parentheses only group. An empty
  // pattern matches just the empty name.
  struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.DOF", "car.dof", true},
      {"a?c", "abc", true},
      {"!*.tmp", "x.tmp", false},
      {"!*.tmp", "x.ini", true},
      {"(ab)c", "abc", true},
      {"abc?", "abc", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a*c", "abbbc", true},
      {"a*c", "abbb", false},
      {"*a", "", false},
      {"track*.ini", "TRACK_old.INI", true},
  };
  for (auto& c : cases) EXPECT_EQ(QMatchWildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  // Many stars against a long name that almost matches: answered at once,
  // not after an exponential search (the test would not end otherwise).
  const std::string name(400, 'a');
  // The name holds no 'b', so the first pattern must fail however the stars are divided up.
  // Without the 'b' the same pattern matches, and '!' turns the failure into a match.
  EXPECT_FALSE(QMatchWildcard("*a*a*a*a*a*a*a*a*a*a*a*a*b", name.c_str()));
  EXPECT_TRUE(QMatchWildcard("*a*a*a*a*a*a*a*a*a*a*a*a*", name.c_str()));
  EXPECT_TRUE(QMatchWildcard("!*a*a*a*a*a*a*a*a*a*a*a*a*b", name.c_str()));
}

TEST(QOs, WildcardWorkStaysBoundedForAnyPattern) {
  // Patterns far longer than any name: many stars that almost match, and a
  // million '!' (an even count cancels) before a plain pattern. Each is
  // answered in pattern length x name length steps, without deep recursion.
  const std::string name(400, 'a');
  // This makes 16,600 characters that require 8,300 a's, while the name has 400.
  std::string stars;
  for (int i = 0; i < 8300; i++) stars += "*a";
  // One million is even, so these cancel out and "*.tmp" matches x.tmp. One more in front makes
  // the count odd and inverts the result. Inside the parentheses the same count has to cancel
  // again.
  const std::string bangs(1000000, '!');
  const struct {
    std::string pattern;
    const char* name;
    bool match;
  } cases[] = {
      {stars + "b", name.c_str(), false},
      {stars, name.c_str(), false},  // more a's than the name holds
      {"*" + std::string(16600, 'a'), name.c_str(), false},
      {bangs + "*.tmp", "x.tmp", true},
      {"!" + bangs + "*.tmp", "x.tmp", false},
      {bangs + "(" + bangs + ")*", "", true},
  };
  // Only the first 20 characters of a pattern are printed, as a failure would otherwise dump up to
  // two million of them.
  for (const auto& c : cases)
    EXPECT_EQ(QMatchWildcard(c.pattern.c_str(), c.name), c.match)
        << c.pattern.substr(0, 20) << " / " << c.name;
}

TEST(QOs, PathPieces) {
  // ".." removes the last component instead of being appended. The root survives, so "/a" becomes
  // "/", while a single relative component leaves an empty path, and going up from an empty path
  // stays empty.
  struct {
    const char* path;
    const char* comp;
    const char* out;
  } join[] = {{"/", "data", "/data"}, {"a/b", "..", "a"}, {"/a", "..", "/"},       {"a", "..", ""},
              {"", "..", ""},         {"a", "b", "a/b"},  {"/a/b/c", "..", "/a/b"}};
  for (auto& c : join) {
    qstring out;
    QAddPathComponent(c.path, c.comp, out);
    EXPECT_STREQ(out.cstr(), c.out) << c.path << " + " << c.comp;
  }
  const char* gz = "archive.tar.gz";
  // The extension begins at its dot: index 11 is the last dot of the name, so the result is ".gz"
  // and not ".tar.gz". The result points into the caller's string and lives no longer than that.
  EXPECT_EQ(QFileExtensionPart(gz), gz + 11);
  // A name without a dot gives null, but an empty name gives an empty string, so callers have to
  // expect both.
  EXPECT_EQ(QFileExtensionPart("README"), nullptr);
  EXPECT_STREQ(QFileExtensionPart(""), "");
  EXPECT_STREQ(QFileNamePart("data\\cars/default\\car.ini"), "car.ini");
  EXPECT_STREQ(QFileNamePart("car.ini"), "car.ini");
  EXPECT_EQ(QFileNamePart(nullptr), nullptr);
  // The size counts the terminator: four bytes hold "abc" and the zero, and a size of 1 leaves
  // room for the zero alone.
  char buf[4];
  QStrNCopy(buf, sizeof(buf), "abcdef");
  EXPECT_STREQ(buf, "abc");
  QStrNCopy(buf, 1, "xyz");
  EXPECT_STREQ(buf, "");
}

TEST(QOs, PlainNamesStayInTheirFolder) {
  for (const char* ok : {"ringwood", "Sample_Car-2", "v1.2", ".hidden", "a.b.c", "x"})
    EXPECT_TRUE(QIsPlainName(ok)) << ok;
  // Single dots are fine inside a name, but two in a row are refused even in the middle, as in
  // "a..b". Both separators, the colon, white space and bytes beyond ASCII are refused too.
  for (const char* bad : {"", ".", "..", "../etc", "a/b", "a\\b", "/abs", "c:x", "a..b", "name ", "t\tab",
                          "caf\xE9", "semi;colon"})
    EXPECT_FALSE(QIsPlainName(bad)) << bad;
  EXPECT_FALSE(QIsPlainName(nullptr));
}

// Each test gets a folder of its own, so relative names can't meet files left by another test.
class QOs_Files : public ::testing::Test {
 protected:
  testkit::TempDir dir{true};
};

TEST_F(QOs_Files, ExistenceSizeAndFolders) {
  // The folders and the file are created in mixed case and then looked up in other spellings, with
  // backslashes too. QResolvePath has to return the spelling found on disk.
  fs::create_directories("Data/Cars");
  testkit::WriteFile("Data/Cars/Car.ini", "12345");
  EXPECT_TRUE(QFileExists("data\\cars\\car.INI"));
  EXPECT_FALSE(QFileExists(""));
  EXPECT_FALSE(QFileExists(nullptr));
  EXPECT_FALSE(QFileExists("data/cars")) << "a folder is no file";
  EXPECT_TRUE(QIsDirectory("data/cars"));
  EXPECT_TRUE(QIsDirectory("DATA"));
  EXPECT_FALSE(QIsDirectory("data/cars/car.ini"));
  EXPECT_FALSE(QIsDirectory(""));
  EXPECT_EQ(QFileSize("data/cars/car.ini"), 5);
  EXPECT_EQ(QFileSize("missing"), -1);
  EXPECT_STREQ(QResolvePath("data\\CARS\\car.ini"), "Data/Cars/Car.ini");
  EXPECT_EQ(QResolvePath(nullptr), nullptr);
  FILE* f = QFOpen("DATA/cars/CAR.ini", "rb");
  ASSERT_NE(f, nullptr);
  QFClose(f);
  QFClose(nullptr);
  EXPECT_EQ(QFOpen("nothere.txt", "rb"), nullptr);
}

TEST_F(QOs_Files, ReadWriteCopyAndRemove) {
  // The zero in the middle shows that the length decides and not a terminator. Seven bytes are
  // written: three letters, the zero and three letters.
  const char data[] = "abc\0def";
  ASSERT_TRUE(QWriteFile("blob.bin", data, 7));
  char back[8] = {};
  EXPECT_TRUE(QReadFile("BLOB.bin", back, 7));
  EXPECT_EQ(std::memcmp(back, data, 7), 0);
  EXPECT_FALSE(QReadFile("blob.bin", back, 8)) << "fewer bytes than asked";
  EXPECT_FALSE(QReadFile("none.bin", back, 1));
  // A copy spanning several 1,024-byte blocks.
  std::string big(3000, 'x');
  // 3,000 bytes make two full blocks and a rest of 952, so the copy also has to handle a short
  // last block.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
  ASSERT_TRUE(QWriteFile("big.bin", big.data(), int(big.size())));
  EXPECT_TRUE(QCopyFile("big.bin", "Copy.bin"));
  EXPECT_EQ(testkit::ReadFile("Copy.bin"), big);
  EXPECT_FALSE(QCopyFile("none.bin", "x.bin"));
  EXPECT_FALSE(QCopyFile("big.bin", "nofolder/x.bin"));
  EXPECT_TRUE(QRemoveFile("copy.BIN"));
  EXPECT_FALSE(QFileExists("Copy.bin"));
  EXPECT_FALSE(QRemoveFile("Copy.bin"));
  EXPECT_FALSE(QWriteFile("nofolder/x.bin", data, 1));
}

TEST_F(QOs_Files, CreateDirMakesOneMissingParentOnly) {
  EXPECT_TRUE(QCreateDir("out/new"));
  EXPECT_TRUE(QIsDirectory("out/new"));
  EXPECT_TRUE(QCreateDir("out/new")) << "an existing folder is success";
  // Both "a" and "a/b" are missing here, one more than may be created. The refusal must come
  // before anything is made, hence the check that "a" does not exist.
  EXPECT_FALSE(QCreateDir("a/b/c"));
  EXPECT_FALSE(QIsDirectory("a"));
  EXPECT_FALSE(QCreateDir("m1\\m2\\m3")) << "backslashes separate too";
  // "out" exists from the first call, so "OUT" must lead to it instead of creating a second folder
  // beside it.
  EXPECT_TRUE(QCreateDir("OUT\\win")) << "the parent is found through the path hook";
  EXPECT_TRUE(QIsDirectory("out/win"));
  EXPECT_TRUE(QMkDir("one"));
  // Unlike QCreateDir, QMkDir treats an existing folder as a failure.
  EXPECT_FALSE(QMkDir("one"));
  EXPECT_TRUE(QRemoveDir("ONE"));
  EXPECT_FALSE(QRemoveDir("out")) << "not empty";
}

TEST_F(QOs_Files, CurrentDirectory) {
  fs::create_directories("Sub");
  qstring before;
  QGetCurrentDir(before);
  EXPECT_EQ(fs::path(before.cstr()), fs::current_path());
  EXPECT_EQ(QSetCurrentDir("sub"), 0);
  // Eight bytes hold seven characters and the terminator. The expected length of 7 relies on the
  // temporary folder's path being at least that long.
  char buf[8];
  QGetCurrentDir(buf, sizeof(buf));
  EXPECT_EQ(std::strlen(buf), 7u) << "cut to the buffer";
  // Going back first makes the next check meaningful: after the failed change the current folder
  // must still be this one.
  EXPECT_EQ(QSetCurrentDir(before), 0);
  EXPECT_EQ(QSetCurrentDir("missing-folder"), -1);
  EXPECT_EQ(fs::current_path(), fs::path(before.cstr()));
}

TEST(QOs, HostAndUserNames) {
  qstring host, user;
  QGetHostName(host);
  QGetUserName(user);
  EXPECT_GT(host.Length(), 0);
  EXPECT_GT(user.Length(), 0);
}

TEST(QOs, RunStartsProgramsWithoutAShell) {
  testkit::TempDir dir(true);
  // The parameters reach the program as separate arguments; shell syntax in
  // them stays plain text.
  // The script writes its answer aside and renames it when complete.
  testkit::WriteFile(
      "args.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > got.tmp\nmv got.tmp got.txt\n");
  fs::permissions("args.sh", fs::perms::owner_all);
  // Quotes keep "two words" together as one argument, and the other spaces separate, which makes
  // five arguments in all. A shell would have run touch and created "pwned".
  ASSERT_TRUE(QRun("args.sh", "one \"two words\" ;touch pwned $(id)"));
  // QRun does not wait for the script to end. Since the script renames its finished file into
  // place, got.txt is complete as soon as it exists.
  ASSERT_TRUE(platform::PollUntil([] { return fs::exists("got.txt"); }, kPatienceMs));
  EXPECT_EQ(testkit::ReadFile("got.txt"), "[one][two words][;touch][pwned][$(id)]");
  EXPECT_FALSE(fs::exists("pwned"));
  ASSERT_TRUE(QRun("true"));  // found on PATH
  ReportCapture cap;
  EXPECT_FALSE(QRun("./no-such-program"));
  EXPECT_TRUE(cap.Reported("QRun: can't execute process (./no-such-program)"));
}

TEST(QOs, DocumentsOpenThroughTheOpenCommand) {
  testkit::TempDir dir(true);
  // The script changes to its own folder first, so its answer lands beside it wherever it was
  // started.
  testkit::WriteFile("opener.sh",
                     "#!/bin/sh\ncd \"$(dirname \"$0\")\" && printf '%s' \"$1\" > opened.tmp && "
                     "mv opened.tmp opened.txt\n");
  fs::permissions("opener.sh", fs::perms::owner_all);
  testkit::WriteFile("Report.txt", "r");
  // The open command holds for the whole process, so it is set back to xdg-open at the end.
  // Otherwise later callers would keep pointing to a script in this test's folder.
  QSetOpenCommand((dir.path() / "opener.sh").c_str());
  EXPECT_TRUE(QNotePad("report.TXT"));
  ASSERT_TRUE(platform::PollUntil([] { return fs::exists("opened.txt"); }, kPatienceMs));
  // The document was asked for as "report.TXT", so the opener receives the name as it is spelled
  // on disk.
  EXPECT_EQ(testkit::ReadFile("opened.txt"), "Report.txt");
  // Without this the next poll would succeed at once on the old file.
  fs::remove("opened.txt");
  // A document handed to QRun opens the same way.
  EXPECT_TRUE(QRun("report.txt"));
  ASSERT_TRUE(platform::PollUntil([] { return fs::exists("opened.txt"); }, kPatienceMs));
  EXPECT_EQ(testkit::ReadFile("opened.txt"), "Report.txt");
  ReportCapture cap;
  QSetOpenCommand("");
  EXPECT_FALSE(QNotePad("report.txt"));
  EXPECT_TRUE(cap.Reported("QNotePad: can't open report.txt"));
  QSetOpenCommand("xdg-open");
}

TEST(QOs, AnOpenerThatGivesUpAtOnceOpenedNothing) {
  testkit::TempDir dir(true);
  testkit::WriteFile("report.txt", "r");
  // An opener with no program for the file ends at once with an error (as
  // xdg-open does); one that keeps running has handed the file on.
  struct Case {
    const char* script;
    bool opened;
  } cases[] = {{"#!/bin/sh\nexit 3\n", false},
               {"#!/bin/sh\nexit 0\n", true},
               {"#!/bin/sh\nexec sleep 1 </dev/null >/dev/null 2>&1\n", true}};
  // Each round overwrites the same script. An exit code of 3 counts as a failure, while an exit
  // code of 0 and a program that is still running both count as opened.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    testkit::WriteFile("opener.sh", c.script);
    fs::permissions("opener.sh", fs::perms::owner_all);
    QSetOpenCommand((dir.path() / "opener.sh").c_str());
    // A new capture for each round keeps the report of an earlier case out of this one.
    ReportCapture cap;
    EXPECT_EQ(QNotePad("report.txt"), c.opened);
    EXPECT_EQ(cap.Reported("QNotePad: can't open report.txt"), !c.opened) << cap.All();
  }
  QSetOpenCommand("xdg-open");
}

TEST(QOs, ProcessesByNameOfTheUsersOwn) {
  testkit::TempDir dir(true);
  // The process id in the name keeps programs started by another run of the tests out of the
  // counts.
  const std::string name = "VtProc" + std::to_string(::getpid());
  fs::copy_file("/usr/bin/sleep", name);
  // Both are running under their name once started (the start returns
  // after the program was loaded).
  ASSERT_TRUE(QRun(name.c_str(), "30"));
  ASSERT_TRUE(QRun(name.c_str(), "30"));
  std::string upper = name;
  // toupper is undefined for negative values, which a plain char may hold, hence the cast.
  for (char& c : upper) c = char(std::toupper((unsigned char)c));
  EXPECT_TRUE(QFindProcess(upper.c_str())) << "case is ignored";
  EXPECT_TRUE(QFindProcess((name + ".exe").c_str())) << "a Windows name finds it too";
  EXPECT_EQ(QCountProcesses(name.c_str()), 2);
  // The count is taken straight after the kill, so QKillProcess must not return while the process
  // can still be found.
  EXPECT_TRUE(QKillProcess(name.c_str()));
  EXPECT_EQ(QCountProcesses(name.c_str()), 1) << "only the first one";
  EXPECT_TRUE(QKillProcess(name.c_str()));
  EXPECT_FALSE(QFindProcess(name.c_str()));
  EXPECT_FALSE(QKillProcess(name.c_str()));
  EXPECT_EQ(QCountProcesses(""), 0);
}

TEST(QOs, ScreenSaverWakeUpChangesNothingElse) {
  // Without the toolkit's hook the request stays pending; the hook set later
  // is called once for it, and again for every later request.
  static int calls;
  // The hook is a plain function without captures, so the counter has to be static, and it is
  // reset in case the test runs more than once in a process.
  calls = 0;
  QSetPowerSavingHook(nullptr);
  QPowerSavingWakeUp();
  EXPECT_TRUE(QPowerSavingWanted());
  EXPECT_EQ(calls, 0);
  // Setting the hook delivers the pending request at once, which makes the first call. The next
  // request calls it directly and makes the second.
  QSetPowerSavingHook([] { ++calls; });
  EXPECT_EQ(calls, 1);
  QPowerSavingWakeUp();
  EXPECT_EQ(calls, 2);
  QSetPowerSavingHook(nullptr);
}

TEST(QDynamicLibrary, LoadsAndReportsWhatIsMissing) {
  ReportCapture cap;
  QDynamicLibrary m("libm.so.6");
  ASSERT_TRUE(m.IsValid());
  // GetSymbol knows nothing of the function's type, so the cast must name the exact signature of
  // cos.
  auto cosine = reinterpret_cast<double (*)(double)>(m.GetSymbol("cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(m.GetSymbol("vt_none"), nullptr);
  EXPECT_TRUE(cap.Reported("Failed to load symbol(vt_none) from library(libm.so.6)\n"));
  QDynamicLibrary bad("vt-missing.dll");
  EXPECT_FALSE(bad.IsValid());
  EXPECT_TRUE(cap.Reported("QDynamicLibrary could not load: \"vt-missing.dll\"\n"));
  // Asking an invalid library for a symbol is allowed: it gives null, with a message different
  // from the one for a missing symbol.
  EXPECT_EQ(bad.GetSymbol("x"), nullptr);
  EXPECT_TRUE(cap.Reported("QDynamicLibrary: Didn't load symbol 'x' because library wasn't valid!\n"));
}

}  // namespace
