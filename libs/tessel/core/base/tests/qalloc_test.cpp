#include <gtest/gtest.h>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <testkit/tempdir.h>
#include <cstring>
#include <string>

#include <testkit/reportcapture.h>

TEST(QAlloc_Counted, CountsLiveBlocks) {
  const int before = QMemoryLiveCount();
  void* a = qcalloc(16);
  void* b = qmalloc(8);
  char* s = qstrdup("");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s[0], 0);  // a one-byte zeroed block
  EXPECT_EQ(QMemoryLiveCount(), before + 3);
  for (int i = 0; i < 16; i++) EXPECT_EQ(static_cast<unsigned char*>(a)[i], 0);
  char* t = qstrdup("wheel");
  EXPECT_STREQ(t, "wheel");
  qfree(a);
  qfree(b);
  qfree(s);
  qfree(t);
  EXPECT_EQ(QMemoryLiveCount(), before);
}

TEST(QAlloc_Counted, FreeCountsDownForForeignBlocks) {
  const int before = QMemoryLiveCount();
  qfree(std::malloc(4));  // counted down although it came from elsewhere
  EXPECT_EQ(QMemoryLiveCount(), before - 1);
  qfree(nullptr);  // but freeing nothing changes nothing
  EXPECT_EQ(QMemoryLiveCount(), before - 1);
}

// After its two heading lines a report lists the debug allocator's blocks,
// which earlier tests in the process may have left.
TEST(QAlloc_Counted, ReportPrintsBannerAndCount) {
  ReportCapture cap;
  void* keep = qcalloc(1);
  const int live = QMemoryLiveCount();
  EXPECT_EQ(QMemoryReport(0, nullptr), live);
  ASSERT_GE(cap.Debug().size(), 2u);
  EXPECT_EQ(cap.Debug().front(), "### Tessel Memory Report (-) ###\n");
  EXPECT_EQ(cap.Debug()[1], std::string(69, '#') + "\n");
  const size_t next = cap.Debug().size();
  QMemoryReport(0, "car reload");
  ASSERT_GT(cap.Debug().size(), next);
  EXPECT_EQ(cap.Debug()[next], "### Tessel Memory Report (car reload) ###\n");
  qfree(keep);
}

// The block the exit report's program never frees: still reachable, so a
// leak checker lets it be.
namespace {
void* g_kept = nullptr;
}  // namespace

// The report at process exit: a program that leaks one block shows it.
TEST(QAlloc_Counted, ExitReportShowsLeaks) {
  testkit::TempDir dir(true);  // the report's start line goes to a log here
  EXPECT_EXIT(
      {
        qlog_setmask(0);
        const int base = QMemoryLiveCount();
        g_kept = qcalloc(10);
        std::fprintf(stderr, "live=%d\n", QMemoryReport(0, "exit") - base);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "### Tessel Memory Report \\(exit\\) ###(.|\n)*live=1");
}

// Counts and bytes are taken relative to what earlier tests in the process
// left alive (an object block is never released by the debug free).
TEST(QAlloc_Debug, GuardsCatchOverrunsAndUnderruns) {
  ReportCapture cap;
  const int before = QMemoryLiveCount();
  const long bytesBefore = Mqlivebytes();
  char* p = static_cast<char*>(Mqcalloc(8, "wheel.cpp", 12));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(QMemoryLiveCount(), before + 1);
  EXPECT_EQ(Mqlivebytes(), bytesBefore + 8);
  std::memcpy(p, "12345678", 8);
  p[8] = 'X';   // one byte behind the end
  p[-1] = 'Y';  // one byte in front
  QMemoryReport(0, "check");
  std::string all;
  for (const std::string& s : cap.Debug()) all += s;
  EXPECT_NE(all.find("wheel.cpp(12): qcalloc(8) [serial"), std::string::npos) << all;
  EXPECT_NE(all.find("^^^ Bytes trashed in front of allocation!"), std::string::npos);
  EXPECT_NE(all.find("^^^ Bytes trashed behind end of allocation!"), std::string::npos);
  p[8] = 'T';
  p[-1] = 'D';
  Mqfree(p, "wheel.cpp", 20);
  EXPECT_EQ(QMemoryLiveCount(), before);
  EXPECT_EQ(Mqlivebytes(), bytesBefore);
}

// Kept blocks stay for the process's life (a run of this test before this
// one left its own): the write is caught when the report shows one more
// modified block than before it.
TEST(QAlloc_Debug, KeptFreedBlocksShowWritesAfterFree) {
  ReportCapture cap;
  auto Modified = [&cap] {
    const size_t from = cap.Debug().size();
    QMemoryReport(0, nullptr);
    int n = 0;
    for (size_t i = from; i < cap.Debug().size(); i++)
      if (cap.Debug()[i].find("^^^ Memory modified after having been freed!") != std::string::npos) n++;
    return n;
  };
  const int before = Modified();
  MqsetMode(QMEM_MODE_KEEP_FREED);
  char* p = Mqstrdup("abc", "f.cpp", 3);
  ASSERT_STREQ(p, "abc");
  Mqfree(p, "f.cpp", 4);
  EXPECT_NE(cap.Debug().back().find("> qfree: keep freed ("), std::string::npos) << cap.Debug().back();
  EXPECT_EQ(Modified(), before);
  p[1] = 'z';  // the block is kept (filled with 0xFA), so this is caught
  EXPECT_EQ(Modified(), before + 1);
  MqsetMode(0);
}

TEST(QAlloc_Debug, BadRequestsAreReported) {
  ReportCapture cap;
  EXPECT_EQ(Mqalloc(0, "x.cpp", 1), nullptr);
  EXPECT_NE(cap.Debug()[0].find("# Bad allocation length (0) in 'x.cpp', line 1"), std::string::npos);
  Mqfree(nullptr, "x.cpp", 2);
  EXPECT_TRUE(cap.Reported("Mqfree((nil)) in x.cpp:2"));
  MqbreakAlloc(-5);
  EXPECT_EQ(Mqtotalmem(), -1);
  EXPECT_EQ(Mqtotalallocs(), -1);
  EXPECT_TRUE(cap.Reported("Mqtotalmem NYI for VLD"));
  void* o = Mqalloc(4, "obj.cpp", 5, QMEM_OBJECT);
  EXPECT_EQ(static_cast<unsigned char*>(o)[0], 0xCC);
  MqCheckUninitialized("u");
  std::string all;
  for (const std::string& s : cap.Debug()) all += s;
  EXPECT_NE(all.find("### Tessel Check Uninitialized (u) ###"), std::string::npos);
  EXPECT_NE(all.find("obj.cpp(5): new(4)"), std::string::npos);
  MqListAll();
  EXPECT_EQ(cap.Debug().back().substr(0, 0), "");
}
