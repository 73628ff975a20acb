#include <tessel/qimage.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qcolor.h>
#include <tessel/qpsd.h>

#include "support/imagefixtures.h"

using imagefix::Bytes;
using imagefix::Picture;
using Reports = ReportCapture;

namespace {

Bytes ImagePixels(const QBitMap& bm) {
  return Bytes(bm.GetBuffer(), bm.GetBuffer() + bm.GetBytes());
}

// The picture with every alpha set to a.
Picture WithAlpha(Picture p, uint8_t a) {
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = a;
  return p;
}

// Grey pictures: R = G = B = A = the picture's R.
Picture GreyFromRed(Picture p, bool alphaToo) {
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    p.rgba[i + 1] = p.rgba[i + 2] = p.rgba[i];
    p.rgba[i + 3] = alphaToo ? p.rgba[i] : 255;
  }
  return p;
}

// Reads bytes saved under a name of the given extension.
struct Loaded {
  testkit::TempDir dir;
  std::unique_ptr<QImage> img;
  Loaded(const Bytes& b, const std::string& name) {
    const std::string path = dir.file(name);
    testkit::WriteFile(path, b);
    img = std::make_unique<QImage>(path.c_str());
  }
};

}  // namespace

TEST(QImage, FormatIsChosenByTheFirstKnownExtensionInTheName) {
  const struct {
    const char* name;
    int format;
  } cases[] = {
      {"track.tga.bak", QImage::FORMAT_TGA},
      {"pic.jpeg", QImage::FORMAT_JPG},
      {"PIC.JPG", QImage::FORMAT_JPG},
      {"a.rgb.tga", QImage::FORMAT_SGI},
      {"x.tga.rgb", QImage::FORMAT_SGI},
      {"l.Psd", QImage::FORMAT_PSD},
      {"m.mip", QImage::FORMAT_MIP},
      {"p.png", QImage::FORMAT_PNG},
      {"b.bmp", QImage::FORMAT_BMP},
      {"x.gif", QImage::FORMAT_NONE},
      {"", QImage::FORMAT_NONE},
      {nullptr, QImage::FORMAT_NONE},
  };
  for (const auto& c : cases) EXPECT_EQ(QImage::GetFormat(c.name), c.format) << (c.name ? c.name : "(null)");
}

