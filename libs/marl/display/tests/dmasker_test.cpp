// Mask painting, blur, keys and the mask file, without a display (the
// texture is the display tests' part).
#include <marl/dmasker.h>
#include <tessel/qbitmap.h>
#include <tessel/qevent.h>
#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {
// Reads the alpha byte of a pixel whose y counts from the top, as window positions do, while the
// bitmap's rows are numbered from the bottom. In a mask 100 high, y 99 reads row 0 and y 0 reads
// row 99. The position is not checked here, so it must lie inside the bitmap.
int AlphaAt(const QBitMap* bm, int x, int y) {
  return bm->GetAddress(x, bm->GetHeight() - 1 - y)[3];
}
// The field n carries the button number for button events and the key code for key events; a
// motion passes 0.
QEvent Ev(int type, int n, int x = 0, int y = 0) {
  QEvent e;
  e.type = type;
  e.n = n;
  e.x = x;
  e.y = y;
  return e;
}
// A masker of size x size mask pixels over a window of the same size.
std::unique_ptr<DMasker> Masker(int size, const std::string& extra = "", const std::string& file = "mask") {
  QInfo info("masker_test.ini", QInfo::QUIET);
  // The extra text lands directly before the closing brace, so each extra setting has to end with
  // its own newline.
  std::string text =
      "m\n{\nenable=1\ntexture_size=" + std::to_string(size) + "\nfile=" + file + "\n" + extra + "}\n";
  info.ReadText(text.data(), text.size());
  auto m = std::make_unique<DMasker>();
  m->LoadSettings(&info, "m");
  // With window and mask equal in size, one window position is one mask pixel, and the tests can
  // use the same numbers for both.
  m->SetWindowSize(size, size);
  return m;
}
// The press only sets the start, the single motion draws the whole line, and the release keeps the
// next Drag from being joined to this one.
void Drag(DMasker* m, int x0, int y0, int x1, int y1) {
  QEvent press = Ev(QEvent::BUTTONPRESS, 1, x0, y0), move = Ev(QEvent::MOTIONNOTIFY, 0, x1, y1),
         release = Ev(QEvent::BUTTONRELEASE, 1, x1, y1);
  m->ProcessEvent(&press);
  m->ProcessEvent(&move);
  m->ProcessEvent(&release);
}
// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so a caller must rule that out before comparing two results.
std::string MaskerBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(DMasker, SettingsMakeAnEmptyMaskAndATgaName) {
  auto m = Masker(64, "blur=1\nauto_edit=1\n", "masks/left.png");
  EXPECT_TRUE(m->IsEnabled());
  EXPECT_TRUE(m->IsEditing());
  EXPECT_TRUE(m->IsBlurred());
  EXPECT_EQ(m->GetFile(), "masks/left.tga");
  ASSERT_NE(m->GetMask(), nullptr);
  EXPECT_EQ(m->GetMask()->GetWidth(), 64);
  EXPECT_EQ(m->GetOpacity(), 255);
  ReportCapture reports;
  // A side of 1 << 20, or 1048576 pixels, is refused with a warning rather than failing the whole
  // load.
  auto huge = Masker(1 << 20);
  EXPECT_TRUE(reports.Warned("texture_size"));
  EXPECT_EQ(huge->GetMaskWidth(), 8);  // the size it had
}

