/*
 * Checks QBitMap without a window: buffers, pixel access, whole-picture operations, block copies,
 * rotation, scaling, the file writers and the run-length packers. A typical test makes a tiny
 * bitmap, through FromPicture, Fill or raw bytes, runs an operation and compares stored bytes with
 * values worked out by hand. Storage is bottom-up RGBA, while SetColorAt and GetColorAt count y
 * from the top, so an expected position depends on the accessor used. File tests write into a
 * temporary directory and read back through QImage. Message checks need the ReportCapture to be
 * constructed before the call that reports.
 */
#include <tessel/qbitmap.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qcolor.h>
#include <tessel/qimage.h>
#include <tessel/qrect.h>

#include "support/imagefixtures.h"

using imagefix::Bytes;
using Reports = ReportCapture;

namespace {

// A bitmap holding the picture (rows converted to bottom-up).
QBitMap* FromPicture(const imagefix::Picture& p) {
  // The caller owns the result. The memcpy takes its length from the converted picture, so that
  // must hold exactly w * h * 4 bytes to match the unpadded 32-bit buffer.
  QBitMap* bm = new QBitMap(32, p.w, p.h, 0);
  Bytes b = imagefix::BottomUp(p);
  std::memcpy(bm->GetBuffer(), b.data(), b.size());
  return bm;
}

// Takes a copy in storage order, bottom row first, so a snapshot made before an operation can be
// compared with the buffer after it.
Bytes Pixels(const QBitMap& bm) {
  return Bytes(bm.GetBuffer(), bm.GetBuffer() + bm.GetBytes());
}

// Steps 4 bytes a pixel and therefore needs a 32-bit bitmap: on a 5 x 3 bitmap of 24 bits it would
// write 60 bytes into 45.
void Fill(QBitMap& bm, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  uint8_t* p = bm.GetBuffer();
  for (int i = 0; i < bm.GetWidth() * bm.GetHeight(); i++, p += 4) {
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
  }
}

}  // namespace

TEST(QBitMap, AllocGivesZeroedBufferAndBorrowedBufferSurvivesTheBitmap) {
  QBitMap bm(32, 3, 2, 0);
  ASSERT_NE(bm.GetBuffer(), nullptr);
  EXPECT_EQ(bm.GetBytes(), 24);
  EXPECT_EQ(bm.GetBytesPerRow(), 12);
  for (int i = 0; i < 24; i++) EXPECT_EQ(bm.GetBuffer()[i], 0);
  EXPECT_STREQ(bm.ClassName(), "QBitMap");

  // 2 x 2 pixels of 4 bytes are 16 bytes, the exact size the borrowed allocation below needs. The
  // 0xAB filling makes the later clearing visible.
  std::vector<uint8_t> mine(16, 0xAB);
  {
    // The inner scope runs the destructor before the vector is looked at again; memory owned by
    // the vector must not be released by the bitmap.
    QBitMap b2(0, 0, 0, 0);
    EXPECT_EQ(b2.GetBuffer(), nullptr);
    ASSERT_TRUE(b2.Alloc(32, 2, 2, 0, mine.data()));
    EXPECT_TRUE(b2.GetFlags() & QBitMap::BORROWED);
    EXPECT_EQ(b2.GetBuffer(), mine.data());
    b2.Clear();
  }
  // Cleared through the bitmap, never freed by it.
  EXPECT_EQ(mine, std::vector<uint8_t>(16, 0));

  // Free resets the dimensions along with the pointer, so code that loops over width or bytes does
  // nothing on a freed bitmap.
  bm.Free();
  EXPECT_EQ(bm.GetBuffer(), nullptr);
  EXPECT_EQ(bm.GetWidth(), 0);
  EXPECT_EQ(bm.GetBytes(), 0);
}

