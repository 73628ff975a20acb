// Labels without a display: sizes of text and image labels, the blank
// picture of an image that does not read, the click on any button and the
// bold look.
#include <tessel/qapp.h>
#include <tessel/qbitmap.h>
#include <tessel/qlabel.h>
#include <tessel/qshell.h>
#include <testkit/tempdir.h>

#include "support/widgetfixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using appfix::Button;

class QLabelTest : public widgetfix::WidgetApp {};

TEST_F(QLabelTest, TextLabelsTakeTheSizeOfTheirText) {
  QLabel one(app->GetShell(), QRect(10, 10, 300, 300), "Load");
  EXPECT_EQ(one.GetWidth(), 4 * widgetfix::kCharWidth);
  EXPECT_EQ(one.GetHeight(), widgetfix::kLineHeight);
  // Two lines: as high as two lines, as wide as the wider one.
  QLabel two(app->GetShell(), QRect(10, 40, 300, 300), "Slip\nangle (deg)");
  EXPECT_EQ(two.GetHeight(), 2 * widgetfix::kLineHeight);
  EXPECT_EQ(two.GetWidth(), 11 * widgetfix::kCharWidth);
  // SetText makes it one line high whatever the text.
  two.SetText("Slip\nangle (deg)");
  EXPECT_EQ(two.GetHeight(), widgetfix::kLineHeight);
  two.SetText(nullptr);
  EXPECT_STREQ(two.GetText(), "");
  EXPECT_EQ(two.GetWidth(), 0);
  QLabel none(app->GetShell(), QRect(10, 80, 30, 30), nullptr);
  EXPECT_EQ(none.GetHeight(), widgetfix::kLineHeight);
  EXPECT_EQ(none.GetEventMask(), 1);
  EXPECT_STREQ(none.ClassName(), "QLabel");
}

TEST_F(QLabelTest, AnImageThatDoesNotReadShowsABlankTenByTenPicture) {
  QLabel img(app->GetShell(), QRect(10, 10, 200, 200), "no/such/picture.tga", QLabel::IMAGE);
  ASSERT_NE(img.GetBitMap(), nullptr);
  EXPECT_EQ(img.GetBitMap()->GetWidth(), 10);
  EXPECT_EQ(img.GetBitMap()->GetDepth(), 32);
  EXPECT_EQ(img.GetWidth(), 10);
  EXPECT_EQ(img.GetHeight(), 10);
  EXPECT_TRUE(reports->Reported("can't load"));
}

TEST_F(QLabelTest, AnImageLabelTakesThePicturesSize) {
  testkit::TempDir dir;
  const std::string file = dir.file("logo.tga");
  QBitMap pic(32, 24, 14);
  ASSERT_TRUE(pic.Write(file.c_str(), QBitMap::FORMAT_TGA32));
  QLabel img(app->GetShell(), QRect(10, 10, 200, 200), file.c_str(), QLabel::IMAGE);
  ASSERT_NE(img.GetBitMap(), nullptr);
  EXPECT_EQ(img.GetWidth(), 24);
  EXPECT_EQ(img.GetHeight(), 14);
}

TEST_F(QLabelTest, AnyButtonPressOnALabelPostsOneClick) {
  QLabel l(app->GetShell(), QRect(100, 100, 0, 0), "Click me");
  for (int button : {1, 2, 3}) {
    Button(button, true, 105, 105);
    Button(button, false, 105, 105);
    appfix::Advance(1000);
    Run();
    auto ev = Posted();
    EXPECT_EQ(OfType(ev, QEvent::CLICK, &l).size(), 1u) << "button " << button;
    // Handled: the press itself goes no further.
    EXPECT_TRUE(OfType(ev, QEvent::BUTTONPRESS).empty());
  }
}

TEST_F(QLabelTest, BoldDrawsTheTextTwiceOnePixelApart) {
  QLabel l(app->GetShell(), QRect(100, 100, 0, 0), "Bold");
  l.SetTextColor(QColor(0, 0, 200, 255));
  Drawn();
  l.Paint();
  auto d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].x, 100);
  EXPECT_EQ(d[0].y, 100);
  EXPECT_EQ(d[0].rgba, QColor(0, 0, 200, 255).GetRGBA());
  l.SetStyle(QLabel::BOLD);
  l.Paint();
  d = Drawn();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[1].x, 99);
}
}  // namespace
