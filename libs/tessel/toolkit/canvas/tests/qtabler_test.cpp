/*
 * Exercises a column layout table, a walker that cuts rows into cell rectangles, and a graph that
 * stores named value series in a text file. Values go in through the public calls and the
 * positions, texts or counts that come out are compared with worked numbers. Error cases hold a
 * report capture, created before the call whose message is checked. The graph tests work in a
 * temporary folder, and loading is done by an object built with NO_OUTPUT.
 */
#include <tessel/qtabler.h>

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qmultigraph.h>
#include <tessel/qrect.h>
#include <tessel/qtablepositions.h>

using Reports = ReportCapture;

TEST(QTabler, FieldsAndColumnsLayOutSideBySide) {
  Reports rep;
  QTabler t;
  t.SetStartX(10);
  const int name = t.AddField("name");
  const int lap = t.AddField("lap");
  EXPECT_EQ(name, 0);
  EXPECT_EQ(lap, 1);
  t.SetFieldValue(name, "Anna");
  EXPECT_STREQ(t.GetFieldValue(name), "Anna");
  EXPECT_STREQ(t.GetFieldValue(lap), "");
  // A field may back several columns, in an order of its own. Each x is the start plus the widths
  // to its left: 10, 10 + 100 = 110, 110 + 50 = 160.
  t.AddColumn(lap, 100);
  t.AddColumn(name, 50);
  t.AddColumn(lap, 80);
  EXPECT_EQ(t.GetColumnX(0), 10);
  EXPECT_EQ(t.GetColumnX(1), 110);
  EXPECT_EQ(t.GetColumnX(2), 160);
  EXPECT_STREQ(t.GetColumnValue(1), "Anna");
  EXPECT_STREQ(t.GetColumnName(2), "lap");

  // A bad index is reported and answered with a neutral value: 0 for a position, null for a text.
  EXPECT_EQ(t.GetColumnX(-1), 0);
  EXPECT_TRUE(rep.Reported("QTabler:GetColumnX(-1) out of range"));
  EXPECT_EQ(t.GetColumnValue(3), nullptr);
  EXPECT_TRUE(rep.Reported("QTabler:GetColumnValue(3) out of range"));
  EXPECT_EQ(t.GetColumnName(7), nullptr);
  EXPECT_TRUE(rep.Reported("QTabler:GetColumnName(7) out of range"));
}

TEST(QTabler, FullTablesReportAndRefuse) {
  Reports rep;
  QTabler t;
  for (int i = 0; i < 20; i++) EXPECT_EQ(t.AddField(("f" + std::to_string(i)).c_str()), i);
  // The refused AddField below returns 0, which is also the first field's index, so this value
  // shows that field 0 was not overwritten.
  t.SetFieldValue(0, "first");
  EXPECT_EQ(t.AddField("one too many"), 0);
  EXPECT_TRUE(rep.Reported("QTabler:AddField(); out of space"));
  EXPECT_STREQ(t.GetFieldValue(0), "first");
  // Twenty columns fit; the 21st is reported and dropped.
  for (int i = 0; i < 21; i++) t.AddColumn(0, 5);
  EXPECT_TRUE(rep.Reported("QTabler:AddColumn(); out of space"));
  EXPECT_EQ(t.GetColumnCount(), 20);
  // A column that names a field never handed out shows empty texts.
  QTabler u;
  u.AddColumn(25, 5);
  EXPECT_STREQ(u.GetColumnValue(0), "");
}

TEST(QTablePositions, CutsTheWidthByRatiosAndWalksRows) {
  const int ratios[] = {1, 1, 1};
  // Integer division gives each column 100 / 3 = 33, so the cells start at 5, 38 and 71 and one
  // pixel stays unused.
  QTablePositions tp(5, 7, 100, ratios, 3, 12);
  const QRect want[] = {{5, 7, 33, 12}, {38, 7, 33, 12}, {71, 7, 33, 12}, {5, 19, 33, 12}};
  // Next returns true with the last cell of a row; the cell after it starts at y 7 + 12 = 19.
  const bool rowDone[] = {false, false, true, false};
  for (int i = 0; i < 4; i++) {
    QRect r;
    EXPECT_EQ(tp.Next(&r), rowDone[i]) << i;
    EXPECT_TRUE(r == want[i]) << i << ": " << r.x << "," << r.y << " " << r.wid << "x" << r.hgt;
  }
  // The fourth cell already lies in the second row, so this moves on to the third, 24 below the
  // start.
  tp.NextRow();
  QRect r;
  tp.Next(&r);
  EXPECT_EQ(r.y, 7 + 24);
  tp.Reset();
  tp.Next(&r);
  EXPECT_EQ(r.y, 7);
  EXPECT_EQ(r.x, 5);
}