TEST(QBitMap, AllocUnclearedKeepsAnOwnedBufferOfTheSameSizeOnly) {
  QBitMap bm(32, 4, 4, 0);
  Fill(bm, 1, 2, 3, 4);
  // Comparing this pointer after the next call shows that the buffer was reused and not merely
  // replaced by one with equal contents.
  uint8_t* const held = bm.GetBuffer();
  // The same byte size in another shape: the buffer and its pixels stay.
  ASSERT_TRUE(bm.AllocUncleared(32, 2, 8, 0));
  EXPECT_EQ(bm.GetBuffer(), held);
  EXPECT_EQ(bm.GetWidth(), 2);
  EXPECT_EQ(bm.GetHeight(), 8);
  EXPECT_EQ(bm.GetBytes(), 64);
  // Byte 4 is the red byte of the second pixel, still 1 from Fill: 4 x 4 and 2 x 8 pixels both
  // take 64 bytes, so nothing was rewritten.
  EXPECT_EQ(bm.GetBuffer()[4], 1);
  // A cleared allocation of the same size still gives zeros.
  ASSERT_TRUE(bm.Alloc(32, 2, 8, 0));
  EXPECT_EQ(Pixels(bm), Bytes(64, 0));
  // Another size: a buffer of that size.
  ASSERT_TRUE(bm.AllocUncleared(32, 3, 3, 0));
  EXPECT_EQ(bm.GetBytes(), 36);
  EXPECT_EQ(bm.GetBytesPerRow(), 12);

  // A borrowed buffer of the same size is never written into or kept.
  std::vector<uint8_t> mine(36, 0xAB);
  // The borrowed buffer has the 36 bytes the next call asks for, so size alone would permit reuse;
  // ownership has to be what prevents it.
  ASSERT_TRUE(bm.Alloc(32, 3, 3, 0, mine.data()));
  ASSERT_TRUE(bm.AllocUncleared(32, 3, 3, 0));
  EXPECT_NE(bm.GetBuffer(), mine.data());
  EXPECT_FALSE(bm.GetFlags() & QBitMap::BORROWED);
  Fill(bm, 9, 9, 9, 9);
  EXPECT_EQ(mine, std::vector<uint8_t>(36, 0xAB));
}

TEST(QBitMap, AllocRefusesSizesBeyondTheSizeField) {
  Reports rep;
  QBitMap bm(0, 0, 0, 0);
  // 65535 * 65535 * 4 is 17,179,344,900 bytes, far beyond 32 bits. A refused allocation leaves the
  // bitmap empty, with null buffer and width 0.
  EXPECT_FALSE(bm.Alloc(32, 65535, 65535, 0));
  EXPECT_TRUE(rep.Reported("QBitMap::Alloc() failed on 65535x65535, depth 32, flags 0"));
  EXPECT_EQ(bm.GetBuffer(), nullptr);
  EXPECT_EQ(bm.GetWidth(), 0);
  EXPECT_FALSE(bm.Alloc(32, -4, 4, 0));
}

TEST(QBitMap, CopyKeepsSizeButNotPixelsAndCloneCopiesPixels) {
  std::unique_ptr<QBitMap> src(FromPicture(imagefix::Pattern(5, 3)));
  // The copy constructor takes over the dimensions and gives a zeroed buffer, 5 * 3 * 4 = 60
  // bytes. Code that needs the pixels must use Clone(true), whose result the caller owns.
  QBitMap copy(*src);
  EXPECT_EQ(copy.GetWidth(), 5);
  EXPECT_EQ(copy.GetHeight(), 3);
  EXPECT_EQ(Pixels(copy), Bytes(60, 0));
  std::unique_ptr<QBitMap> clone(src->Clone(true));
  EXPECT_EQ(Pixels(*clone), Pixels(*src));
  std::unique_ptr<QBitMap> blank(src->Clone(false));
  EXPECT_EQ(Pixels(*blank), Bytes(60, 0));
}

TEST(QBitMap, SetColorAtCountsFromTheTopAndGetAddressFromTheBottom) {
  Reports rep;
  QBitMap bm(32, 4, 3, 0);
  EXPECT_EQ(bm.GetAddress(0, 0), bm.GetBuffer());
  bm.SetColorAt(0, 0, QColor(10, 20, 30, 40));
  // Row y from the top is stored at height - 1 - y, so the top row of this 3-high bitmap has
  // address row 2.
  const uint8_t* lastRow = bm.GetAddress(0, 2);
  EXPECT_EQ(lastRow[0], 10);
  EXPECT_EQ(lastRow[1], 20);
  EXPECT_EQ(lastRow[2], 30);
  EXPECT_EQ(lastRow[3], 40);
  QColor c;
  bm.GetColorAt(0, 0, &c);
  // GetRGBA packs red into the highest byte: 10, 20, 30, 40 become 0A, 14, 1E, 28.
  EXPECT_EQ(c.GetRGBA(), 0x0A141E28u);

  Bytes before = Pixels(bm);
  // x = 4 is the first column past the width and y = -1 the first row above the top. Both calls
  // report and leave the buffer as it was.
  bm.SetColorAt(4, 0, QColor(1, 1, 1, 1));
  bm.SetColorAt(0, -1, QColor(1, 1, 1, 1));
  EXPECT_TRUE(rep.Reported("QBitMap:SetColorAt(4,0) out of range (4x3)"));
  EXPECT_TRUE(rep.Reported("QBitMap:SetColorAt(0,-1) out of range (4x3)"));
  EXPECT_EQ(Pixels(bm), before);
}

