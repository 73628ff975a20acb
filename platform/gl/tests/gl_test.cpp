// Extension-list matching and the counted cursor, which need no display.
#include <platform/gl.h>
#include <platform/window.h>

#include <gtest/gtest.h>

TEST(GL_ExtensionInList, MatchesWholeNamesOnly) {
  const char* list = "GL_ARB_multitexture GL_EXT_blend_color_extra GL_EXT_blend_color GL_NV_fog_distance";
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"GL_ARB_multitexture", true},  // at the start
      {"GL_NV_fog_distance", true},   // at the end
      {"GL_EXT_blend_color", true},   // after a longer name that starts the same
      {"GL_EXT_blend_color_extra", true},
      {"GL_ARB_multi", false},      // only the beginning of a name
      {"ARB_multitexture", false},  // only the end of a name
      {"GL_EXT_blend", false},
      {"", false},
      {"GL_ARB_multitexture GL_NV_fog_distance", false},  // holds a space
      {"GL_ARB_texture_env_add", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::GLExtensionInList(list, c.name), c.found) << c.name;
  EXPECT_FALSE(platform::GLExtensionInList(nullptr, "GL_ARB_multitexture"));
  EXPECT_FALSE(platform::GLExtensionInList(list, nullptr));
}

TEST(GL, WithoutAContextNothingResolves) {
  // No context has been made current in this process.
  EXPECT_EQ(platform::GLGetProcAddress("glBindBufferARB"), nullptr);
  EXPECT_EQ(platform::GLExtensionString(), nullptr);
  EXPECT_STREQ(platform::GLVersion(), "");
}

TEST(Window_Cursor, DisplayCountDecidesVisibility) {
  // The count starts at 0: visible. Each call moves it by one.
  EXPECT_TRUE(platform::CursorIsVisible());
  EXPECT_EQ(platform::CursorShowCall(false), -1);
  EXPECT_FALSE(platform::CursorIsVisible());
  EXPECT_EQ(platform::CursorShowCall(false), -2);
  EXPECT_EQ(platform::CursorShowCall(true), -1);
  EXPECT_FALSE(platform::CursorIsVisible());  // still hidden: one hide not undone
  EXPECT_EQ(platform::CursorShowCall(true), 0);
  EXPECT_TRUE(platform::CursorIsVisible());
  EXPECT_EQ(platform::CursorShowCall(true), 1);
  EXPECT_EQ(platform::CursorShowCall(false), 0);
  EXPECT_TRUE(platform::CursorIsVisible());
}