TEST(DMasker, StrokesFillBelowTheLineBetweenPositions) {
  auto m = Masker(100);
  QEvent press = Ev(QEvent::BUTTONPRESS, 1, 10, 50);
  m->ProcessEvent(&press);
  // A fill runs down to the bottom row, so row 99 alone shows whether any column was touched.
  for (int x = 0; x < 100; x++) EXPECT_EQ(AlphaAt(m->GetMask(), x, 99), 0);  // a press draws nothing
  QEvent move = Ev(QEvent::MOTIONNOTIFY, 0, 20, 50);
  EXPECT_TRUE(m->ProcessEvent(&move));
  const QBitMap* bm = m->GetMask();
  for (int x = 11; x <= 20; x++) {
    EXPECT_EQ(AlphaAt(bm, x, 50), 0) << x;
    EXPECT_EQ(AlphaAt(bm, x, 51), 255) << x;
    EXPECT_EQ(AlphaAt(bm, x, 99), 255) << x;
  }
  EXPECT_EQ(AlphaAt(bm, 10, 99), 0);  // the last column itself is left out
  EXPECT_EQ(AlphaAt(bm, 21, 99), 0);
  // A sloped stroke back to the left: the row follows the line.
  QEvent back = Ev(QEvent::MOTIONNOTIFY, 0, 0, 30);
  // The button is still down, so this line starts at (20, 50), where the last one ended. It climbs
  // one row per column to (0, 30), and it now fills column 10, which the first stroke left out.
  m->ProcessEvent(&back);
  EXPECT_EQ(AlphaAt(bm, 0, 31), 255);
  EXPECT_EQ(AlphaAt(bm, 0, 30), 0);
  EXPECT_EQ(AlphaAt(bm, 10, 41), 255);  // half way: row 40
  EXPECT_EQ(AlphaAt(bm, 10, 40), 0);
  // A motion in the same column draws nothing; without the button nothing.
  QEvent release = Ev(QEvent::BUTTONRELEASE, 1, 0, 30);
  m->ProcessEvent(&release);
  QEvent loose = Ev(QEvent::MOTIONNOTIFY, 0, 90, 0);
  // Had the stroke gone on after the release, the line from column 0 to 90 would have filled
  // column 80.
  m->ProcessEvent(&loose);
  EXPECT_EQ(AlphaAt(bm, 80, 99), 0);
}

TEST(DMasker, StrokesFromOutsideTheWindowStayInsideTheMask) {
  auto m = Masker(32);
  // The line rises by 100 rows over 1400 columns, so it passes column 0 near row -4 and column 31
  // near row -2. Both are above the mask, and the columns between fill from row 0 down.
  Drag(m.get(), -500, -40, 900, 60);
  Drag(m.get(), 40, 10, -7, 200);
  const QBitMap* bm = m->GetMask();
  EXPECT_EQ(AlphaAt(bm, 31, 31), 255);
  EXPECT_EQ(AlphaAt(bm, 0, 0), 255);  // the line ran above the top
}

TEST(DMasker, WindowPositionsScaleToMaskPixels) {
  auto m = Masker(64);
  // The factors differ, 10 across and 5 down, so mixing up width and height would move the stroke.
  m->SetWindowSize(640, 320);
  Drag(m.get(), 100, 160, 200, 160);  // mask columns 10..20, row 32
  EXPECT_EQ(AlphaAt(m->GetMask(), 15, 33), 255);
  EXPECT_EQ(AlphaAt(m->GetMask(), 15, 32), 0);
  EXPECT_EQ(AlphaAt(m->GetMask(), 25, 63), 0);
}

TEST(DMasker, BlurSoftensAndStrengthens) {
  auto m = Masker(32, "blur=1\n");
  // In an even mask the pixel, its own four taps and its direct neighbours already add up to about
  // 100 + 101 + 87 = 288, so the result clamps to 255.
  m->GetMask()->SetAlpha(100);
  std::unique_ptr<QBitMap> soft(m->MakeUploadBitMap());
  EXPECT_EQ(AlphaAt(soft.get(), 16, 16), 255);
  // One lit pixel spreads along its row and column only.
  m->GetMask()->SetAlpha(0);
  m->GetMask()->GetAddress(10, 10)[3] = 200;
  soft.reset(m->MakeUploadBitMap());
  const uint8_t* p = soft->GetAddress(10, 10);
  EXPECT_EQ(p[3], 255);  // 200 + 4 x 0.2537 x 200, clamped
  EXPECT_EQ(soft->GetAddress(11, 10)[3], int(0.2185f * 200));
  EXPECT_EQ(soft->GetAddress(10, 13)[3], int(0.0461f * 200));
  EXPECT_EQ(soft->GetAddress(10, 18)[3], 0);  // beyond the eighth tap
  // Blurring the rows and then the columns of that result would light this diagonal pixel; zero
  // shows that both directions read the original mask.
  EXPECT_EQ(soft->GetAddress(11, 11)[3], 0);
  // Without blur the mask goes as it is.
  QEvent b = Ev(QEvent::KEYPRESS, 0x42);
  m->ProcessEvent(&b);
  EXPECT_FALSE(m->IsBlurred());
  soft.reset(m->MakeUploadBitMap());
  EXPECT_EQ(soft->GetAddress(10, 10)[3], 200);
  EXPECT_EQ(soft->GetAddress(11, 10)[3], 0);
}