TEST(QImage, UnknownOrMissingFilesFailWithTheConstructorMessage) {
  testkit::TempDir dir;
  Reports rep;
  const std::string gif = dir.file("a.gif");
  testkit::WriteFile(gif, Bytes(100, 1));
  QImage a(gif.c_str());
  EXPECT_FALSE(a.IsRead());
  ASSERT_EQ(rep.Total(), 1);
  EXPECT_TRUE(rep.Reported("QImage ctor: can't load '" + gif + "'"));

  rep.Clear();
  QImage b(dir.file("missing.tga").c_str());
  EXPECT_FALSE(b.IsRead());
  EXPECT_EQ(rep.Total(), 1);
  EXPECT_STREQ(b.ClassName(), "QImage");
  EXPECT_STREQ(b.GetName(), dir.file("missing.tga").c_str());

  // A JPEG that cannot be opened says so on the console, not through the
  // reporters; the constructor's message follows.
  rep.Clear();
  testing::internal::CaptureStdout();
  QImage jpg(dir.file("missing.jpg").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't open " + dir.file("missing.jpg") + "\n");
  EXPECT_EQ(rep.Total(), 1);

  // The dump names the file.
  rep.Clear();
  b.DbgPrint();
  ASSERT_EQ(rep.Debug().size(), 1u);
  char want[512];
  std::snprintf(want, sizeof(want), "@%p: Object %s (class QImage) fileName='%s'\n", static_cast<void*>(&b),
                dir.file("missing.tga").c_str(), dir.file("missing.tga").c_str());
  EXPECT_EQ(rep.Debug()[0], want);

  QImage png(dir.file("a.png").c_str());
  EXPECT_FALSE(png.IsRead());
  QImage empty;
  EXPECT_FALSE(empty.IsRead());
}

TEST(QImage, TgaTypesAndDepthsReadToTheSamePicture) {
  const Picture p = imagefix::Pattern(9, 6);
  const Picture bands = imagefix::Bands(23, 5);
  const struct {
    const Picture* pic;
    int type, depth;
    bool topLeft, cross;
  } cases[] = {
      {&p, 2, 32, false, false},    {&p, 2, 32, true, false},      {&p, 2, 24, false, false},
      {&p, 10, 32, false, false},   {&p, 10, 24, true, false},     {&bands, 10, 32, false, false},
      {&bands, 10, 32, true, true}, {&bands, 10, 24, false, true}, {&p, 3, 8, false, false},
      {&p, 3, 8, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " depth " << c.depth << " top " << c.topLeft);
    Picture want = *c.pic;
    if (c.depth == 24) want = WithAlpha(want, 255);
    if (c.depth == 8) want = GreyFromRed(want, true);  // grey level as alpha too
    Loaded l(imagefix::TGA(*c.pic, c.type, c.depth, c.topLeft, c.cross), "x.tga");
    ASSERT_TRUE(l.img->IsRead());
    EXPECT_EQ(ImagePixels(*l.img), imagefix::BottomUp(want));
  }
}

TEST(QImage, TgaImageIdIsSkipped) {
  const Picture p = imagefix::Pattern(5, 3);
  Bytes b = imagefix::TGA(p, 2, 32);
  const Bytes id = {'s', 'i', 'g', 'n', 0};
  b[0] = static_cast<uint8_t>(id.size());
  b.insert(b.begin() + 18, id.begin(), id.end());
  Loaded l(b, "id.tga");
  ASSERT_TRUE(l.img->IsRead());
  EXPECT_EQ(ImagePixels(*l.img), imagefix::BottomUp(p));
}

TEST(QImage, TgaGreyPixelBecomesGreyWithGreyAlpha) {
  Picture p = imagefix::Pattern(1, 1);
  p.rgba = {100, 0, 0, 0};
  Loaded l(imagefix::TGA(p, 3, 8), "g.tga");
  ASSERT_TRUE(l.img->IsRead());
  EXPECT_EQ(ImagePixels(*l.img), (Bytes{100, 100, 100, 100}));
}

TEST(QImage, TgaRefusesWhatItCannotRead) {
  const Picture p = imagefix::Pattern(4, 4);
  Bytes cmap = imagefix::TGA(p, 2, 32);
  cmap[1] = 1;
  cmap[2] = 1;
  Bytes rleGrey = imagefix::TGA(p, 3, 8);
  rleGrey[2] = 11;
  Bytes rle = imagefix::TGA(imagefix::Bands(40, 10), 10, 32);
  Bytes raw = imagefix::TGA(p, 2, 32);
  const struct {
    Bytes bytes;
    const char* message;
  } cases[] = {
      {cmap, "colormap is not supported"},
      {rleGrey, "QImage:ReadTGA(); no image loader for type 11, pixDepth 8"},
      {Bytes(rle.begin(), rle.end() - 7), "run-length data ends"},
      {Bytes(raw.begin(), raw.end() - 1), "pixel data truncated"},
      {Bytes(raw.begin(), raw.begin() + 10), "file too short"},
  };
  for (const auto& c : cases) {
    Reports rep;
    Loaded l(c.bytes, "bad.tga");
    EXPECT_FALSE(l.img->IsRead()) << c.message;
    EXPECT_TRUE(rep.Reported(c.message)) << c.message;
    EXPECT_TRUE(rep.Reported("QImage ctor: can't load"));
  }
}

TEST(QImage, TgaRunPacketsNeverWriteBeyondThePicture) {
  // A run packet of 128 pixels for a 2 x 2 picture: the four pixels are
  // filled and the rest of the packet is dropped.
  Bytes b(18, 0);
  b[2] = 10;
  b[12] = 2;
  b[14] = 2;
  b[16] = 32;
  for (uint8_t v : {0xFF, 1, 2, 3, 4}) b.push_back(v);
  Loaded l(b, "run.tga");
  ASSERT_TRUE(l.img->IsRead());
  EXPECT_EQ(ImagePixels(*l.img), (Bytes{3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4}));
}

TEST(QImage, TgaWidthLimitIs4096) {
  Picture wide;
  wide.w = 4096;
  wide.h = 1;
  wide.rgba.assign(4096 * 4, 9);
  Loaded ok(imagefix::TGA(wide, 2, 32), "ok.tga");
  EXPECT_TRUE(ok.img->IsRead());
  EXPECT_EQ(ok.img->GetWidth(), 4096);

  Reports rep;
  wide.w = 4097;
  wide.rgba.assign(4097 * 4, 9);
  Loaded no(imagefix::TGA(wide, 2, 32), "no.tga");
  EXPECT_FALSE(no.img->IsRead());
  EXPECT_TRUE(rep.Reported("too wide (max width=4096)"));
}

TEST(QImage, SgiReadsBothByteOrdersRawAndRunLength) {
  const Picture p = imagefix::Pattern(11, 7);
  const Picture bands = imagefix::Bands(30, 4);
  for (const Picture* pic : {&p, &bands})
    for (bool be : {false, true})
      for (bool rle : {false, true})
        for (int z : {3, 4}) {
          SCOPED_TRACE(testing::Message() << "be " << be << " rle " << rle << " z " << z << " w " << pic->w);
          Loaded l(imagefix::SGI(*pic, be, rle, z), "x.rgb");
          ASSERT_TRUE(l.img->IsRead());
          EXPECT_EQ(l.img->IsSwapped(), be);
          // Channels the file does not hold are 255.
          EXPECT_EQ(ImagePixels(*l.img), imagefix::BottomUp(z == 3 ? WithAlpha(*pic, 255) : *pic));
        }
}

TEST(QImage, SgiOfOneChannelIsGrey) {
  const Picture p = imagefix::Pattern(9, 4);
  for (bool be : {false, true})
    for (bool rle : {false, true}) {
      SCOPED_TRACE(testing::Message() << "be " << be << " rle " << rle);
      Loaded l(imagefix::SGI(p, be, rle, 1), "grey.rgb");
      ASSERT_TRUE(l.img->IsRead());
      EXPECT_EQ(ImagePixels(*l.img), imagefix::BottomUp(GreyFromRed(p, false)));
    }
}

TEST(QImage, SgiOfTwoBytesPerChannelIsRefused) {
  const Picture p = imagefix::Pattern(4, 2);
  for (bool be : {false, true})
    for (bool rle : {false, true}) {
      SCOPED_TRACE(testing::Message() << "be " << be << " rle " << rle);
      Bytes b = imagefix::SGI(p, be, rle, 4);
      b[be ? 3 : 2] = 2;  // bytes per channel: the low byte of the field at offset 2
      Reports rep;
      Loaded l(b, "deep.rgb");
      EXPECT_FALSE(l.img->IsRead());
      EXPECT_TRUE(rep.Reported("2 bytes per channel not supported")) << rep.All();
    }
}

TEST(QImage, SgiRunLengthRowsStayInsideRowAndFile) {
  const Picture p = imagefix::Bands(20, 3);
  Bytes good = imagefix::SGI(p, true, true, 4);
  // Row 0 of channel 0 starts at the offset in the first table entry.
  const uint32_t start = QByteReader::U32BE(good.data() + 512);

  Bytes longRow = good;
  longRow[start] = 0x7F;  // a run of 127 in a row of 20
  Bytes wider = good;     // a run of 21, one pixel more than the row holds
  wider[start] = 21;
  wider[start + 1] = 9;
  wider[start + 2] = 0;
  Bytes outside = good;
  outside[512] = 0x7F;  // start offset far past the end
  Bytes cut(good.begin(), good.begin() + start + 2);
  Bytes tables(good.begin(), good.begin() + 520);
  const struct {
    Bytes bytes;
    const char* message;
  } cases[] = {
      {longRow, "longer than the picture width"}, {wider, "longer than the picture width"},
      {outside, "starts outside the file"},       {cut, "runs past the end of the file"},
      {tables, "run-length tables truncated"},    {Bytes(good.begin(), good.begin() + 100), "file too short"},
  };
  for (const auto& c : cases) {
    Reports rep;
    Loaded l(c.bytes, "bad.rgb");
    EXPECT_FALSE(l.img->IsRead()) << c.message;
    EXPECT_TRUE(rep.Reported(c.message)) << c.message;
  }
  Reports rep;
  Bytes raw = imagefix::SGI(p, false, false, 4);
  Loaded l(Bytes(raw.begin(), raw.end() - 1), "short.rgb");
  EXPECT_FALSE(l.img->IsRead());
  EXPECT_TRUE(rep.Reported("pixel data truncated"));
}

TEST(QImage, HeadersAskingForMoreThanTheFileHoldsAllocateNothing) {
  // A few header bytes may declare a picture of a gigabyte; the reader
  // refuses the file before it makes a buffer of that size.
  Bytes tga(18, 0);
  tga[2] = 2;
  tga[12] = 0x00;  // 4096 x 16384, 32 bits
  tga[13] = 0x10;
  tga[14] = 0x00;
  tga[15] = 0x40;
  tga[16] = 32;
  Bytes tgaRle = tga;
  tgaRle[2] = 10;
  for (int i = 0; i < 64; i++) tgaRle.insert(tgaRle.end(), {0xFF, 1, 2, 3, 4});
  Bytes sgi = imagefix::SGI(imagefix::Pattern(2, 2), true, false, 4);
  sgi.resize(600);
  sgi[6] = 0x10;  // x size 4096
  sgi[7] = 0x00;
  sgi[8] = 0x40;  // y size 16384
  sgi[9] = 0x00;
  Bytes sgiRle = sgi;
  sgiRle[2] = 1;
  Bytes sgiNoChannels = imagefix::SGI(imagefix::Pattern(2, 2), true, false, 4);
  sgiNoChannels[10] = sgiNoChannels[11] = 0;  // z size 0: nothing to read, all would be 255
  const struct {
    Bytes bytes;
    const char* name;
    const char* message;
  } cases[] = {
      {tga, "big.tga", "pixel data truncated"},
      {tgaRle, "big.tga", "pixel data truncated"},
      {sgi, "big.rgb", "pixel data truncated"},
      {sgiRle, "big.rgb", "run-length tables truncated"},
      {sgiNoChannels, "none.rgb", "empty picture (2x2x0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Reports rep;
    Loaded l(c.bytes, c.name);
    EXPECT_FALSE(l.img->IsRead());
    EXPECT_TRUE(rep.Reported(c.message)) << rep.All();
    EXPECT_EQ(l.img->GetBuffer(), nullptr);
  }
}

TEST(QImage, BmpReadsPaddedRowsWithoutShear) {
  const Picture p = imagefix::Pattern(3, 4, true);
  Loaded l24(imagefix::BMP(p, 24), "a.bmp");
  ASSERT_TRUE(l24.img->IsRead());
  EXPECT_EQ(ImagePixels(*l24.img), imagefix::BottomUp(p));

  // 8-bit: each index is looked up in the palette; a grey ramp reads as
  // the grey levels.
  Picture mapped = p;
  for (size_t i = 0; i < mapped.rgba.size(); i += 4) {
    const uint8_t v = p.rgba[i];
    mapped.rgba[i + 1] = static_cast<uint8_t>(v / 2);
    mapped.rgba[i + 2] = static_cast<uint8_t>(255 - v);
  }
  Loaded l8(imagefix::BMP(p, 8), "c.bmp");
  ASSERT_TRUE(l8.img->IsRead());
  EXPECT_EQ(ImagePixels(*l8.img), imagefix::BottomUp(mapped));
  Loaded grey(imagefix::BMP(p, 8, false, true), "g.bmp");
  ASSERT_TRUE(grey.img->IsRead());
  EXPECT_EQ(ImagePixels(*grey.img), imagefix::BottomUp(GreyFromRed(p, false)));

  // A negative height: rows stored top-down.
  Loaded td(imagefix::BMP(p, 24, true), "t.bmp");
  ASSERT_TRUE(td.img->IsRead());
  EXPECT_EQ(td.img->GetHeight(), 4);
  EXPECT_EQ(ImagePixels(*td.img), imagefix::BottomUp(p));
}

TEST(QImage, BmpRefusesUnsupportedAndInconsistentFiles) {
  const Picture p = imagefix::Pattern(5, 5, true);
  Bytes rle = imagefix::BMP(p, 8);
  rle[30] = 1;
  Bytes bits16 = imagefix::BMP(p, 24);
  bits16[28] = 16;
  Bytes tall = imagefix::BMP(p, 24);
  tall[22] = 0xFF;  // height 16383 with five rows of data
  tall[23] = 0x3F;
  Bytes offset = imagefix::BMP(p, 24);
  offset[11] = 0x40;  // data offset past the end
  const struct {
    Bytes bytes;
    const char* message;
  } cases[] = {
      {rle, "unsupported #bits (8) or compression (1)"},
      {bits16, "unsupported #bits (16) or compression (0)"},
      {tall, "pixel data truncated"},
      {offset, "pixel data truncated"},
      {Bytes(40, 0), "file too short"},
  };
  for (const auto& c : cases) {
    Reports rep;
    Loaded l(c.bytes, "bad.bmp");
    EXPECT_FALSE(l.img->IsRead()) << c.message;
    EXPECT_TRUE(rep.Reported(c.message)) << c.message;
  }
}

TEST(QImage, JpegFirstScanLineIsTheTopRow) {
  Picture p = imagefix::Pattern(16, 16, true);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      uint8_t* q = p.At(x, y);
      q[0] = q[1] = q[2] = y < 8 ? 250 : 5;
    }
  for (int comps : {3, 1}) {
    Loaded l(imagefix::JPEG(p, comps), "a.jpg");
    ASSERT_TRUE(l.img->IsRead());
    EXPECT_EQ(l.img->GetWidth(), 16);
    // The last row in memory is the picture's top.
    const uint8_t* top = l.img->GetAddress(3, 15);
    const uint8_t* bottom = l.img->GetAddress(3, 0);
    EXPECT_GT(top[0], 240);
    EXPECT_LT(bottom[0], 15);
    EXPECT_EQ(top[3], 255);
    EXPECT_EQ(top[0], top[1]);
  }
}

TEST(QImage, JpegFailuresReturnInsteadOfEndingTheProcess) {
  Bytes good = imagefix::JPEG(imagefix::Pattern(8, 8, true), 3);
  // Cut inside the headers: the library's fatal "no image" error.
  Bytes cut(good.begin(), good.begin() + 20);
  Picture wide;
  wide.w = 8193;
  wide.h = 1;
  wide.rgba.assign(8193 * 4, 100);
  const struct {
    Bytes bytes;
    const char* message;
  } cases[] = {
      {Bytes{0x12, 0x34, 0x56}, "QImage:ReadJPG("},
      {cut, "QImage:ReadJPG("},
      {imagefix::JPEGUnknownComponents(8, 8, 2), "unsupported number of components (2)"},
      {imagefix::JPEG(wide, 3, 50), "lines too long"},
  };
  for (const auto& c : cases) {
    Reports rep;
    Loaded l(c.bytes, "bad.jpg");
    EXPECT_FALSE(l.img->IsRead()) << c.message;
    EXPECT_TRUE(rep.Reported(c.message)) << c.message;
    // The unsupported count is reported once, not per line.
    EXPECT_LE(rep.Count("unsupported number of components"), 1);
  }
  Bytes big = imagefix::JPEG(imagefix::Pattern(64, 64, true), 3);
  // Only the closing marker missing: the picture is whole.
  Loaded noEnd(Bytes(big.begin(), big.end() - 2), "noend.jpg");
  EXPECT_TRUE(noEnd.img->IsRead());
  // A wide grey picture still fits the line buffer.
  Loaded grey(imagefix::JPEG(wide, 1, 50), "g.jpg");
  EXPECT_TRUE(grey.img->IsRead());
}

TEST(QImage, JpegCmykIsTurnedIntoRgb) {
  // Four flat 8 x 8 quadrants of inverted CMYK (255 = no ink): R = C x K / 255.
  const uint8_t quad[4][4] = {
      {255, 255, 255, 255}, {255, 0, 0, 255}, {255, 255, 255, 128}, {0, 255, 255, 200}};
  Bytes cmyk;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      const uint8_t* q = quad[(y / 8) * 2 + x / 8];
      cmyk.insert(cmyk.end(), q, q + 4);
    }
  Loaded l(imagefix::JPEGCMYK(16, 16, cmyk), "cmyk.jpg");
  ASSERT_TRUE(l.img->IsRead());
  for (int qi = 0; qi < 4; qi++) {
    SCOPED_TRACE(qi);
    // The centre of the quadrant; the bitmap's last row is the top.
    const uint8_t* px = l.img->GetAddress((qi % 2) * 8 + 4, 15 - ((qi / 2) * 8 + 4));
    for (int k = 0; k < 3; k++) EXPECT_NEAR(px[k], quad[qi][k] * quad[qi][3] / 255, 3) << k;
    EXPECT_EQ(px[3], 255);
  }
}