TEST(QBitMap, WholePictureOperationsChangeEveryPixel) {
  QBitMap bm(32, 2, 1, 0);
  uint8_t* p = bm.GetBuffer();
  // Overwrites the start of the buffer, so a list may hold at most 8 bytes for the two pixels. The
  // pointer is fetched once; the test relies on the operations working in place.
  auto Set = [&](std::initializer_list<uint8_t> v) { std::copy(v.begin(), v.end(), p); };

  Set({255, 0, 255, 200, 1, 2, 3, 255});
  EXPECT_TRUE(bm.HasTransparency());
  // Alpha takes no part in the match: the magenta pixel has alpha 200 and is still zeroed, colour
  // included.
  EXPECT_EQ(bm.MagentaToTransparent(), 1);
  EXPECT_EQ(Pixels(bm), (Bytes{0, 0, 0, 0, 1, 2, 3, 255}));

  Set({1, 2, 3, 100, 9, 9, 9, 255});
  // The key is packed as 0xRRGGBB, so 0x010203 matches bytes 1, 2, 3 whatever their alpha.
  EXPECT_EQ(bm.ColorToTransparent(0x010203), 1);
  EXPECT_EQ(Pixels(bm), (Bytes{0, 0, 0, 0, 9, 9, 9, 255}));

  bm.SetAlpha(255);
  EXPECT_FALSE(bm.HasTransparency());

  Set({1, 1, 1, 100, 1, 1, 1, 200});
  bm.ScaleAlpha(3, 2, 10);  // 10 + 150 = 160; 10 + 300 capped at 255
  EXPECT_EQ(p[3], 160);
  EXPECT_EQ(p[7], 255);
  // Large factors keep their ratio: 200 x 2^24 does not fit 32 bits.
  Set({1, 1, 1, 100, 1, 1, 1, 200});
  // The factor is 2^24 / 2^25 = 1/2. The product for alpha 100 is 1,677,721,600, which fits a
  // signed 32-bit value; for 200 it is twice that and needs a wider type.
  bm.ScaleAlpha(1 << 24, 1 << 25, 0);
  EXPECT_EQ(p[3], 50);
  EXPECT_EQ(p[7], 100);

  Set({5, 6, 7, 1, 5, 6, 8, 1});
  // Matching pixels get alpha 0 and the rest 255, replacing the old alpha of 1 in both. The second
  // pixel differs from the key in blue alone.
  bm.KeyToAlpha(QColor(5, 6, 7, 0));
  EXPECT_EQ(p[3], 0);
  EXPECT_EQ(p[7], 255);

  Set({5, 6, 7, 0, 5, 6, 7, 3});
  // Any nonzero alpha, even 3, makes the colour white, and alpha 0 makes it black. The alpha bytes
  // themselves are kept.
  bm.AlphaToMask();
  EXPECT_EQ(Pixels(bm), (Bytes{0, 0, 0, 0, 255, 255, 255, 3}));

  Set({5, 6, 7, 0, 5, 6, 7, 3});
  bm.ClearTransparent();
  EXPECT_EQ(Pixels(bm), (Bytes{0, 0, 0, 0, 5, 6, 7, 3}));

  Set({1, 2, 3, 4, 5, 6, 7, 8});
  bm.SwapBytes();
  EXPECT_EQ(Pixels(bm), (Bytes{4, 3, 2, 1, 8, 7, 6, 5}));

  QBitMap other(32, 2, 1, 0);
  std::memcpy(other.GetBuffer(), Bytes{40, 80, 120, 160, 200, 240, 4, 8}.data(), 8);
  Set({250, 0, 0, 0, 0, 0, 0, 0});
  // Byte 0 shows the wrap: 250 + 40 / 4 = 260, stored as 4. The others start from 0, for instance
  // 200 / 4 = 50.
  bm.AddDivided(&other, 4);  // byte += other / 4, with 8-bit wrap-around
  EXPECT_EQ(Pixels(bm), (Bytes{4, 20, 30, 40, 50, 60, 1, 2}));
}