TEST(DMasker, KeysOfEditing) {
  auto m = Masker(16, "auto_edit=1\n");
  struct Case {
    int key;
    // The first step tries to raise an opacity already at 255 and must leave it there; after that
    // each key moves it by one.
    int opacity;
  } steps[] = {{0xDD, 255}, {0xDB, 254}, {0xDB, 253}, {0xDD, 254}};
  for (const Case& c : steps) {
    QEvent e = Ev(QEvent::KEYPRESS, c.key);
    EXPECT_TRUE(m->ProcessEvent(&e));
    EXPECT_EQ(m->GetOpacity(), c.opacity) << std::hex << c.key;
  }
  // More presses than the 254 steps left, so the opacity has to stop at 0 and not wrap round.
  for (int i = 0; i < 300; i++) {
    QEvent e = Ev(QEvent::KEYPRESS, 0xDB);
    m->ProcessEvent(&e);
  }
  EXPECT_EQ(m->GetOpacity(), 0);
  Drag(m.get(), 2, 2, 8, 2);
  QEvent c = Ev(QEvent::KEYPRESS, 0x43);  // C clears
  m->GetMask()->SetAlpha(77);
  m->ProcessEvent(&c);
  EXPECT_EQ(AlphaAt(m->GetMask(), 5, 10), 0);
  QEvent other = Ev(QEvent::KEYPRESS, 0x51);
  EXPECT_TRUE(m->ProcessEvent(&other));  // every event is taken
  QEvent esc = Ev(QEvent::KEYPRESS, 0x1B);
  m->ProcessEvent(&esc);
  EXPECT_FALSE(m->IsEditing());
  EXPECT_TRUE(m->IsEnabled());
}

TEST(DMasker, SaveThenLoadGivesTheFileBackByteForByte) {
  testkit::TempDir dir;
  const std::string file = dir.file("mask.tga");
  auto m = Masker(64, "", file);
  Drag(m.get(), 5, 20, 50, 40);
  QEvent s = Ev(QEvent::KEYPRESS, 0x53);
  m->ProcessEvent(&s);
  const std::string first = MaskerBytes(file);
  ASSERT_FALSE(first.empty());
  auto other = Masker(64, "", file);
  QEvent l = Ev(QEvent::KEYPRESS, 0x4C);
  other->ProcessEvent(&l);
  // At column 30 the line is near row 31, so row 60 lies below it and is filled, while row 2 lies
  // above it.
  EXPECT_EQ(AlphaAt(other->GetMask(), 30, 60), 255);
  EXPECT_EQ(AlphaAt(other->GetMask(), 30, 2), 0);
  // Without the removal, a second save that wrote nothing would still compare equal to the old
  // file.
  std::filesystem::remove(file);
  other->ProcessEvent(&s);
  EXPECT_EQ(MaskerBytes(file), first);
}

TEST(DMasker, AMaskOfAnotherSizeOrNoPictureAtAll) {
  testkit::TempDir dir;
  const std::string file = dir.file("m.tga");
  auto small = Masker(16, "", file);
  QEvent s = Ev(QEvent::KEYPRESS, 0x53);
  small->ProcessEvent(&s);
  auto big = Masker(128, "", file);
  ASSERT_TRUE(big->Load());
  EXPECT_EQ(big->GetMaskWidth(), 16);  // the mask takes the picture's size
  // The window is still 128 wide over a mask of 16, so positions shrink by 8 and the line runs
  // from (0, 0) to (15, 15). Pixel (15, 15) is on the line and stays clear; (8, 15) is below it
  // and is filled.
  Drag(big.get(), 0, 0, 127, 127);     // strokes over the whole window stay inside
  EXPECT_EQ(AlphaAt(big->GetMask(), 15, 15), 0);
  EXPECT_EQ(AlphaAt(big->GetMask(), 8, 15), 255);
  {
    // The inner block closes the stream, so the text is on disk before Load reads the file.
    std::ofstream out(file, std::ios::binary);
    out << "not a picture";
  }
  ReportCapture reports;
  EXPECT_FALSE(big->Load());
  EXPECT_EQ(big->GetMaskWidth(), 16);  // kept
  EXPECT_EQ(AlphaAt(big->GetMask(), 8, 15), 255);
  EXPECT_TRUE(reports.Warned("the mask is kept"));
}
