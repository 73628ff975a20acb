// "AR01" archives: a fixture whose bytes were worked out by hand from the
// format, archives written and read back, extraction, progress reports and
// damaged archives that must fail cleanly.
#include <tessel/qalloc.h>
#include <tessel/qarchive.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qstring.h>

#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, int v) {
  QByteWriter(&b).U16LE(static_cast<uint16_t>(v));
}

void Put32(Bytes& b, int32_t v) {
  QByteWriter(&b).S32LE(v);
}

void PutText(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
}

// The member "a.txt" holding "abcabcabcd" and 20 'z': one chunk of three
// literals, a back-reference (distance 3, length 6), a literal and a run.
Bytes HandMadeArchive() {
  Bytes b;
  PutText(b, "AR01");
  b.push_back('D');
  Put16(b, 13);
  for (int v :
       {0x40, 0x14, 0x00, int('a'), int('b'), int('c'), 0x00, 0x33, int('d'), 0x00, 0x00, 0x04, int('z')})
    b.push_back(static_cast<uint8_t>(v));
  Put16(b, 0);
  PutText(b, std::string("a.txt") + '\0');
  Put32(b, 4);
  Put32(b, 30);
  Put32(b, 22);
  return b;
}

const std::string kHandMadeContent = "abcabcabcd" + std::string(20, 'z');

Bytes MixedData(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b;
  static const char* words[] = {"track ", "model ", "texture=", "data/cars/", "\r\n", "shader_", "1.000000 "};
  while (b.size() < n) {
    switch (rng() % 4) {
      case 0:
        for (int i = 0; i < 50; ++i) PutText(b, words[rng() % 7]);
        break;
      case 1:
        for (int i = 0; i < 300; ++i) b.push_back(static_cast<uint8_t>(rng()));
        break;
      case 2:
        b.insert(b.end(), 20 + rng() % 6000, static_cast<uint8_t>(rng()));
        break;
      default:
        for (int i = 0; i < 200; ++i) Put32(b, static_cast<int32_t>(i * 16 + (rng() % 3)));
    }
  }
  b.resize(n);
  return b;
}

}  // namespace