TEST(QBitMap, LutLiftsDarkPixelsThatCount) {
  QBitMap bm(32, 3, 1, 0);
  uint8_t* p = bm.GetBuffer();
  const Bytes in = {0, 0, 0, 253, 0, 0, 0, 254, 200, 200, 200, 255};
  std::copy(in.begin(), in.end(), p);
  Reports rep;
  // The colour bytes of a counted pixel are raised to at least 60. Mode 0 counts alpha 254 but not
  // 253, while mode 1 below also counts 253.
  bm.Lut(60, 0);
  ASSERT_FALSE(rep.Debug().empty());
  EXPECT_EQ(rep.Debug()[0], "QBitMap:Lut(60)\n");
  // Alpha 253 does not count in mode 0; bright pixels stay.
  EXPECT_EQ(Pixels(bm), (Bytes{0, 0, 0, 253, 60, 60, 60, 254, 200, 200, 200, 255}));
  // Lut changes the buffer in place, so the input has to be restored before the second mode is
  // tried.
  std::copy(in.begin(), in.end(), p);
  bm.Lut(60, 1);
  EXPECT_EQ(Pixels(bm), (Bytes{60, 60, 60, 253, 60, 60, 60, 254, 200, 200, 200, 255}));
}

TEST(QBitMap, FilterAlphaSoftensEdgesAndBlursBoxes) {
  QBitMap bm(32, 5, 5, 0);
  bm.GetAddress(2, 2)[3] = 255;
  bm.FilterAlpha(0);
  // The 3 x 3 mean around the single opaque pixel is 255 / 9 = 28.33, cut to 28.
  EXPECT_EQ(bm.GetAddress(2, 2)[3], 28);

  // A uniform picture must stay at 255 right up to its edges, so missing neighbours may not be
  // averaged in as zeros.
  Fill(bm, 1, 2, 3, 255);
  bm.FilterAlpha(0);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 5; x++) EXPECT_EQ(bm.GetAddress(x, y)[3], 255);

  Fill(bm, 1, 2, 3, 0);
  const Bytes clear = Pixels(bm);
  bm.FilterAlpha(3);
  EXPECT_EQ(Pixels(bm), clear);

  Fill(bm, 1, 2, 3, 90);
  bm.FilterAlpha(3);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 5; x++) {
      const uint8_t* p = bm.GetAddress(x, y);
      // With nonzero alpha, kind 3 whitens the pixels whose x + 2 and y + 2 still lie inside the 5
      // x 5 picture, hence 0 to 2 on each axis, y counted from the bottom. Alpha stays 90.
      const bool inner = x <= 2 && y <= 2;
      EXPECT_EQ(p[0], inner ? 255 : 1) << x << "," << y;
      EXPECT_EQ(p[3], 90);
    }

  // Box blur of one opaque pixel: the 3 x 3 mean lands on the pixel.
  Fill(bm, 0, 0, 0, 0);
  bm.GetAddress(2, 2)[3] = 90;
  bm.FilterAlpha(1);
  EXPECT_EQ(bm.GetAddress(2, 2)[3], 10);

  // Height 2: nothing for the neighbour kinds.
  QBitMap flat(32, 4, 2, 0);
  Fill(flat, 0, 0, 0, 255);
  flat.FilterAlpha(0);
  EXPECT_EQ(flat.GetAddress(1, 1)[3], 255);
}