TEST(QImage, JpegStopsAtItsFirstCorruptData) {
  const Bytes good = imagefix::JPEG(imagefix::Pattern(64, 64, true), 3);
  Reports rep;
  // Cut inside the entropy data: the missing lines are not made up.
  Loaded cut(Bytes(good.begin(), good.begin() + good.size() / 2), "cut.jpg");
  EXPECT_FALSE(cut.img->IsRead());
  EXPECT_TRUE(rep.Reported("Corrupt JPEG data: premature end of data segment")) << rep.All();
  // The lines never decoded are cleared, not left as whatever the heap held
  // (raw row 0 is the picture's last line).
  ASSERT_NE(cut.img->GetBuffer(), nullptr);
  const uint8_t* last = cut.img->GetAddress(0, 0);
  for (int i = 0; i < cut.img->GetBytesPerRow(); i++) ASSERT_EQ(last[i], 0) << i;
}

TEST(QImage, JpegDecodedAgainIntoTheSamePictureMatchesAFreshRead) {
  const Bytes square = imagefix::JPEG(imagefix::Pattern(64, 64, true), 3);
  const Bytes other = imagefix::JPEG(imagefix::Pattern(40, 24, true), 3);
  // The square's byte size in another shape (the buffer is kept).
  const Bytes tall = imagefix::JPEG(imagefix::Pattern(32, 128, true), 3);
  const Bytes grey = imagefix::JPEG(imagefix::Pattern(64, 64, true), 1);
  const Bytes cut(square.begin(), square.begin() + square.size() / 2);
  auto Fresh = [](const Bytes& f) {
    QImage i;
    EXPECT_TRUE(i.DecodeJPG(f.data(), f.size(), "fresh"));
    return ImagePixels(i);
  };
  const struct {
    const Bytes* file;
    const char* what;
  } steps[] = {{&square, "square"},
               {&other, "another size"},
               {&square, "square again"},
               {&tall, "same bytes, other shape"},
               {&square, "square after tall"},
               {&grey, "grey"},
               {&square, "colour after grey"}};
  QImage img;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_TRUE(img.DecodeJPG(s.file->data(), s.file->size(), "again"));
    EXPECT_EQ(ImagePixels(img), Fresh(*s.file));
  }

  // A failed read into a picture that held one of the same size: the lines
  // never decoded are cleared, not left from the earlier picture, and the
  // next read is whole.
  Reports rep;
  EXPECT_FALSE(img.DecodeJPG(cut.data(), cut.size(), "cut"));
  ASSERT_NE(img.GetBuffer(), nullptr);
  const uint8_t* last = img.GetAddress(0, 0);
  for (int i = 0; i < img.GetBytesPerRow(); i++) ASSERT_EQ(last[i], 0) << i;
  ASSERT_TRUE(img.DecodeJPG(square.data(), square.size(), "after cut"));
  EXPECT_EQ(ImagePixels(img), Fresh(square));
  // A file refused before decoding, then a good one.
  const Bytes junk{0xFF, 0xD8, 0x12, 0x34};
  EXPECT_FALSE(img.DecodeJPG(junk.data(), junk.size(), "junk"));
  ASSERT_TRUE(img.DecodeJPG(other.data(), other.size(), "after junk"));
  EXPECT_EQ(ImagePixels(img), Fresh(other));
}