// The hand-made bytes read as an archive, and writing the same content
// gives the same bytes.
TEST(QArchive_Format, HandMadeFixtureReadsAndIsReproducedByTheWriter) {
  ReportCapture reports;
  testkit::TempDir dir(true);
  testkit::WriteFile("hand.ar", HandMadeArchive());
  {
    QArchive ar("hand.ar");
    ASSERT_TRUE(ar.IsOpen());
    EXPECT_STREQ(ar.ClassName(), "QArchive");
    EXPECT_EQ(ar.GetDataEnd(), 22);
    qstring name;
    int offset = -1, size = -1;
    ar.RewindDirectory();
    ASSERT_TRUE(ar.NextEntry(name, &offset, &size));
    EXPECT_STREQ(name.cstr(), "a.txt");
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(size, 30);
    EXPECT_FALSE(ar.NextEntry(name, &offset, &size));

    QFile* f = ar.OpenFile("a.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsMemory());
    EXPECT_STREQ(f->GetName(), "a.txt");
    char buf[64] = {};
    EXPECT_EQ(f->Read(buf, sizeof(buf)), 30);
    EXPECT_EQ(std::string(buf, 30), kHandMadeContent);
    delete f;
    EXPECT_EQ(ar.OpenFile("A.TXT"), nullptr) << "member names are compared exactly";
  }

  testkit::WriteFile("a.txt", kHandMadeContent);
  {
    QArchive ar("made.ar", QArchive::MODE_CREATE);
    ASSERT_TRUE(ar.IsOpen());
    ASSERT_TRUE(ar.AddFile("a.txt"));
  }
  EXPECT_EQ(testkit::ReadFileBytes("made.ar"), HandMadeArchive());
}

TEST(QArchive_Format, NewArchiveIsMagicAndFour) {
  testkit::TempDir dir(true);
  { QArchive ar("new.ar", QArchive::MODE_CREATE); }
  EXPECT_EQ(testkit::ReadFileBytes("new.ar"), (Bytes{'A', 'R', '0', '1', 4, 0, 0, 0}));
}

// A member of 0 bytes is 'D' and a 16-bit 0; it is listed but not opened.
TEST(QArchive_Format, EmptyMemberIsListedButNotOpened) {
  ReportCapture reports;
  testkit::TempDir dir(true);
  testkit::WriteFile("empty.bin", "");
  {
    QArchive ar("e.ar", QArchive::MODE_CREATE);
    ASSERT_TRUE(ar.AddFile("empty.bin"));
  }
  Bytes expect = {'A', 'R', '0', '1', 'D', 0, 0};
  PutText(expect, std::string("empty.bin") + '\0');
  Put32(expect, 4);
  Put32(expect, 0);
  Put32(expect, 7);
  EXPECT_EQ(testkit::ReadFileBytes("e.ar"), expect);
  QArchive ar("e.ar");
  EXPECT_TRUE(ar.FindFile("empty.bin"));
  EXPECT_EQ(ar.OpenFile("empty.bin"), nullptr);
}

TEST(QArchive_Format, NonArchiveIsNotOpenAndSilent) {
  ReportCapture reports;
  testkit::TempDir dir(true);
  testkit::WriteFile("plain.txt", "just some text, long enough");
  QArchive ar("plain.txt");
  EXPECT_FALSE(ar.IsOpen());
  EXPECT_TRUE(reports.Errors().empty() && reports.Warnings().empty());
  QArchive missing("nothere.ar");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_TRUE(reports.Reported("QArchive: can't open 'nothere.ar'"));
}

// Blocks before the 'D' (a type byte other than 'D', a 32-bit length and
// that many bytes) are skipped; a stored chunk is copied as it is.
TEST(QArchive_Format, SkippedBlocksAndStoredChunks) {
  ReportCapture reports;
  testkit::TempDir dir(true);
  Bytes b;
  PutText(b, "AR01");
  b.push_back('X');
  Put32(b, 3);
  PutText(b, "pad");
  b.push_back('H');
  Put32(b, 0);
  b.push_back('D');
  Put16(b, 4);
  b.push_back(0x80);
  PutText(b, "xyz");
  Put16(b, 0);
  int dir_at = static_cast<int>(b.size());
  PutText(b, std::string("models\\one.bin") + '\0');
  Put32(b, 4);
  Put32(b, 3);
  Put32(b, dir_at);
  testkit::WriteFile("b.ar", b);

  QArchive ar("b.ar");
  ASSERT_TRUE(ar.FindFile("models\\one.bin", true));
  EXPECT_EQ(ar.GetUnpackedSize(), 3);
  void* buf = nullptr;
  int size = 0;
  ASSERT_TRUE(ar.ExtractToMemory("models\\one.bin", &buf, &size));
  ASSERT_EQ(size, 3);
  EXPECT_EQ(std::string(static_cast<char*>(buf), 3), "xyz");
  qfree(buf);
}

// Members of many sizes and kinds survive writing, reopening, updating and
// every way of reading them back.
TEST(QArchive_RoundTrip, MembersSurviveWriteUpdateAndRead) {
  ReportCapture reports;
  testkit::TempDir dir(true);
  const size_t sizes[] = {1, 3, 16384, 16385, 50000, 300000};
  std::vector<Bytes> contents;
  {
    QArchive ar("r.ar", QArchive::MODE_CREATE);
    for (size_t i = 0; i < std::size(sizes); ++i) {
      contents.push_back(MixedData(sizes[i], static_cast<unsigned>(i + 1)));
      std::string src = "src" + std::to_string(i) + ".bin";
      testkit::WriteFile(src, contents.back());
      ASSERT_TRUE(ar.AddFile(src.c_str(), ("m/" + std::to_string(i)).c_str()));
    }
  }
  // Update: one more member, and a second copy of member 0 under its name.
  contents.push_back(MixedData(70000, 99));
  testkit::WriteFile("late.bin", contents.back());
  {
    QArchive ar("r.ar", QArchive::MODE_UPDATE);
    ASSERT_TRUE(ar.IsOpen());
    ASSERT_TRUE(ar.AddFile("late.bin"));
    testkit::WriteFile("dup.bin", Bytes{1, 2, 3});
    ASSERT_TRUE(ar.AddFile("dup.bin", "m/0"));
  }
  QArchive ar("r.ar");
  ASSERT_TRUE(ar.IsOpen());
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::string member = "m/" + std::to_string(i);
    QFile* f = ar.OpenFile(member.c_str());
    ASSERT_NE(f, nullptr) << member;
    Bytes back(contents[i].size() + 10);
    ASSERT_EQ(f->Read(back.data(), static_cast<int>(back.size())), static_cast<int>(contents[i].size()));
    back.resize(contents[i].size());
    EXPECT_EQ(back, contents[i]) << member << " (the first of two copies is found)";
    delete f;
  }
  ASSERT_TRUE(ar.ExtractFile("late.bin", "late.out"));
  EXPECT_EQ(testkit::ReadFileBytes("late.out"), contents.back());

  // The directory lists every member in the order added, the duplicate too.
  std::vector<std::string> names;
  qstring name;
  int offset, size;
  ar.RewindDirectory();
  while (ar.NextEntry(name, &offset, &size)) names.emplace_back(name.cstr());
  EXPECT_EQ(names, (std::vector<std::string>{"m/0", "m/1", "m/2", "m/3", "m/4", "m/5", "late.bin", "m/0"}));

  // The mixed data does shrink.
  size_t raw = 3;
  for (const Bytes& c : contents) raw += c.size();
  EXPECT_LT(std::filesystem::file_size("r.ar"), raw);
}

