// QPath search lists and QDirectory listings.
#include <tessel/qdebug.h>
#include <tessel/qdirectory.h>
#include <tessel/qpath.h>
#include <tessel/qstring.h>

#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

TEST(QPath_FindFile, FirstFolderInOrderAddedWins) {
  testkit::TempDir dir(true);
  std::filesystem::create_directories("data/cars");
  testkit::WriteFile("data/cars/car.ini", "x");
  testkit::WriteFile("data/cars/only.ini", "x");
  testkit::WriteFile("data/car.ini", "x");

  QPath path;
  EXPECT_STREQ(path.ClassName(), "QPath");
  // Kept in a variable because EXPECT_EQ on two char pointers compares addresses: when nothing is
  // found, the very pointer passed in must come back.
  const char* name = "car.ini";
  EXPECT_EQ(path.FindFile(name), name) << "no folders: the name itself";

  ASSERT_TRUE(path.Add("data"));
  ASSERT_TRUE(path.Add("data/cars"));
  EXPECT_EQ(path.GetCount(), 2);
  EXPECT_STREQ(path.FindFile("car.ini"), "data/car.ini");
  EXPECT_STREQ(path.FindFile("only.ini"), "data/cars/only.ini");
  // The std::string on one side makes this a comparison of texts, not of addresses.
  EXPECT_EQ(path.FindFile(name), std::string("data/car.ini"));
  const char* none = "none.ini";
  EXPECT_EQ(path.FindFile(none), none);

  qstring out;
  EXPECT_TRUE(path.FindFile("only.ini", out));
  EXPECT_STREQ(out.cstr(), "data/cars/only.ini");
  // The result tells whether the file was found. On failure out is still set, to the bare name, so
  // the path from the last search does not linger.
  EXPECT_FALSE(path.FindFile("none.ini", out));
  EXPECT_STREQ(out.cstr(), "none.ini");

  path.Reset();
  EXPECT_EQ(path.GetCount(), 0);
  EXPECT_EQ(path.FindFile(name), name);
}

TEST(QPath_Add, TwentyFoldersAtMost) {
  ReportCapture reports;
  QPath path;
  // The temporary string dies at the end of each call, so Add has to keep its own copy for
  // GetPath(19) to give f19 later.
  for (int i = 0; i < QPath::MAX_PATHS; ++i) ASSERT_TRUE(path.Add(("f" + std::to_string(i)).c_str()));
  EXPECT_FALSE(path.Add("one too many"));
  EXPECT_TRUE(reports.Reported("QPath:Add(); maximum (20) reached"));
  EXPECT_STREQ(path.GetPath(19), "f19");
  EXPECT_EQ(path.GetPath(20), nullptr);
  EXPECT_EQ(path.GetPath(-1), nullptr);
  EXPECT_TRUE(reports.Reported("QPath:GetPath(20) out of range"));
}

TEST(QDirectory_ReadFile, ListsEveryEntryWithSizeAndFolderFlag) {
  testkit::TempDir dir(true);
  std::filesystem::create_directories("Folder/sub");
  testkit::WriteFile("Folder/five.txt", "12345");
  testkit::WriteFile("Folder/empty.bin", "");

  QDirectory d("folder");  // found whatever its letter case
  EXPECT_STREQ(d.ClassName(), "QDirectory");
  // The map is for looking entries up by name, since only the places of the first two are fixed by
  // this test; order records the sequence for those.
  std::map<std::string, QDirectoryInfo> seen;
  std::vector<std::string> order;
  qstring name;
  QDirectoryInfo info;
  while (d.ReadFile(name, &info)) {
    seen[name.cstr()] = info;
    order.emplace_back(name.cstr());
  }
  // The five are ".", "..", sub, five.txt and empty.bin.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(order[0], ".");
  EXPECT_EQ(order[1], "..");
  EXPECT_TRUE(seen["."].is_dir);
  EXPECT_TRUE(seen["sub"].is_dir);
  EXPECT_FALSE(seen["five.txt"].is_dir);
  EXPECT_EQ(seen["five.txt"].size, 5);
  EXPECT_EQ(seen["empty.bin"].size, 0);
  EXPECT_FALSE(d.ReadFile(name, nullptr)) << "stays at the end";

  // A small caller buffer gets a cut, terminated name.
  ASSERT_TRUE(d.Open("Folder"));
  char small[3];
  int count = 0;
  // Three bytes hold two characters and the closing zero, so five.txt arrives as "fi". A cut name
  // still counts as one entry, and the rest of it is not handed out by the next call.
  while (d.ReadFile(small, sizeof(small))) {
    EXPECT_LE(std::string(small).size(), 2u);
    ++count;
  }
  EXPECT_EQ(count, 5);

  EXPECT_FALSE(d.Open("no such folder"));
  EXPECT_FALSE(d.ReadFile(name));
}
