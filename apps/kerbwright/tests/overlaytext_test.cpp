// The view's overlay lines break at spaces into lines that end inside the
// view (every character 8 pixels wide here).
#include "overlaytext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
float Eight(const std::string& t) {
  return 8.0f * float(t.size());
}
}  // namespace

TEST(OverlayText, ALineWiderThanTheViewBreaksAtSpacesAndEveryPartFits) {
  const std::string pick = "Pick line: (1234.56, -12.50, 987.25) - delta (-1.25, 0.00, 3.50) - Length: 3.72";
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"FPS: 60.00", 400, {"FPS: 60.00"}},
      {"", 400, {""}},
      {pick, 8 * int(pick.size()), {pick}},
      {pick, 300, {"Pick line: (1234.56, -12.50, 987.25)", "- delta (-1.25, 0.00, 3.50) - Length:", "3.72"}},
      {"abcdefghij", 32, {"abcd", "efgh", "ij"}},  // a word wider than the room is cut
      {"ab", 4, {"a", "b"}},                       // not even a character fits: one a line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
    const std::vector<std::string> lines = WrapOverlayLine(c.text, c.width, Eight);
    EXPECT_EQ(lines, c.lines);
    if (c.width >= 8) {
      for (const std::string& l : lines) EXPECT_LE(Eight(l), float(c.width)) << l;
    }
  }
}