// Two million equal bytes pack about 680 to 1; the reader's check of size
// claims against the member's data must still accept them.
TEST(QArchive_RoundTrip, HighlyCompressedMemberIsNotTakenForDamage) {
  ReportCapture reports;
  testkit::TempDir dir(true);
  const Bytes zeros(2000000, 0);
  testkit::WriteFile("zeros.bin", zeros);
  {
    QArchive ar("z.ar", QArchive::MODE_CREATE);
    ASSERT_TRUE(ar.AddFile("zeros.bin"));
    EXPECT_LT(ar.GetDataEnd(), 3000);
  }
  QArchive ar("z.ar");
  void* buf = nullptr;
  int size = 0;
  ASSERT_TRUE(ar.ExtractToMemory("zeros.bin", &buf, &size)) << reports.All();
  ASSERT_EQ(size, 2000000);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + size), zeros);
  qfree(buf);
}

TEST(QArchive_Progress, CallbackSeesEveryChunkWithPositionAndDataEnd) {
  ReportCapture reports;
  testkit::TempDir dir(true);
  testkit::WriteFile("big.bin", MixedData(16384 * 3 + 100, 5));
  {
    QArchive ar("p.ar", QArchive::MODE_CREATE);
    ASSERT_TRUE(ar.AddFile("big.bin"));
  }
  struct Seen {
    int calls = 0;
    int last_pos = 0;
    int total = 0;
    bool increasing = true;
  } seen;
  QArchive ar("p.ar");
  QArchiveProgressFunc cb = [](void* user, int pos, int total) {
    Seen* s = static_cast<Seen*>(user);
    if (pos <= s->last_pos) s->increasing = false;
    s->last_pos = pos;
    s->total = total;
    ++s->calls;
  };
  EXPECT_EQ(ar.SetProgressCallback(cb, &seen), nullptr);
  QFile* f = ar.OpenFile("big.bin");
  ASSERT_NE(f, nullptr);
  delete f;
  EXPECT_EQ(seen.calls, 4);
  EXPECT_TRUE(seen.increasing);
  EXPECT_EQ(seen.total, ar.GetDataEnd());
  EXPECT_LT(seen.last_pos, seen.total);
  EXPECT_EQ(ar.SetProgressCallback(nullptr, nullptr), cb);
}

// Without a destination a member is written under its stored name, which
// must stay below the working folder. The working folder sits inside a
// scratch folder of its own, so an escape would land there (never in the
// shared temporary folder) and is removed with it.
TEST(QArchive_Extract, StoredNamesMustStayBelowTheWorkingFolder) {
  namespace fs = std::filesystem;
  ReportCapture reports;
  testkit::TempDir outer;
  const fs::path work = outer.path() / "work";
  fs::create_directories(work / "inside");
  struct InFolder {
    fs::path previous = fs::current_path();
    explicit InFolder(const fs::path& p) { fs::current_path(p); }
    ~InFolder() { fs::current_path(previous); }
  } in(work);
  testkit::WriteFile("payload.bin", Bytes{'o', 'k'});
  const std::string absolute = outer.file("escape.bin");
  const char* unsafe[] = {absolute.c_str(),
                          "../escape.bin",
                          "inside/../../escape.bin",
                          "..\\escape.bin",
                          "\\escape.bin",
                          "C:\\escape.bin",
                          ".."};
  {
    QArchive ar("x.ar", QArchive::MODE_CREATE);
    ASSERT_TRUE(ar.AddFile("payload.bin", "inside/ok.bin"));
    ASSERT_TRUE(ar.AddFile("payload.bin", "dots..are.fine"));
    for (const char* n : unsafe) ASSERT_TRUE(ar.AddFile("payload.bin", n));
  }
  QArchive ar("x.ar");
  EXPECT_TRUE(ar.ExtractFile("inside/ok.bin"));
  EXPECT_EQ(testkit::ReadFileBytes("inside/ok.bin"), (Bytes{'o', 'k'}));
  EXPECT_TRUE(ar.ExtractFile("dots..are.fine"));
  for (const char* n : unsafe) {
    reports.Clear();
    EXPECT_FALSE(ar.ExtractFile(n)) << n;
    EXPECT_TRUE(reports.Reported("refusing")) << n;
  }
  EXPECT_FALSE(fs::exists(outer.path() / "escape.bin"));
  // An explicit destination is the caller's choice.
  EXPECT_TRUE(ar.ExtractFile("../escape.bin", "chosen.bin"));
  EXPECT_EQ(testkit::ReadFileBytes("chosen.bin"), (Bytes{'o', 'k'}));
  EXPECT_FALSE(ar.ExtractFile("no such member", "never.bin"));
  EXPECT_FALSE(fs::exists("never.bin"));
}

