// The pace notes without a display: which notes the car's distance shows,
// the file's reading and writing, and the editor's keys.
#include <engine/session/vpacenotes.h>

#include <tessel/qevent.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

QEvent PaceKey(int code) {
  QEvent e;
  e.type = QEvent::KEYPRESS;
  e.n = code;
  return e;
}

// Returns whether the key was consumed. The true says there is a car, and d is the car's distance.
bool PacePress(VPacenotes& p, int code, float d = 0) {
  const QEvent e = PaceKey(code);
  return p.HandleKey(&e, true, d);
}

// The caller owns the tree. It is parsed from memory under an empty file name, so a case needs no
// file on disk.
QInfo* PaceTree(const char* text) {
  auto* t = new QInfo("", QInfo::QUIET);
  t->ReadText(text, std::strlen(text));
  return t;
}

}  // namespace

TEST(VPacenotes, UpdateShowsTheFirstThreeNotesContainingTheDistance) {
  VPacenotes p(false);
  // Four overlapping notes, one that ends where it starts and one beyond.
  for (VPacenotes::Note n :
       {VPacenotes::Note{0, 100, 1}, VPacenotes::Note{10, 100, 2}, VPacenotes::Note{20, 20, 3},
        VPacenotes::Note{20, 100, 4}, VPacenotes::Note{30, 100, 5}, VPacenotes::Note{200, 300, 6}})
    ASSERT_TRUE(p.AddNote(n));
  // The v fields are note indices, with -1 for an empty slot. A note shows while start <= d < end,
  // so index 2 (20 to 20) never shows and at 100 the overlapping ones have all ended. At 50 index
  // 4 matches too, but the three slots are already filled by 0, 1 and 3.
  struct {
    float d;
    int v0, v1, v2, count;
  } cases[] = {
      {-1, -1, -1, -1, 0}, {0, 0, -1, -1, 1},    {15, 0, 1, -1, 2},   {20, 0, 1, 3, 3},
      {50, 0, 1, 3, 3},    {100, -1, -1, -1, 0}, {250, 5, -1, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    p.Update(c.d);
    EXPECT_EQ(p.GetVisible(0), c.v0);
    EXPECT_EQ(p.GetVisible(1), c.v1);
    EXPECT_EQ(p.GetVisible(2), c.v2);
    EXPECT_EQ(p.GetVisibleCount(), c.count);
  }
  p.ClearVisible();
  EXPECT_EQ(p.GetVisibleCount(), 0);
}

TEST(VPacenotes, LoadCutsCountsAndKeepsImagesInsideTheArrays) {
  // The count is held in 0..200 with a warning when it had to be cut. Images lose their fraction
  // (3.7 gives 3), and values no int can hold, such as 1e30 and nan, become -1. In the first case
  // count=2 stands although only one note is written out.
  struct {
    const char* text;
    int count;
    int image0;
    const char* warning;
  } cases[] = {
      {"pacenotes\n{\n count=2\n pacenote0\n {\n start=10\n end=20\n image=3.7\n }\n}\n", 2, 3, nullptr},
      {"pacenotes\n{\n count=-5\n}\n", 0, 0, "-5 notes"},
      {"pacenotes\n{\n count=250\n}\n", 200, 0, "file indicates 250 notes, max=200"},
      {"pacenotes\n{\n count=1\n pacenote0\n {\n image=1e30\n }\n}\n", 1, -1, nullptr},
      {"pacenotes\n{\n count=1\n pacenote0\n {\n image=nan\n }\n}\n", 1, -1, nullptr},
      {"", 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ReportCapture reports;
    std::unique_ptr<QInfo> t(PaceTree(c.text));
    VPacenotes p(false);
    p.Load(t.get());
    EXPECT_EQ(p.GetCount(), c.count);
    if (c.count > 0) {
      EXPECT_EQ(p.GetNote(0).image, c.image0);
    }
    if (c.warning) {
      EXPECT_TRUE(reports.Warned(c.warning)) << reports.All();
    } else {
      // Cut fractions, bad images and an empty tree are taken silently; only a bad count is worth
      // a warning.
      EXPECT_EQ(reports.Total(), 0) << reports.All();
    }
    // A note whose image is outside 0..11 shows nothing and never indexes
    // past the images.
    p.Update(0);
    // Note 0 is read even where the count is 0, so its slot has to be readable in an empty list as
    // well.
    p.PaintImage(p.GetNote(0).image, 0, 0, 10, 10);
    EXPECT_FALSE(p.HasImage(-1));
    EXPECT_FALSE(p.HasImage(12));
  }
}

TEST(VPacenotes, SaveLoadSaveIsByteForByte) {
  testkit::TempDir dir(true);
  VPacenotes p(false);
  ASSERT_TRUE(p.AddNote({12.5f, 140.25f, 3}));
  ASSERT_TRUE(p.AddNote({300, 1300, 11}));
  ASSERT_TRUE(p.AddNote({-4, 2, 0}));
  {
    // The tree ends with this block, so the one below can only know what reached the disk.
    QInfo ini("first.ini", QInfo::QUIET);
    ASSERT_TRUE(p.Save(&ini));
  }
  QInfo read("first.ini", QInfo::QUIET);
  VPacenotes q(false);
  q.Load(&read);
  ASSERT_EQ(q.GetCount(), 3);
  for (int i = 0; i < 3; i++) {
    // Exact comparison works here because 12.5 and 140.25 have exact binary values and fit in the
    // six decimals written.
    EXPECT_EQ(q.GetNote(i).start, p.GetNote(i).start);
    EXPECT_EQ(q.GetNote(i).end, p.GetNote(i).end);
    EXPECT_EQ(q.GetNote(i).image, p.GetNote(i).image);
  }
  {
    QInfo ini("second.ini", QInfo::QUIET);
    ASSERT_TRUE(q.Save(&ini));
  }
  const std::string first = testkit::ReadFile("first.ini");
  EXPECT_EQ(first, testkit::ReadFile("second.ini"));
  EXPECT_NE(first.find("start=12.500000"), std::string::npos) << first;
  EXPECT_NE(first.find("image=11"), std::string::npos) << first;
  // Saving to another path writes there, never the file the tree came from.
  QInfo again("first.ini", QInfo::QUIET);
  ASSERT_TRUE(q.Save(&again, "third.ini"));
  EXPECT_EQ(testkit::ReadFile("third.ini"), first);
  // Without a tree Save reports failure, even though there are notes to write.
  EXPECT_FALSE(q.Save(nullptr));
}

TEST(VPacenotes, EditKeysFollowTheirTable) {
  VPacenotes p(false);
  // Outside edit mode, without a car or for releases nothing is consumed.
  EXPECT_FALSE(PacePress(p, QK_SHIFT | 'S', 10));
  p.EditOn();
  ASSERT_TRUE(p.IsEditing());
  // The same key code as a working Shift+S, so only the event type can be the reason it is not
  // consumed.
  const QEvent release = [] {
    QEvent e = PaceKey(QK_SHIFT | 'S');
    e.type = QEvent::KEYRELEASE;
    return e;
  }();
  EXPECT_FALSE(p.HandleKey(&release, true, 10));
  const QEvent shiftS = PaceKey(QK_SHIFT | 'S');
  EXPECT_FALSE(p.HandleKey(&shiftS, false, 10));
  EXPECT_EQ(p.GetCount(), 0);

  // A turn without a note is refused (consumed).
  EXPECT_TRUE(PacePress(p, '3', 0));
  EXPECT_EQ(p.GetCount(), 0);
  // Shift+S starts a note at d, 1000 m long, image 0.
  EXPECT_TRUE(PacePress(p, QK_SHIFT | 'S', 100));
  ASSERT_EQ(p.GetCount(), 1);
  EXPECT_EQ(p.GetEditedNote(), 0);
  EXPECT_EQ(p.GetNote(0).start, 100);
  EXPECT_EQ(p.GetNote(0).end, 1100);
  // The rows run in order on one note and build on each other. Left turns 1 to 5 are images 0 to
  // 4, right turns are 5 to 9, start is 10 and finish 11. A digit keeps the side and a side key
  // keeps the number: '3' gives 2, then 'R' gives 2 + 5 = 7. The number outlives 'S' and 'F', so
  // 'R' after 'S' gives 5, the right turn 1.
  struct {
    int key;
    int image;
  } keys[] = {
      {'3', 2}, {'R', 7}, {'5', 9}, {'L', 4}, {'1', 0}, {'S', 10}, {'R', 5}, {'F', 11}, {'L', 0}, {'2', 1},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    EXPECT_TRUE(PacePress(p, k.key, 120));
    EXPECT_EQ(p.GetNote(0).image, k.image);
  }
  // Shift+S on an edited note moves its start; Shift+E ends it and editing.
  EXPECT_TRUE(PacePress(p, QK_SHIFT | 'S', 110));
  EXPECT_EQ(p.GetNote(0).start, 110);
  EXPECT_TRUE(PacePress(p, QK_SHIFT | 'E', 180));
  EXPECT_EQ(p.GetNote(0).end, 180);
  EXPECT_EQ(p.GetEditedNote(), -1);
  // With no note being edited the key is still consumed, but the end stays at 180.
  EXPECT_TRUE(PacePress(p, QK_SHIFT | 'E', 190));
  EXPECT_EQ(p.GetNote(0).end, 180);
  // Shift+M takes the first visible note back into editing with its side and
  // number.
  EXPECT_TRUE(PacePress(p, QK_SHIFT | 'M', 150));  // nothing visible yet
  EXPECT_EQ(p.GetEditedNote(), -1);
  // The note now runs from 110 to 180, so 150 puts it in the first slot, which is where Shift+M
  // looks.
  p.Update(150);
  EXPECT_TRUE(PacePress(p, QK_SHIFT | 'M', 150));
  EXPECT_EQ(p.GetEditedNote(), 0);
  EXPECT_TRUE(PacePress(p, 'R', 150));
  // The table left the note at image 1, left turn 2. Had the number not been taken back from the
  // image, 'R' could not arrive at 1 + 5 = 6.
  EXPECT_EQ(p.GetNote(0).image, 6);
  // Space and other keys pass through.
  EXPECT_FALSE(PacePress(p, ' ', 150));
  EXPECT_FALSE(PacePress(p, 'X', 150));
  p.EditOff();
  EXPECT_FALSE(p.IsEditing());
}

TEST(VPacenotes, DeletingTheFirstVisibleNoteMovesTheLaterOnesDown) {
  VPacenotes p(false);
  // The notes are 50 long and start 100 apart, so no two overlap and a distance shows one at most.
  // The image equals the index, which tells later which note moved where.
  for (int i = 0; i < 5; i++) ASSERT_TRUE(p.AddNote({float(i * 100), float(i * 100 + 50), i}));
  p.EditOn();
  // Distance 0 lies inside note 0, yet the key is refused: deleting goes by the slots that Update
  // filled, not by the distance passed with the key.
  EXPECT_TRUE(PacePress(p, QK_SHIFT | 0x2E, 0));  // nothing visible: refused
  EXPECT_EQ(p.GetCount(), 5);
  p.Update(310);  // note 3
  ASSERT_EQ(p.GetVisible(0), 3);
  EXPECT_TRUE(PacePress(p, QK_SHIFT | 0x2E, 310));
  ASSERT_EQ(p.GetCount(), 4);
  // The old note 4 now sits at index 3, while those before the deleted one keep their places.
  EXPECT_EQ(p.GetNote(3).image, 4);
  EXPECT_EQ(p.GetNote(3).start, 400);
  EXPECT_EQ(p.GetNote(2).image, 2);
  EXPECT_EQ(p.GetVisible(0), -1) << "the slots named the old indices";
}

TEST(VPacenotes, ShiftSRefusesTheTwoHundredFirstNote) {
  VPacenotes p(false);
  for (int i = 0; i < VPacenotes::MAX_NOTES; i++) ASSERT_TRUE(p.AddNote({float(i), float(i + 1), 0}));
  EXPECT_FALSE(p.AddNote({0, 1, 0}));
  p.EditOn();
  // The key is consumed although the list is full; neither the count nor the edited note changes.
  EXPECT_TRUE(PacePress(p, QK_SHIFT | 'S', 5));
  EXPECT_EQ(p.GetCount(), VPacenotes::MAX_NOTES);
  EXPECT_EQ(p.GetEditedNote(), -1);
}

TEST(VPacenotes, StepOnAnotherThreadWhileKeysDeleteNotes) {
  VPacenotes p(false);
  // Every note covers 500, so Update finds something to show as long as one is left.
  for (int i = 0; i < VPacenotes::MAX_NOTES; i++) ASSERT_TRUE(p.AddNote({0, 1000, i % 12}));
  p.EditOn();
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread worker([&] {
    while (!stop) {
      p.Update(500);
      for (int s = 0; s < VPacenotes::VISIBLE; s++) {
        const int v = p.GetVisible(s);
        // Just the upper bound is checked, since -1 is the normal value of an empty slot.
        if (v >= VPacenotes::MAX_NOTES) bad++;
      }
    }
  });
  for (int i = 0; i < VPacenotes::MAX_NOTES; i++) {
    // A deletion empties the slots, so they have to be filled again before the next key can delete
    // anything. One note goes per turn, and the 200 turns empty the list.
    p.Update(500);
    PacePress(p, QK_SHIFT | 0x2E, 500);
  }
  stop = true;
  // The worker is joined before the results are read, and before p, which it uses by reference,
  // goes out of scope.
  worker.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(p.GetCount(), 0);
}

TEST(VPacenotes, TheSampleTracksNotesSaveAsTheyAreWritten) {
  testkit::TempDir dir(true);
  const std::string path = VT_SOURCE_DIR "/data/tracks/ringwood/pacenotes.ini";
  QInfo ini(path.c_str(), QInfo::QUIET);
  VPacenotes p(false);
  p.Load(&ini);
  ASSERT_EQ(p.GetCount(), 5);
  EXPECT_EQ(p.GetNote(0).image, VPacenotes::IMAGE_START);
  EXPECT_EQ(p.GetNote(4).image, VPacenotes::IMAGE_FINISH);
  // An empty tree is used for saving, so the bytes can match only through what Load put into the
  // notes, not through text kept from the file.
  QInfo out("", QInfo::QUIET);
  ASSERT_TRUE(p.Save(&out, "saved.ini"));
  EXPECT_EQ(testkit::ReadFile("saved.ini"), testkit::ReadFile(path));
}