TEST(QImage, SizesBeyondWhatTheSystemOrTheFileCanHoldAreRefused) {
  // Valid small files with their size fields enlarged.
  const Bytes jpeg = imagefix::JPEG(imagefix::Pattern(16, 16, true), 3);
  auto JpegOfSize = [&](int w, int h) {
    Bytes b = jpeg;
    for (size_t i = 0; i + 9 < b.size(); i++)
      if (b[i] == 0xFF && b[i + 1] == 0xC0) {  // start of frame: length, precision, height, width
        QByteWriter::U16BE(&b[i + 5], static_cast<uint16_t>(h));
        QByteWriter::U16BE(&b[i + 7], static_cast<uint16_t>(w));
        return b;
      }
    ADD_FAILURE() << "no start of frame";
    return b;
  };
  const Picture tiny = imagefix::Pattern(4, 4, true);
  const Bytes psd = imagefix::PSD(4, 4, {imagefix::PsdLayerFrom(tiny, true)});
  auto PsdOfSize = [&](uint32_t w, uint32_t h) {
    Bytes b = psd;
    QByteWriter::U32BE(&b[14], h);
    QByteWriter::U32BE(&b[18], w);
    return b;
  };
  Bytes tga = imagefix::TGA(tiny, 2, 24);
  QByteWriter::U16LE(&tga[14], 20000);
  Bytes bmp = imagefix::BMP(tiny, 24);
  QByteWriter::U32LE(&bmp[22], 20000);
  Bytes sgi = imagefix::SGI(tiny, true, false, 4);
  QByteWriter::U16BE(&sgi[8], 20000);
  uint8_t pal[16][4] = {};
  Bytes mip = imagefix::MIP(20000, 1, pal, std::vector<uint8_t>(20000, 0));
  const struct {
    Bytes bytes;
    const char* name;
    const char* message;
  } cases[] = {
      {JpegOfSize(16384, 16384), "a.jpg", "picture larger than its data can hold (16384x16384"},
      {JpegOfSize(8192, 20000), "b.jpg", "picture too large (8192x20000, at most 16384 a side)"},
      {PsdOfSize(16000, 16000), "a.psd", "PSD picture data truncated (16000x16000"},
      {PsdOfSize(4, 16385), "b.psd", "PSD picture too large (4x16385, at most 16384 a side)"},
      {tga, "a.tga", "picture too large (4x20000"},
      {bmp, "a.bmp", "picture too large (4x20000"},
      {sgi, "a.rgb", "picture too large (4x20000"},
      {mip, "a.mip", "picture too large (20000x1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Reports rep;
    Loaded l(c.bytes, c.name);
    EXPECT_FALSE(l.img->IsRead());
    EXPECT_TRUE(rep.Reported(c.message)) << rep.All();
    EXPECT_EQ(l.img->GetBuffer(), nullptr);
  }
}

TEST(QImage, PsdRendersVisibleLayersInFileOrder) {
  const Picture base = imagefix::Pattern(12, 8, true);
  for (bool packBits : {false, true}) {
    SCOPED_TRACE(packBits ? "PackBits" : "raw");
    // One opaque layer: the picture as it is.
    Loaded one(imagefix::PSD(12, 8, {imagefix::PsdLayerFrom(base, packBits)}), "a.psd");
    ASSERT_TRUE(one.img->IsRead());
    Bytes want = imagefix::BottomUp(base);
    // Opaque mixing: (v x 255 + old x 0) >> 8 and alpha (0 + 255 x 255) >> 8.
    for (size_t i = 0; i < want.size(); i++) want[i] = static_cast<uint8_t>((want[i] * 255) >> 8);
    EXPECT_EQ(ImagePixels(*one.img), want);
  }

  // A small solid layer at (2, 1) over a hidden full layer.
  Picture red = imagefix::Pattern(3, 2, true);
  for (size_t i = 0; i < red.rgba.size(); i += 4) {
    red.rgba[i] = 255;
    red.rgba[i + 1] = 0;
    red.rgba[i + 2] = 0;
  }
  imagefix::PsdLayer hidden = imagefix::PsdLayerFrom(base, true);
  hidden.hidden = true;
  imagefix::PsdLayer small = imagefix::PsdLayerFrom(red, true);
  small.top = 1;
  small.left = 2;
  small.bottom = 3;
  small.right = 5;
  // A layer hanging over the right edge: its outside part is skipped.
  imagefix::PsdLayer edge = imagefix::PsdLayerFrom(red, false);
  edge.top = 6;
  edge.left = 10;
  edge.bottom = 8;
  edge.right = 13;
  Loaded l(imagefix::PSD(12, 8, {hidden, small, edge}), "b.psd");
  ASSERT_TRUE(l.img->IsRead());
  QColor c;
  l.img->GetColorAt(2, 1, &c);
  EXPECT_EQ(c.GetRGBA(), 0xFE0000FEu);
  l.img->GetColorAt(0, 0, &c);
  EXPECT_EQ(c.GetRGBA(), 0u);  // only the hidden layer covered it
  l.img->GetColorAt(11, 7, &c);
  EXPECT_EQ(c.GetRGBA(), 0xFE0000FEu);

  // A channel of a compression the reader does not decode (2, zip) reads as
  // zeros, and the next channel is found by the recorded length.
  imagefix::PsdLayer zip = imagefix::PsdLayerFrom(base, true);
  zip.firstCompression = 2;  // the coverage channel
  Loaded z(imagefix::PSD(12, 8, {zip}), "zip.psd");
  ASSERT_TRUE(z.img->IsRead());
  EXPECT_EQ(ImagePixels(*z.img), Bytes(12 * 8 * 4, 0));

  QPSD psd;
  EXPECT_EQ(psd.GetLayerCount(), 0);
  const Bytes b = imagefix::PSD(12, 8, {hidden, small});
  ASSERT_TRUE(psd.Parse(b.data(), b.size()));
  EXPECT_EQ(psd.GetLayerCount(), 2);
  EXPECT_STREQ(psd.GetLayer(1)->name, "layer");
  EXPECT_STREQ(psd.GetLayer(1)->blendKey, "norm");
  std::unique_ptr<QBitMap> bm(psd.CreateBitMap());
  EXPECT_EQ(bm->GetWidth(), 12);
}

// One layer over a cleared bitmap as the reader mixes it: each pixel's
// coverage a (255 without a transparency channel), alpha (a x a) >> 8 and
// each colour (v x a) >> 8.
Bytes MixedOverNothing(const Picture& p, bool hasCoverage) {
  Picture m = p;
  for (size_t i = 0; i < m.rgba.size(); i += 4) {
    const int a = hasCoverage ? p.rgba[i + 3] : 255;
    for (int k = 0; k < 3; k++) m.rgba[i + k] = static_cast<uint8_t>((p.rgba[i + k] * a) >> 8);
    m.rgba[i + 3] = static_cast<uint8_t>((a * a) >> 8);
  }
  return imagefix::BottomUp(m);
}

TEST(QImage, PsdNextChannelStartsAtTheRecordedLength) {
  // A 2 x 1 layer of channels 0, 1, 2 whose rows read 01 v v 80: the no-op
  // byte closing each channel must not be taken as the next compression.
  Picture p = imagefix::Pattern(2, 1, true);
  p.rgba = {10, 30, 50, 255, 20, 40, 60, 255};
  for (bool packBits : {false, true}) {
    SCOPED_TRACE(packBits ? "PackBits" : "raw");
    imagefix::PsdLayer l = imagefix::PsdLayerFrom(p, packBits);
    l.ids.erase(l.ids.begin());
    l.planes.erase(l.planes.begin());
    l.padRows = true;
    const Bytes b = imagefix::PSD(2, 1, {l});
    if (packBits) {
      // The last channel's row, before the global mask length and the
      // flattened picture.
      ASSERT_EQ(Bytes(b.end() - (2 + 6) - 4 - 4, b.end() - (2 + 6) - 4), (Bytes{0x01, 50, 60, 0x80}));
    }
    Loaded img(b, "pad.psd");
    ASSERT_TRUE(img.img->IsRead());
    EXPECT_EQ(ImagePixels(*img.img), MixedOverNothing(p, false));
  }
}

TEST(QImage, PsdCoverageIsEachPixelsOwnWhereverItIsListed) {
  const Picture p = imagefix::Pattern(5, 3);
  // Channel orders as writers list them (-1 transparency, 0 R, 1 G, 2 B).
  const std::vector<std::vector<int16_t>> orders = {
      {-1, 0, 1, 2}, {0, 1, 2, -1}, {2, -1, 0, 1}, {0, 1, 2}, {1, 2, 0},
  };
  for (const auto& ids : orders)
    for (bool packBits : {false, true}) {
      SCOPED_TRACE(testing::Message() << "first id " << ids[0] << ", " << ids.size() << " channels");
      imagefix::PsdLayer l;
      l.bottom = p.h;
      l.right = p.w;
      l.packBits = packBits;
      for (int16_t id : ids) {
        l.ids.push_back(id);
        Bytes plane;
        for (int y = 0; y < p.h; y++)
          for (int x = 0; x < p.w; x++) plane.push_back(p.At(x, y)[id < 0 ? 3 : id]);
        l.planes.push_back(plane);
      }
      Loaded img(imagefix::PSD(p.w, p.h, {l}), "order.psd");
      ASSERT_TRUE(img.img->IsRead());
      EXPECT_EQ(ImagePixels(*img.img), MixedOverNothing(p, ids.size() == 4));
    }
}

TEST(QImage, PsdReaderTracesItsWayThroughTheFile) {
  const Picture p = imagefix::Pattern(3, 2, true);
  imagefix::PsdLayer l = imagefix::PsdLayerFrom(p, false);
  l.name = "sky";
  const Bytes b = imagefix::PSD(3, 2, {l});
  Reports rep;
  QImage img;
  ASSERT_TRUE(img.DecodePSD(b.data(), b.size(), "t.psd"));
  const std::vector<std::string>& d = rep.Debug();
  // The header, the layer record and the first channel's data, in order.
  const std::vector<std::string> want = {
      "hdr: size=3x2\n",
      "sig: 8BPS, version 1\n",
      "Mode=3, channels=3, depth 8\n",
      "Layers=1\n",
      "layer 0: top 0, left 0, bottom 2, right 3, 4 chns\n",
      "  channel 0: id -1, length 8\n",
      "  channel 1: id 0, length 8\n",
      "  channel 2: id 1, length 8\n",
      "  channel 3: id 2, length 8\n",
      "  blend mode key: norm\n",
      "  layer visible\n",
      "Extra data size: 20\n",
      "Layer mask size: 0\n",
      "Layer blending range size: 8\n",
      "  Layer name len: 3\n",
      "  Layer name    : sky\n",
      "Bytecount array: 2 high\n",
  };
  ASSERT_GE(d.size(), want.size() + 3);
  EXPECT_EQ(std::vector<std::string>(d.begin(), d.begin() + want.size()), want);
  EXPECT_EQ(d[want.size()].rfind("  Image data file loc: 0x", 0), 0u) << d[want.size()];
  EXPECT_EQ(d[want.size() + 1], "Layer 0, channel 0: compression 0\n");
  EXPECT_EQ(d[want.size() + 2], "  imageData size: 6\n");
  EXPECT_EQ(d.back(), "QPSD:Render() layer 0\n");
}

// A layered file with PackBits channels, written byte by byte from the
// format (not by the fixtures' writer): one 3 x 2 layer with its
// transparency first, packets of every kind (literal, run, no-op), the
// layer section padded to an even length, and the flattened picture that
// ends every PSD file.
TEST(QImage, PsdLayeredPackBitsFileWrittenByHand) {
  // clang-format off
  const Bytes file = {
      '8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0,    // signature, version 1, reserved
      0, 3, 0, 0, 0, 2, 0, 0, 0, 3, 0, 8, 0, 3,      // 3 channels, height 2, width 3, depth 8, RGB
      0, 0, 0, 0,                                    // colour-mode data
      0, 0, 0, 0,                                    // image resources
      0, 0, 0, 130,                                  // layer and mask information
      0, 0, 0, 122,                                  // layer information (121 bytes and a pad)
      0, 1,                                          // one layer
      0, 0, 0, 0, 0, 0, 0, 0,                        // top 0, left 0
      0, 0, 0, 2, 0, 0, 0, 3,                        // bottom 2, right 3
      0, 4,                                          // four channels: id, data length
      0xFF, 0xFF, 0, 0, 0, 10,
      0, 0, 0, 0, 0, 12,
      0, 1, 0, 0, 0, 12,
      0, 2, 0, 0, 0, 15,
      '8', 'B', 'I', 'M', 'n', 'o', 'r', 'm',        // blend signature and mode
      255, 0, 0, 0,                                  // opacity, clipping, flags, filler
      0, 0, 0, 12,                                   // extra data
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,            // no mask, no ranges, empty name padded
      0, 1, 0, 2, 0, 2, 0xFE, 255, 0xFE, 255,        // transparency: two runs of 255
      0, 1, 0, 4, 0, 2, 2, 10, 20, 30, 0xFE, 40,     // R: a literal row, a run
      0, 1, 0, 2, 0, 4, 0xFE, 0, 2, 1, 2, 3,         // G: a run, a literal row
      0, 1, 0, 3, 0, 6, 0x80, 0xFE, 7,               // B: a no-op and a run,
      1, 5, 6, 0, 9, 0x80,                           //    two literals and a no-op
      0,                                             // pad to an even length
      0, 0, 0, 0,                                    // global layer mask information
      0, 0,                                          // flattened picture, raw
      10, 20, 30, 40, 40, 40, 0, 0, 0, 1, 2, 3, 7, 7, 7, 5, 6, 9};
  // clang-format on
  ReportCapture rep;
  QImage img;
  ASSERT_TRUE(img.DecodePSD(file.data(), file.size(), "hand.psd")) << rep.All();
  ASSERT_EQ(img.GetWidth(), 3);
  ASSERT_EQ(img.GetHeight(), 2);
  // Opaque mixing: (v x 255) >> 8 and alpha (255 x 255) >> 8; the top row
  // of the picture is the bitmap's last.
  const uint8_t top[12] = {9, 0, 6, 254, 19, 0, 6, 254, 29, 0, 6, 254};
  const uint8_t bottom[12] = {39, 0, 4, 254, 39, 1, 5, 254, 39, 2, 8, 254};
  EXPECT_EQ(Bytes(img.GetAddress(0, 1), img.GetAddress(0, 1) + 12), Bytes(top, top + 12));
  EXPECT_EQ(Bytes(img.GetAddress(0, 0), img.GetAddress(0, 0) + 12), Bytes(bottom, bottom + 12));
  // Without its flattened picture the file is one that claims more than
  // it holds.
  const Bytes cut(file.begin(), file.end() - 20);
  QImage img2;
  EXPECT_FALSE(img2.DecodePSD(cut.data(), cut.size(), "cut.psd"));
  EXPECT_TRUE(rep.Reported("PSD picture data truncated (3x2, 3 channels)"));
}

TEST(QImage, PsdWithoutLayersReadsItsFlattenedPicture) {
  const Picture p = imagefix::Pattern(7, 5);
  for (bool packBits : {false, true})
    for (int channels : {3, 4}) {
      SCOPED_TRACE(testing::Message() << "PackBits " << packBits << " channels " << channels);
      Loaded l(imagefix::PSDFlat(p, channels, packBits), "flat.psd");
      ASSERT_TRUE(l.img->IsRead());
      EXPECT_EQ(ImagePixels(*l.img), imagefix::BottomUp(channels == 3 ? WithAlpha(p, 255) : p));
    }
  // A layer and mask section whose layer information is empty, followed by
  // global mask information of 64 KiB: no layer count is read from it.
  {
    const Bytes flat = imagefix::PSDFlat(p, 3, false);
    Bytes b(flat.begin(), flat.begin() + 34);  // header, empty colour data and resources
    const uint32_t mask = 0x10000, section = 8 + mask;
    for (uint32_t v : {section, 0u, mask})
      for (int k = 3; k >= 0; k--) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    b.resize(b.size() + mask, 0);
    b.insert(b.end(), flat.begin() + 38, flat.end());
    Loaded l(b, "masked.psd");
    ASSERT_TRUE(l.img->IsRead());
    EXPECT_EQ(ImagePixels(*l.img), imagefix::BottomUp(WithAlpha(p, 255)));
  }
  // An empty layer section (count 0) followed by a black picture.
  Loaded none(imagefix::PSD(2, 2, {}), "none.psd");
  ASSERT_TRUE(none.img->IsRead());
  EXPECT_EQ(ImagePixels(*none.img), (Bytes{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(QImage, PsdWithoutLayersReadsItsRowsInFileOrderWhateverTheRowCountsSay) {
  // The byte count of each packed row (after the header, the empty colour
  // data, resources and layer section, and the compression) only speeds up
  // reading: counts that are wrong give the same picture.
  const Picture p = imagefix::Pattern(9, 6, true);
  for (int channels : {3, 4}) {
    const Bytes good = imagefix::PSDFlat(p, channels, true);
    const size_t counts = 38 + 2, rows = size_t(6) * channels;
    Bytes zero = good, large = good, shifted = good;
    for (size_t i = 0; i < rows; i++) {
      QByteWriter::U16BE(&zero[counts + 2 * i], 0);
      QByteWriter::U16BE(&large[counts + 2 * i], 0xFFFF);
    }
    // One byte moved from the first row's count to the last row's of channel
    // 0: channel totals hold, but the rows are not where the counts say.
    QByteWriter::U16BE(&shifted[counts], uint16_t(QByteReader::U16BE(&good[counts]) + 1));
    QByteWriter::U16BE(&shifted[counts + 2 * 5], uint16_t(QByteReader::U16BE(&good[counts + 2 * 5]) - 1));
    const Bytes* files[] = {&good, &zero, &large, &shifted};
    for (int i = 0; i < 4; i++) {
      SCOPED_TRACE(testing::Message() << "channels " << channels << " file " << i);
      Loaded l(*files[i], "flat.psd");
      ASSERT_TRUE(l.img->IsRead());
      EXPECT_EQ(ImagePixels(*l.img), imagefix::BottomUp(channels == 3 ? WithAlpha(p, 255) : p));
    }
  }
  // A row that runs past the picture's width is refused with its number.
  Bytes overrun = imagefix::PSDFlat(p, 3, true);
  const size_t lastRow = overrun.size() - QByteReader::U16BE(&overrun[38 + 2 + 2 * 17]);
  overrun[lastRow] = 0xF0;  // a run of 17 in a row of 9
  Reports rep;
  QImage img;
  EXPECT_FALSE(img.DecodePSD(overrun.data(), overrun.size(), "overrun.psd"));
  EXPECT_TRUE(rep.Reported("PSD picture: PackBits row 17 is longer than the picture"));
}

TEST(QImage, PsdRefusesFilesBeyondItsLimits) {
  const Picture tiny = imagefix::Pattern(2, 2, true);
  std::vector<imagefix::PsdLayer> many(51, imagefix::PsdLayerFrom(tiny, false));
  imagefix::PsdLayer wideLayer = imagefix::PsdLayerFrom(tiny, false);
  for (int i = 0; i < 21; i++) {
    wideLayer.ids.push_back(3);
    wideLayer.planes.push_back(wideLayer.planes[0]);
  }
  Bytes good = imagefix::PSD(2, 2, {imagefix::PsdLayerFrom(tiny, true)});
  // The PackBits data sit just before the 8-byte global-mask length and the
  // flattened picture; find the first row's packet and make it too long.
  Bytes overrun = good;
  const size_t flat = overrun.size() - (2 + 2 * 2 * 3);
  const size_t lastRow = flat - 4 - 3;  // the last channel's last packed row: a literal of 2
  overrun[lastRow] = 0xF0;              // now a run of 17 in a row of 2
  Bytes grey = imagefix::PSD(2, 2, {imagefix::PsdLayerFrom(tiny, false)}, 1);
  Bytes deep = imagefix::PSD(2, 2, {imagefix::PsdLayerFrom(tiny, false)}, 3, 16);
  Bytes cut = good;
  cut.resize(good.size() - (2 + 12) - 8);
  const Bytes flatPacked = imagefix::PSDFlat(imagefix::Pattern(9, 9, true), 3, true);
  const Bytes flatCut(flatPacked.begin(), flatPacked.end() - 5);
  const Bytes flatFull = imagefix::PSDFlat(tiny, 4, false);
  const Bytes flatRaw(flatFull.begin(), flatFull.end() - 1);
  Bytes version2 = good;
  version2[5] = 2;
  // The first layer's bottom and right (after the header, the empty
  // colour data, 4 bytes of resources, the section and information lengths
  // and the count) made 1000: more pixels than the rest of the file holds.
  auto BigLayer = [&](bool packBits) {
    Bytes b = imagefix::PSD(2, 2, {imagefix::PsdLayerFrom(tiny, packBits)});
    QByteWriter::U32BE(&b[26 + 4 + 8 + 4 + 4 + 2 + 8], 1000);
    QByteWriter::U32BE(&b[26 + 4 + 8 + 4 + 4 + 2 + 12], 1000);
    return b;
  };
  // The first layer's extra data starts with the mask size: 36 (a user
  // mask with its real-mask block) is not a size this reader knows.
  Bytes mask36 = good;
  const size_t extra = 26 + 4 + 8 + 4 + 4 + 2 + (16 + 2 + 4 * 6) + 12 + 4;
  ASSERT_EQ(Bytes(mask36.begin() + extra, mask36.begin() + extra + 4), (Bytes{0, 0, 0, 0}));
  mask36[extra + 3] = 36;
  const struct {
    Bytes bytes;
    const char* message;
  } cases[] = {
      {version2, "PSD version not 1"},
      {mask36, "Unsupported layer mask size (36)"},
      {imagefix::PSD(2, 2, many), "too many layers (51, at most 50)"},
      {imagefix::PSD(2, 2, {wideLayer}), "too many channels (25, at most 24)"},
      {imagefix::PSDFlat(tiny, 2, false), "PSD has 2 channels; RGB needs 3"},
      {flatCut, "PSD file ends inside its picture"},
      {flatRaw, "PSD picture data truncated"},
      {grey, "PSD not RGB"},
      {deep, "PSD has no 8-bit/channel (depth)"},
      {overrun, "is longer than the layer"},
      {BigLayer(false), "PSD layer 0, channel 0: data truncated"},
      {BigLayer(true), "PSD layer 0, channel 0: data truncated"},
      {cut, "PSD file ends"},
      {Bytes{'8', 'B', 'P', 'X', 0, 1}, "Not a PSD file"},
  };
  for (const auto& c : cases) {
    Reports rep;
    Loaded l(c.bytes, "bad.psd");
    EXPECT_FALSE(l.img->IsRead()) << c.message;
    EXPECT_TRUE(rep.Reported(c.message)) << c.message;
    EXPECT_TRUE(rep.Reported("QImage: can't read PSD")) << c.message;
    EXPECT_TRUE(rep.Reported("QImage ctor: can't load")) << c.message;
  }
}

TEST(QImage, MipMapsPaletteIndicesTopRowFirst) {
  uint8_t pal[16][4];
  for (int i = 0; i < 16; i++) {
    pal[i][0] = static_cast<uint8_t>(i * 10);      // B
    pal[i][1] = static_cast<uint8_t>(i * 10 + 1);  // G
    pal[i][2] = static_cast<uint8_t>(i * 10 + 2);  // R
    pal[i][3] = static_cast<uint8_t>(255 - i);     // A
  }
  const int w = 5, h = 3;  // odd width: each row starts on a fresh byte
  std::vector<uint8_t> idx(w * h);
  for (int i = 0; i < w * h; i++) idx[i] = static_cast<uint8_t>(i % 16);
  // The palette after the first block (k1 0 or 1), or after the picture
  // header (k2 2).
  for (int k1 : {0, 5}) {
    const int k2 = k1 == 0 ? 0 : 2;
    Loaded l(imagefix::MIP(w, h, pal, idx, k1, k2), "a.mip");
    ASSERT_TRUE(l.img->IsRead()) << k1;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const uint8_t* p = l.img->GetAddress(x, h - 1 - y);
        const int i = idx[y * w + x];
        EXPECT_EQ(p[0], pal[i][2]);
        EXPECT_EQ(p[1], pal[i][1]);
        EXPECT_EQ(p[2], pal[i][0]);
        EXPECT_EQ(p[3], pal[i][3]);
      }
  }
}

TEST(QImage, MipRefusesBadHeadersAndRowSizes) {
  uint8_t pal[16][4] = {};
  std::vector<uint8_t> idx(6 * 4, 1);
  Bytes good = imagefix::MIP(6, 4, pal, idx);
  Bytes magic = good;
  magic[0] = 'X';
  Bytes cmap = good;
  cmap[12 + 13 + 19 + 8] = 65;
  const struct {
    Bytes bytes;
    const char* message;
  } cases[] = {
      {magic, "MIP image doesn't have correct header"},
      {cmap, "MIP with CMAP size!=64; unexpected"},
      {imagefix::MIP(6, 4, pal, idx, 0, 3), "MIP type 3 not yet supported"},
      {imagefix::MIP(6, 4, pal, idx, 0, 0, 2), "pixel data does not fit"},
      {Bytes(good.begin(), good.end() - 1), "pixel data does not fit"},
      {Bytes(good.begin(), good.begin() + 60), "file too short"},
  };
  for (const auto& c : cases) {
    Reports rep;
    Loaded l(c.bytes, "bad.mip");
    EXPECT_FALSE(l.img->IsRead()) << c.message;
    EXPECT_TRUE(rep.Reported(c.message)) << c.message;
  }
}

TEST(QImage, DecodersTakeBytesInMemory) {
  const Picture p = imagefix::Pattern(4, 3);
  QImage img;
  const Bytes tga = imagefix::TGA(p, 2, 32);
  ASSERT_TRUE(img.DecodeTGA(tga.data(), tga.size(), "mem.tga"));
  EXPECT_EQ(ImagePixels(img), imagefix::BottomUp(p));
  Reports rep;
  EXPECT_FALSE(img.DecodeJPG(nullptr, 0, "none.jpg"));
  EXPECT_FALSE(img.DecodeTGA(nullptr, 0, "none.tga"));
  EXPECT_FALSE(img.DecodeMIP(nullptr, 0, "none.mip"));
  EXPECT_FALSE(img.DecodePSD(nullptr, 0, "none.psd"));
  EXPECT_FALSE(img.DecodeRGB(nullptr, 0, "none.rgb"));
  EXPECT_FALSE(img.DecodeBMP(nullptr, 0, "none.bmp"));
  img.SetPixels(tga.data() + 18, 2, 2, 32);
  EXPECT_EQ(img.GetWidth(), 2);
  EXPECT_EQ(img.GetBuffer()[0], tga[18]);
}

TEST(QImage, NamesMadeOnWindowsAreResolved) {
  testkit::TempDir dir;
  std::filesystem::create_directories(dir.path() / "Textures");
  const Picture p = imagefix::Pattern(3, 2);
  testkit::WriteFile((dir.path() / "Textures" / "sign.tga").string(), imagefix::TGA(p, 2, 32));
  const std::string windowsName = dir.path().string() + "\\TEXTURES\\Sign.TGA";
  QImage img(windowsName.c_str());
  ASSERT_TRUE(img.IsRead());
  EXPECT_EQ(ImagePixels(img), imagefix::BottomUp(p));
  // Written under the name as given inside the folder that exists.
  ASSERT_TRUE(img.Write((dir.path().string() + "\\textures\\copy.tga").c_str(), QBitMap::FORMAT_TGA32));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Textures" / "copy.tga"));
}