// A write that fails reports failure; the half-written output is removed
// only when it is a regular file, never a device.
TEST(QArchive_Extract, FailedWriteToADeviceLeavesTheDevice) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ReportCapture reports;
  testkit::TempDir dir(true);
  testkit::WriteFile("big.bin", MixedData(100000, 3));
  {
    QArchive ar("f.ar", QArchive::MODE_CREATE);
    ASSERT_TRUE(ar.AddFile("big.bin"));
  }
  QArchive ar("f.ar");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ar.ExtractFile("big.bin", "/dev/full"));
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Can't write to /dev/full\n", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// Damaged archives: every lookup or extraction fails with a report; none
// reads or writes outside the archive's buffers (the fuzz target checks the
// same under the address sanitizer).
TEST(QArchive_Damage, DamagedArchivesFailCleanly) {
  ReportCapture reports;
  testkit::TempDir dir(true);
  const Bytes good = HandMadeArchive();  // data 4..21, directory 22..35, trailer 36..39
  struct Case {
    const char* what;
    Bytes bytes;
    bool listed;                    // the directory still lists a.txt
    const char* message = nullptr;  // the report expected, when it is fixed
  };
  auto with = [&](size_t at, std::initializer_list<int> vals) {
    Bytes b = good;
    for (int v : vals) b[at++] = static_cast<uint8_t>(v);
    return b;
  };
  Bytes truncated(good.begin(), good.begin() + 12);
  Put32(truncated, 4);
  std::vector<Case> cases = {
      {"directory offset beyond the file", with(36, {100, 0, 0, 0}), false},
      {"negative directory offset", with(36, {0xFF, 0xFF, 0xFF, 0xFF}), false},
      {"directory offset inside the magic", with(36, {2, 0, 0, 0}), false},
      {"member offset beyond the data", with(28, {30, 0, 0, 0}), true},
      {"negative member offset", with(28, {0xF0, 0xFF, 0xFF, 0xFF}), true},
      {"member size larger than its data", with(32, {31, 0, 0, 0}), true},
      {"member size smaller than its data", with(32, {29, 0, 0, 0}), true,
       "QArchive: decompressed chunk overflow of size 13 (max 20000)"},
      {"member size absurd", with(32, {0xFF, 0xFF, 0xFF, 0x7F}), true,
       "QArchive: member 'a.txt' claims 2147483647 bytes, more than its data can hold"},
      {"chunk size above 20,000", with(5, {0x21, 0x4E}), true,
       "QArchive: attempt to read decompress chunk of size 20001 (max 20000)"},
      {"chunk running past the file", with(5, {0xF0, 0x00}), true},
      {"back-reference before the chunk", with(13, {0x00, 0x73}), true},
      {"skipped block with a huge length", with(4, {'X', 0xFF, 0xFF, 0xFF, 0x7F}), true},
      {"skipped block with a negative length", with(4, {'X', 0xFE, 0xFF, 0xFF, 0xFF}), true},
      {"directory name without its end",
       with(22, {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'}), false},
      {"file cut after the first chunk bytes", truncated, false},
  };
  for (const Case& c : cases) {
    testkit::WriteFile("d.ar", c.bytes);
    QArchive ar("d.ar");
    ASSERT_TRUE(ar.IsOpen()) << c.what;
    EXPECT_EQ(ar.FindFile("a.txt"), c.listed) << c.what;
    reports.Clear();
    QFile* f = ar.OpenFile("a.txt");
    EXPECT_EQ(f, nullptr) << c.what;
    delete f;
    void* buf = reinterpret_cast<void*>(1);
    int size = -1;
    EXPECT_FALSE(ar.ExtractToMemory("a.txt", &buf, &size)) << c.what;
    EXPECT_EQ(buf, nullptr) << c.what;
    EXPECT_EQ(size, 0) << c.what;
    EXPECT_FALSE(ar.ExtractFile("a.txt", "out.bin")) << c.what;
    EXPECT_FALSE(std::filesystem::exists("out.bin")) << c.what;
    if (c.listed) {
      EXPECT_FALSE(reports.Errors().empty() && reports.Warnings().empty())
          << c.what << ": failure without a report";
    }
    if (c.message) {
      EXPECT_TRUE(reports.Reported(c.message)) << c.what;
    }
  }
}

// A directory that ends in a partial entry (a name without its offset and
// size): an added member is listed after the whole entries and reads back.
// A long tail is more than the new member adds: the file must still end in
// the new trailer.
TEST(QArchive_Modes, AddingBehindADamagedDirectoryTailKeepsTheNewMember) {
  for (const Bytes& tail : {Bytes{'x', 0, 0, 0}, Bytes(80, '|')}) {
    SCOPED_TRACE(tail.size());
    ReportCapture reports;
    testkit::TempDir dir(true);
    Bytes b = HandMadeArchive();  // directory 22..35, trailer 36..39
    b.insert(b.begin() + 36, tail.begin(), tail.end());
    testkit::WriteFile("tail.ar", b);
    testkit::WriteFile("new.txt", std::string("fresh member"));
    {
      QArchive ar("tail.ar", QArchive::MODE_UPDATE);
      ASSERT_TRUE(ar.IsOpen());
      ASSERT_TRUE(ar.AddFile("new.txt", "new.txt"));
    }
    EXPECT_TRUE(reports.Reported("drops " + std::to_string(tail.size()) + " bytes of damaged directory"))
        << reports.All();
    QArchive ar("tail.ar", QArchive::MODE_READ);
    ASSERT_TRUE(ar.IsOpen());
    for (const auto& [name, content] : {std::pair<const char*, std::string>{"a.txt", kHandMadeContent},
                                        std::pair<const char*, std::string>{"new.txt", "fresh member"}}) {
      SCOPED_TRACE(name);
      void* buf = nullptr;
      int n = 0;
      ASSERT_TRUE(ar.ExtractToMemory(name, &buf, &n));
      EXPECT_EQ(std::string(static_cast<char*>(buf), size_t(n)), content);
      qfree(buf);
    }
  }
}

TEST(QArchive_Modes, ReadOnlyArchiveRefusesToAdd) {
  ReportCapture reports;
  testkit::TempDir dir(true);
  testkit::WriteFile("hand.ar", HandMadeArchive());
  testkit::WriteFile("x.bin", Bytes{1});
  QArchive ar("hand.ar");
  EXPECT_FALSE(ar.AddFile("x.bin"));
  EXPECT_EQ(testkit::ReadFileBytes("hand.ar"), HandMadeArchive());
  QArchive upd("hand.ar", QArchive::MODE_UPDATE);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(upd.AddFile("missing.bin"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "** ERROR: 'missing.bin' not found!\n");
  EXPECT_EQ(testkit::ReadFileBytes("hand.ar"), HandMadeArchive())
      << "a failed add leaves the archive as it was";
  QArchive foreign("x.bin", QArchive::MODE_UPDATE);
  EXPECT_FALSE(foreign.IsOpen());
}

// The verbose form prints the source, one dot per chunk and the packed size
// in per cent of the source size.
TEST(QArchive_Modes, VerboseAddPrintsProgress) {
  ReportCapture reports;
  testkit::TempDir dir(true);
  testkit::WriteFile("runs.bin", Bytes(16384 * 2, 7));
  QArchive ar("v.ar", QArchive::MODE_CREATE);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(ar.AddFile("runs.bin", nullptr, true));
  // 'D', two chunks of 2 + 22 bytes, the closing 0: 51 of 32,768 bytes.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Compress 'runs.bin'.. 0%\n");
  EXPECT_EQ(ar.GetDataEnd(), 4 + 51);
}