TEST(QBitMap, CopyPixelsFromCapsAndClipsBlocks) {
  Reports rep;
  std::unique_ptr<QBitMap> src(FromPicture(imagefix::Pattern(6, 4)));
  QBitMap dst(32, 4, 4, 0);
  // The block is 6 wide and the destination 4, so the width is capped and the copy goes on: the
  // loop below finds the left 4 columns in place.
  dst.CopyPixelsFrom(src.get(), 0, 0, 6, 4, 0, 0);
  EXPECT_TRUE(rep.Erred("QBitMap:CopyPixelsFrom() swid>wid (6>4); capping"));
  QBitMap flat(32, 6, 2, 0);
  flat.CopyPixelsFrom(src.get(), 0, 0, 6, 4, 0, 0);
  EXPECT_TRUE(rep.Erred("QBitMap:CopyPixelsFrom() shgt>hgt(4>2); capping"));
  QColor a, b;
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      src->GetColorAt(x, y, &a);
      dst.GetColorAt(x, y, &b);
      EXPECT_EQ(a.GetRGBA(), b.GetRGBA());
    }
  // A block hanging over the destination's corner is clipped to it.
  QBitMap small(32, 2, 2, 0);
  // Placed at (1, 1) in a 2 x 2 bitmap, the block has room for just its own top-left pixel; the
  // pixel at (0, 0) keeps the zero from allocation.
  small.CopyPixelsFrom(src.get(), 0, 0, 2, 2, 1, 1);
  src->GetColorAt(0, 0, &a);
  small.GetColorAt(1, 1, &b);
  EXPECT_EQ(a.GetRGBA(), b.GetRGBA());
  small.GetColorAt(0, 0, &b);
  EXPECT_EQ(b.GetRGBA(), 0u);
}

TEST(QBitMap, CopyChannelAndInvertChannelWorkOnOneByte) {
  std::unique_ptr<QBitMap> src(FromPicture(imagefix::Pattern(3, 3)));
  QBitMap dst(32, 3, 3, 0);
  dst.CopyChannel(src.get(), 0, 3);  // R of the source into A
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(dst.GetBuffer()[i * 4 + 3], src->GetBuffer()[i * 4]);
    EXPECT_EQ(dst.GetBuffer()[i * 4], 0);
  }
  // The arguments are channel, x, y, width and height with y from the top, so canvas row 0 is
  // address row 3 - 1 - 0 = 2. The channel was 0 and turns to 255.
  dst.InvertChannel(0, 1, 0, 1, 1);  // only (1, 0) from the top
  EXPECT_EQ(dst.GetAddress(1, 2)[0], 255);
  EXPECT_EQ(dst.GetAddress(0, 2)[0], 0);

  Reports rep;
  QBitMap d24(24, 2, 2, 0);
  d24.CopyChannel(src.get(), 0, 0);
  d24.InvertChannel(0);
  EXPECT_TRUE(rep.Reported("QBitMap::CopyChannel() only supported for 32-bit"));
  EXPECT_TRUE(rep.Reported("QBitMap::InvertChannel() only supported for 32-bit"));
}

TEST(QBitMap, RotateTurnsSquareBlocksAndRefusesOthers) {
  Reports rep;
  std::unique_ptr<QBitMap> src(FromPicture(imagefix::Pattern(4, 4)));
  QBitMap dst(32, 4, 4, 0);
  src->Rotate(90, QRect(0, 0, 4, 3), &dst, 0, 0);
  EXPECT_TRUE(rep.Reported("QBitMap:Rotate(); can only do rectangular regions, not 4x3"));
  src->Rotate(45, QRect(0, 0, 3, 3), &dst, 0, 0);
  EXPECT_TRUE(rep.Reported("QBitMap:Rotate(); angle 45 not supported"));
  EXPECT_EQ(Pixels(dst), Bytes(64, 0));

  // Reads a pixel as one number through memcpy, which needs no alignment. The value is used for
  // equality alone, so byte order does not matter.
  auto Raw = [](const QBitMap& bm, int x, int y) {
    uint32_t v;
    std::memcpy(&v, bm.GetAddress(x, y), 4);
    return v;
  };
  const int n = 3;
  for (int angle : {90, 180, 270}) {
    QBitMap out(32, 4, 4, 0);
    // Block and destination rows count from the bottom here, as GetAddress does. At 90 degrees the
    // block's bottom-left pixel, u = v = 0, goes to (1, 2), the top-left of the result, so the
    // turn is clockwise.
    src->Rotate(angle, QRect(1, 1, n, n), &out, 1, 0);
    for (int v = 0; v < n; v++)
      for (int u = 0; u < n; u++) {
        int tx, ty;
        if (angle == 90) {
          tx = 1 + v;
          ty = n - 1 - u;
        } else if (angle == 180) {
          tx = 1 + n - 1 - u;
          ty = n - 1 - v;
        } else {
          tx = 1 + n - 1 - v;
          ty = u;
        }
        EXPECT_EQ(Raw(out, tx, ty), Raw(*src, 1 + u, 1 + v)) << angle;
      }
  }
  QBitMap copy(32, 4, 4, 0);
  src->Rotate(0, QRect(0, 0, 4, 4), &copy, 0, 0);
  EXPECT_EQ(Pixels(copy), Pixels(*src));

  // Turning a block within the same bitmap gives what a separate
  // destination gets (the source block is read whole before writing).
  for (int angle : {90, 180, 270}) {
    // The copy constructor brings no pixels, so they are copied separately; both bitmaps then
    // start out equal and differ only by what Rotate does.
    QBitMap apart(*src);
    apart.CopyBytesFrom(src.get());
    src->Rotate(angle, QRect(0, 0, 3, 3), &apart, 1, 1);
    std::unique_ptr<QBitMap> same(src->Clone(true));
    // Source block (0, 0) and target (1, 1), both 3 x 3, share a 2 x 2 area, where writing while
    // reading would spoil pixels not yet read.
    same->Rotate(angle, QRect(0, 0, 3, 3), same.get(), 1, 1);
    EXPECT_EQ(Pixels(*same), Pixels(apart)) << angle;
  }
}

