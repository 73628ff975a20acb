// The fixed key table: physical keys (USB HID usages, which SDL's scancodes
// are) to Windows virtual-key numbers with US-layout meaning.
#include <gtest/gtest.h>

#include <platform/window_events.h>

namespace {

// Checks the key table against plain usage numbers instead of SDL's names, then that polling gives
// nothing while video is down. KeyFromScancode computes letters, digits, function keys and keypad
// digits by offset within a run and looks the rest up in a table, so the cases probe the ends of
// runs as well as single entries.
TEST(KeyFromScancode, MapsThePhysicalKeysToVirtualKeyNumbers) {
  struct Case {
    int scancode;  // USB HID usage
    int vk;
    const char* key;
  };
  // F11 is usage 68: 0x70 + (68 - 58) = 0x7A. Zero follows 9 among the usages but precedes 1 among
  // the virtual keys, so it needs its own case. Left and right modifiers share one number, as do
  // both Enter keys. Unknown usages give 0, which makes the event conversion drop the key.
  const Case cases[] = {
      {4, 0x41, "A"},         {29, 0x5A, "Z"},         {30, 0x31, "1"},          {38, 0x39, "9"},
      {39, 0x30, "0"},        {40, 13, "Enter"},       {88, 13, "keypad Enter"}, {41, 27, "Escape"},
      {42, 8, "Backspace"},   {43, 9, "Tab"},          {44, 32, "Space"},        {45, 0xBD, "-"},
      {46, 0xBB, "="},        {47, 0xDB, "["},         {48, 0xDD, "]"},          {49, 0xDC, "\\"},
      {51, 0xBA, ";"},        {52, 0xDE, "'"},         {53, 0xC0, "`"},          {54, 0xBC, ","},
      {55, 0xBE, "."},        {56, 0xBF, "/"},         {58, 0x70, "F1"},         {68, 0x7A, "F11"},
      {69, 0x7B, "F12"},      {61, 0x73, "F4"},        {74, 0x24, "Home"},       {79, 0x27, "Right"},
      {80, 0x25, "Left"},     {81, 0x28, "Down"},      {82, 0x26, "Up"},         {76, 0x2E, "Delete"},
      {84, 0x6F, "keypad /"}, {85, 0x6A, "keypad *"},  {86, 0x6D, "keypad -"},   {87, 0x6B, "keypad +"},
      {89, 0x61, "keypad 1"}, {97, 0x69, "keypad 9"},  {98, 0x60, "keypad 0"},   {99, 0x6E, "keypad ."},
      {224, 17, "left Ctrl"}, {228, 17, "right Ctrl"}, {225, 16, "left Shift"},  {229, 16, "right Shift"},
      {226, 18, "left Alt"},  {230, 18, "right Alt"},  {104, 0x7C, "F13"},       {0, 0, "none"},
      {300, 0, "outside"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::KeyFromScancode(c.scancode), c.vk) << c.key;
}

TEST(WindowMessages, NoneArriveWithoutADisplay) {
  platform::WindowMessage m;
  EXPECT_FALSE(platform::WindowMessagesPossible());
  EXPECT_FALSE(platform::WindowPollMessage(&m));
  // The poll returns before it touches the message, so the kind is still the one it was
  // constructed with.
  EXPECT_EQ(m.kind, platform::MESSAGE_NONE);
}

}  // namespace