TEST(QTablePositions, BadArgumentsAreReportedAndMended) {
  Reports rep;
  int many[25];
  for (int& v : many) v = 1;
  // The ratios beyond the limit don't count: 200 / 20 = 10, where a sum over 25 would give 8.
  QTablePositions a(0, 0, 200, many, 25, 10);
  EXPECT_TRUE(rep.Reported("QTablePositions:ctor; cols (25) exceeds max 20"));
  EXPECT_EQ(a.GetColumnCount(), 20);
  EXPECT_EQ(a.GetColumnWidth(19), 10);

  const int zero[] = {0, 0};
  QTablePositions b(0, 0, 0, zero, 2, 10);
  EXPECT_TRUE(rep.Reported("QTablePositions: ctor; width (0) should be >=1"));
  EXPECT_TRUE(rep.Reported("QTablePositions: ratios add up to <=0"));
  EXPECT_EQ(b.GetColumnWidth(0), 0);
}

TEST(QMultiGraph, RecordedSeriesLoadBack) {
  testkit::TempDir dir;
  const std::string path = dir.file("graph.txt");
  {
    // The block ends the writer's life before the file is read.
    QMultiGraph g(path.c_str());
    for (int i = 0; i < 5; i++) {
      g.Record("speed", 10.0f * i);
      g.Record("rpm", 1000.5f);
    }
  }
  // One "name value" line per record, the value as %f writes it.
  EXPECT_EQ(testkit::ReadFile(path).substr(0, 47), "speed 0.000000\nrpm 1000.500000\nspeed 10.000000\n");

  // NO_OUTPUT keeps the constructor from creating the file, so the recorded data is still there to
  // load.
  QMultiGraph g(path.c_str(), QMultiGraph::NO_OUTPUT);
  ASSERT_TRUE(g.Load());
  ASSERT_EQ(g.GetSeriesCount(), 2);
  EXPECT_STREQ(g.GetSeriesName(0), "speed");
  EXPECT_STREQ(g.GetSeriesName(1), "rpm");
  EXPECT_EQ(g.GetValueCount(0), 5);
  EXPECT_FLOAT_EQ(g.GetValue(0, 4), 40.0f);
  EXPECT_FLOAT_EQ(g.GetMin(0), 0.0f);
  EXPECT_FLOAT_EQ(g.GetMax(0), 40.0f);
  // Series 5 has no values, so the extremes are their starting limits.
  EXPECT_FLOAT_EQ(g.GetMin(5), 99999.0f);
  EXPECT_FLOAT_EQ(g.GetMax(5), -99999.0f);
  // Plot heights: (value - min) x height / range; a flat series lies at 0.
  EXPECT_FLOAT_EQ(g.GetPlotY(0, 2, 100), 50.0f);
  EXPECT_FLOAT_EQ(g.GetPlotY(1, 3, 100), 0.0f);
}

TEST(QMultiGraph, AnOutputFileThatCannotBeMadeIsReported) {
  testkit::TempDir dir;
  Reports rep;
  const std::string path = dir.file("no/such/folder/g.txt");
  QMultiGraph g(path.c_str());
  EXPECT_TRUE(rep.Warned("QMultiGraph: can't create '" + path + "'")) << rep.All();
  g.Record("speed", 1.0f);  // nothing to write to, nothing written
}

TEST(QMultiGraph, LoadReadsThePathItIsGiven) {
  testkit::TempDir dir;
  const std::string other = dir.file("other.txt");
  // Quotes let a series name contain a space.
  ASSERT_TRUE(testkit::WriteFile(other, "\"lap time\" 91.5\nfuel 3\n"));
  Reports rep;
  QMultiGraph g(dir.file("mine.txt").c_str(), QMultiGraph::NO_OUTPUT);
  EXPECT_FALSE(g.Load());
  EXPECT_TRUE(rep.Reported("QMultiGraph:Load(" + dir.file("mine.txt") + "); file not found"));
  ASSERT_TRUE(g.Load(other.c_str()));
  ASSERT_EQ(g.GetSeriesCount(), 2);
  EXPECT_STREQ(g.GetSeriesName(0), "lap time");
  EXPECT_FLOAT_EQ(g.GetValue(0, 0), 91.5f);
}

TEST(QMultiGraph, OverflowsAreReportedAndSkipped) {
  testkit::TempDir dir;
  const std::string path = dir.file("many.txt");
  std::string text;
  // Two passes over 21 names: s20 finds no room either time, hence two reports.
  for (int rep = 0; rep < 2; rep++)
    for (int i = 0; i < 21; i++) text += "s" + std::to_string(i) + " " + std::to_string(i) + "\n";
  // s0 already has 2 values, so 2 + 1001 = 1003 arrive, 1000 are kept and 3 reported.
  for (int i = 0; i < 1001; i++) text += "s0 1\n";
  ASSERT_TRUE(testkit::WriteFile(path, text));
  Reports rep;
  QMultiGraph g(path.c_str(), QMultiGraph::NO_OUTPUT);
  ASSERT_TRUE(g.Load());
  EXPECT_EQ(g.GetSeriesCount(), 20);
  EXPECT_EQ(rep.Count("Variable count overflow for 's20'"), 2);
  EXPECT_EQ(g.GetValueCount(0), 1000);
  EXPECT_EQ(rep.Count("Value overflow for 's0'"), 3);
}