TEST(QBitMap, ScalePicksNearestSourcePixels) {
  QBitMap bm(32, 4, 2, 0);
  for (int i = 0; i < 8; i++) bm.GetBuffer()[i * 4] = static_cast<uint8_t>(i);
  // Red holds the pixel index. Halving takes source columns 0 and 2 of row 0; scaling up again
  // repeats those two, since 1 and 3 are gone.
  ASSERT_TRUE(bm.Scale(2, 1));
  EXPECT_EQ(bm.GetWidth(), 2);
  EXPECT_EQ(bm.GetBytes(), 8);
  EXPECT_EQ(bm.GetBuffer()[0], 0);
  EXPECT_EQ(bm.GetBuffer()[4], 2);
  ASSERT_TRUE(bm.Scale(4, 2));
  const Bytes r = {bm.GetBuffer()[0],  bm.GetBuffer()[4],  bm.GetBuffer()[8],  bm.GetBuffer()[12],
                   bm.GetBuffer()[16], bm.GetBuffer()[20], bm.GetBuffer()[24], bm.GetBuffer()[28]};
  EXPECT_EQ(r, (Bytes{0, 0, 2, 2, 0, 0, 2, 2}));
}

TEST(QBitMap, TgaWritersMakeExactFilesThatReadBack) {
  testkit::TempDir dir;
  std::unique_ptr<QBitMap> bm(FromPicture(imagefix::Pattern(7, 5)));
  const std::string t32 = dir.file("a.tga"), t8 = dir.file("g.tga");
  ASSERT_TRUE(bm->Write(t32.c_str(), QBitMap::FORMAT_TGA32));
  ASSERT_TRUE(bm->Write(t8.c_str(), QBitMap::FORMAT_TGA8));
  const Bytes f32 = testkit::ReadFileBytes(t32), f8 = testkit::ReadFileBytes(t8);
  // An 18-byte header, then 4 bytes a pixel, or 1 for grey, with no footer or padding.
  ASSERT_EQ(f32.size(), 18u + 4 * 7 * 5);
  ASSERT_EQ(f8.size(), 18u + 7 * 5);
  EXPECT_EQ(f32[2], 2);
  EXPECT_EQ(f32[16], 32);
  EXPECT_EQ(f32[17], 8);  // 8 alpha bits, bottom-left origin
  EXPECT_EQ(f8[2], 3);
  EXPECT_EQ(f8[16], 8);
  EXPECT_EQ(f8[17], 0);  // grey pixels carry no attribute bits
  // First pixel of the file is the bottom-left one, B, G, R, A.
  const uint8_t* p = bm->GetBuffer();
  EXPECT_EQ(f32[18], p[2]);
  EXPECT_EQ(f32[21], p[3]);
  EXPECT_EQ(f8[18], p[0]);

  QImage back(t32.c_str());
  ASSERT_TRUE(back.IsRead());
  EXPECT_EQ(Pixels(back), Pixels(*bm));
  QImage grey(t8.c_str());
  ASSERT_TRUE(grey.IsRead());
  // The grey file holds each pixel's red byte, and reading it back puts that value into alpha.
  for (int i = 0; i < 35; i++) EXPECT_EQ(grey.GetBuffer()[i * 4 + 3], p[i * 4]);
}

