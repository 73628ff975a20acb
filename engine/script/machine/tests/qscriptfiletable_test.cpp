// The scripts' file writes stop at the caps of their budget: per file and
// for the run of all the tables that share the budget, each cap reported
// once. A write goes in whole or not at all: a file never ends inside a
// write.
#include <engine/script/qscriptfiletable.h>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <string>

TEST(QScriptFileTable, AWriteThatWouldPassACapIsDroppedWholeWithOneReportEach) {
  testkit::TempDir dir;
  ReportCapture reports;
  QScriptWriteBudget budget;
  budget.perFile = 10;
  budget.perRun = 25;
  QScriptFileTable first, second;
  for (QScriptFileTable* t : {&first, &second}) {
    t->SetFolder(dir.file("files"));
    t->SetBudget(&budget);
  }
  const uint32_t a = first.Open("a.txt");
  const uint32_t b = second.Open("b.txt");
  // A file takes 10 bytes at most: the write that would pass them goes
  // whole, and so does every later one to the file, even one that fits.
  EXPECT_TRUE(first.Write(a, "lap 1\n", 6));
  EXPECT_TRUE(first.Write(a, "lap 2\n", 6));
  EXPECT_TRUE(first.Write(a, "x", 1));
  EXPECT_EQ(
      reports.Count("write.$.in.$: File 'a.txt' holds 6 bytes; 6 more would pass 10, the most for one "
                    "file (scripts.max_file_bytes): this write and all further ones to it are dropped."),
      1)
      << reports.All();
  // The run's 25 bytes are shared by both tables.
  EXPECT_TRUE(second.Write(b, "ABCDEFGH", 8));
  const uint32_t c = second.Open("c.txt");
  EXPECT_TRUE(second.Write(c, "0123456789", 10));
  EXPECT_TRUE(second.Write(c, "", 0));
  const uint32_t d = second.Open("d.txt");
  EXPECT_TRUE(second.Write(d, "0123456", 7));
  EXPECT_TRUE(first.Write(a, "y", 1));
  EXPECT_TRUE(second.Write(d, "z", 1));
  EXPECT_EQ(budget.written, 24);
  EXPECT_EQ(
      reports.Count("write.$.in.$: Scripts have written 24 bytes; 7 more would pass 25, the most for a "
                    "run (scripts.max_run_bytes): this write and all further ones are dropped ('d.txt')."),
      1)
      << reports.All();
  EXPECT_EQ(reports.Total(), 2) << reports.All();
  first.CloseAll();
  second.CloseAll();
  EXPECT_EQ(testkit::ReadFile(dir.file("files/a.txt")), "lap 1\n");
  EXPECT_EQ(testkit::ReadFile(dir.file("files/b.txt")), "ABCDEFGH");
  EXPECT_EQ(testkit::ReadFile(dir.file("files/c.txt")), "0123456789");
  EXPECT_EQ(testkit::ReadFile(dir.file("files/d.txt")), "");
  // A stale handle writes nothing.
  EXPECT_FALSE(first.Write(a, "y", 1));
}

TEST(QScriptFileTable, ATableWithoutABudgetHasTheDefaultCaps) {
  QScriptFileTable t;
  ASSERT_NE(t.GetBudget(), nullptr);
  EXPECT_EQ(t.GetBudget()->perFile, QScriptWriteBudget::DEFAULT_PER_FILE);
  EXPECT_EQ(t.GetBudget()->perRun, QScriptWriteBudget::DEFAULT_PER_RUN);
  QScriptWriteBudget shared;
  t.SetBudget(&shared);
  EXPECT_EQ(t.GetBudget(), &shared);
  t.SetBudget(nullptr);
  EXPECT_NE(t.GetBudget(), &shared);
}

// A deferred open takes a handle and makes its file later: when it is
// created, or on the first write; closed before, it makes none.
TEST(QScriptFileTable, ADeferredOpenMakesItsFileWhenCreatedOrWritten) {
  testkit::TempDir dir;
  ReportCapture reports;
  QScriptFileTable t;
  t.SetFolder(dir.file("files"));
  testkit::WriteFile(dir.file("files/a.txt"), "old");
  testkit::WriteFile(dir.file("files/c.txt"), "old");
  const struct {
    const char* name;
    bool create, write, close;
    const char* after;  // the file's text once the table is closed
  } rows[] = {
      {"a.txt", true, false, false, ""},
      {"b.txt", false, true, false, "x"},
      {"c.txt", false, false, true, "old"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    t.DeferNextOpen();
    const uint32_t h = t.Open(r.name);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(t.IsPending(h));
    EXPECT_EQ(t.OpenCount(), 1);
    // Only the next open is deferred.
    const uint32_t other = t.Open("other.txt");
    EXPECT_FALSE(t.IsPending(other));
    t.Close(other);
    if (r.create) t.Create(h);
    if (r.write) {
      EXPECT_TRUE(t.Write(h, "x", 1));
    }
    if (r.close) t.Close(h);
    EXPECT_FALSE(t.IsPending(h));
    t.CloseAll();
    EXPECT_EQ(testkit::ReadFile(dir.file(std::string("files/") + r.name)), r.after);
  }
  EXPECT_EQ(reports.Total(), 0) << reports.All();
}