TEST(QBitMap, WritersRefusePicturesWiderThan4096) {
  testkit::TempDir dir;
  Reports rep;
  // 4096 is the widest picture accepted. The wide one is refused before a file is created, as the
  // existence checks below show.
  QBitMap ok(32, 4096, 1, 0), wide(32, 4097, 1, 0);
  EXPECT_TRUE(ok.WriteTGA(dir.file("ok.tga").c_str(), 1));
  EXPECT_FALSE(wide.WriteTGA(dir.file("w.tga").c_str(), 1));
  EXPECT_TRUE(rep.Reported("QBitMap:WriteTGA(); image too wide"));
  EXPECT_FALSE(wide.WriteRGB(dir.file("w.rgb").c_str()));
  EXPECT_TRUE(rep.Reported("QBitMap:Write; image too wide"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("w.tga")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("w.rgb")));
  EXPECT_FALSE(ok.Write(dir.file("x.tga").c_str(), 7));
  EXPECT_TRUE(rep.Reported("QBitMap:Write(); unsupported format 7 to write"));
  // A folder that does not exist: false, no message needed.
  EXPECT_FALSE(ok.WriteTGA(dir.file("no/such.tga").c_str(), 1));
}

TEST(QBitMap, SgiWriterUsesTheStandardBigEndianHeaderAndReadsBack) {
  testkit::TempDir dir;
  std::unique_ptr<QBitMap> bm(FromPicture(imagefix::Pattern(6, 3)));
  const std::string path = dir.file("a.rgb");
  ASSERT_TRUE(bm->Write(path.c_str(), QBitMap::FORMAT_RGB));
  const Bytes f = testkit::ReadFileBytes(path);
  // The pixels follow a 512-byte header. In that header width 6, height 3 and 4 channels are
  // two-byte values with the high byte first.
  ASSERT_EQ(f.size(), 512u + 4 * 6 * 3);
  const Bytes head(f.begin(), f.begin() + 20);
  EXPECT_EQ(head, (Bytes{0x01, 0xDA, 0, 1, 0, 3, 0, 6, 0, 3, 0, 4, 0, 0, 0, 0, 0, 0, 0, 255}));
  // The image name: the path's first 79 characters, zero-filled to 80.
  const std::string name(reinterpret_cast<const char*>(&f[24]));
  EXPECT_EQ(name, path.substr(0, 79));
  EXPECT_EQ(f[24 + 79], 0);
  EXPECT_EQ(Bytes(f.begin() + 104, f.begin() + 512), Bytes(408, 0));  // colour-map id 0, then zeros
  // Channel R of the bottom row comes first.
  EXPECT_EQ(f[512], bm->GetBuffer()[0]);
  // Channels are stored as whole planes of 6 * 3 = 18 bytes, so green starts 18 bytes after red.
  EXPECT_EQ(f[512 + 18], bm->GetBuffer()[1]);
  QImage back(path.c_str());
  ASSERT_TRUE(back.IsRead());
  EXPECT_TRUE(back.IsSwapped());
  EXPECT_EQ(Pixels(back), Pixels(*bm));
}

TEST(QBitMap, JpegWriterStoresTheTopRowFirst) {
  testkit::TempDir dir;
  // Top half white, bottom half black: a flipped picture shows at once.
  QBitMap bm(32, 16, 16, 0);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      bm.SetColorAt(x, y, y < 8 ? QColor(255, 255, 255, 255) : QColor(0, 0, 0, 255));
  const std::string path = dir.file("a.jpg");
  ASSERT_TRUE(bm.Write(path.c_str(), QBitMap::FORMAT_JPG, 90));
  QImage back(path.c_str());
  ASSERT_TRUE(back.IsRead());
  QColor top, bottom;
  // JPEG is lossy, so the samples lie well away from the edge at y = 8 and are tested against
  // limits instead of exact values.
  back.GetColorAt(4, 2, &top);
  back.GetColorAt(4, 13, &bottom);
  EXPECT_GT(top.GetR(), 240);
  EXPECT_LT(bottom.GetR(), 15);
  EXPECT_EQ(top.GetA(), 255);
  Reports rep;
  EXPECT_FALSE(bm.WriteJPG(dir.file("no/such.jpg").c_str(), 90));
  EXPECT_TRUE(rep.Reported("can't open file"));
}

TEST(QBitMap, RunLengthPackersRoundTrip) {
  Reports rep;  // PackRLE traces every step
  const uint32_t px[] = {1, 1, 1, 1, 2, 3, 4, 4, 5, 5, 5};
  Bytes out(QBitMap::PackRLEBound(sizeof(px)));
  const int n = QBitMap::PackRLE(out.data(), reinterpret_cast<const uint8_t*>(px), sizeof(px));
  // Run of 4, literal of 4 (2 3 4 4), run of 3.
  ASSERT_EQ(n, 5 + 1 + 16 + 5);
  EXPECT_EQ(out[0], 0x83);
  EXPECT_EQ(out[5], 3);
  EXPECT_EQ(out[22], 0x82);

  for (int depth : {32, 24, 16}) {
    const int vs = depth / 8;
    Bytes values;
    // 200 equal values are followed by 100 that change at each step, so both runs and literals get
    // packed.
    for (int i = 0; i < 300; i++)
      for (int k = 0; k < vs; k++) values.push_back(static_cast<uint8_t>(i < 200 ? 7 : i));
    Bytes packed(values.size() * 2 + 2);
    const int pn = QBitMap::PackValues(depth, values.data(), static_cast<int>(values.size()), packed.data());
    ASSERT_GT(pn, 0);
    Bytes back(values.size());
    EXPECT_EQ(QBitMap::UnpackValues(depth, packed.data(), pn, back.data(), static_cast<int>(back.size())),
              static_cast<int>(values.size()));
    EXPECT_EQ(back, values);
    // Too small an output is refused, not overrun.
    EXPECT_EQ(QBitMap::UnpackValues(depth, packed.data(), pn, back.data(), static_cast<int>(back.size()) - 1),
              -1);
  }
  // A small header counts as n itself.
  const uint8_t small[] = {3, 9, 8, 7, 6};
  uint8_t out4[12];
  // Unlike the literal header of PackRLE, a small header here repeats one value: 3 times the pixel
  // 9 8 7 6 gives 12 bytes.
  EXPECT_EQ(QBitMap::UnpackValues(32, small, 5, out4, 12), 12);
  EXPECT_EQ(out4[8], 9);
  EXPECT_EQ(QBitMap::PackValues(8, small, 5, out4), -1);
}

TEST(QBitMap, PixelLoopsLeaveOtherDepthsAlone) {
  // A 24-bit buffer holds 3 bytes a pixel; loops made for 4 would run past it.
  QBitMap bm(24, 5, 3, 0);
  ASSERT_EQ(bm.GetBytes(), 45);
  bm.SetAlpha(7);
  bm.ScaleAlpha(2, 1, 9);
  bm.SwapBytes();
  bm.KeyToAlpha(QColor(0, 0, 0, 0));
  bm.AlphaToMask();
  bm.Lut(200, 1);
  bm.FilterAlpha(3);
  // The position is in range, so it is the 24-bit depth that makes the call do nothing.
  bm.SetColorAt(4, 2, QColor(1, 2, 3, 4));
  EXPECT_EQ(bm.MagentaToTransparent(), 0);
  EXPECT_FALSE(bm.HasTransparency());
  EXPECT_EQ(Pixels(bm), Bytes(45, 0));
}

TEST(QBitMap, WriteErrorsReturnFalseInsteadOfEndingTheProcess) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Reports rep;
  // Every write to /dev/full fails: libjpeg's fatal error comes back as false.
  QBitMap bm(32, 64, 64, 0);
  // Opening the device succeeds and the failure comes when data is written, a path that the
  // missing folders above do not reach.
  EXPECT_FALSE(bm.WriteJPG("/dev/full", 90));
  EXPECT_TRUE(rep.Reported("QBitMap::WriteJPG(/dev/full)"));
  EXPECT_FALSE(bm.WriteTGA("/dev/full", 1));
  EXPECT_FALSE(bm.WriteRGB("/dev/full"));
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}
