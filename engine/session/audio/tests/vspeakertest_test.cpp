// The speaker test's messages, levels and modes (the screen and the sound
// themselves: vspeakertest_gltest.cpp).
#include <engine/session/vspeakertest.h>

#include <gtest/gtest.h>

// Speaker 8 is one past the eight levels the next test checks, so its row pins the fallback texts
// for an unknown speaker and an unknown mode. In the last row neither speaker nor mode enters the
// message.
TEST(VSpeakerTestText, MessagesNameTheSpeakerAndMode) {
  struct {
    bool all;
    int speaker, mode;
    const char* text;
  } cases[] = {
      {false, 0, 2, "Speaker active: left (mode stereo); A=all, ESC=quit"},
      {false, 1, 2, "Speaker active: right (mode stereo); A=all, ESC=quit"},
      {false, 3, 5, "Speaker active: subwoofer (mode 5.1 surround); A=all, ESC=quit"},
      {false, 4, 5, "Speaker active: rear left (mode 5.1 surround); A=all, ESC=quit"},
      {false, 7, 6, "Speaker active: side right (mode 7.1 surround); A=all, ESC=quit"},
      {false, 8, 9, "Speaker active: <unknown_speaker> (mode <unknown_speakermode>); A=all, ESC=quit"},
      {true, 1, 5, "All speakers active; A=toggle all, ESC=quit"},
  };
  for (const auto& c : cases) EXPECT_EQ(VSpeakerTest::MessageFor(c.all, c.speaker, c.mode), c.text);
}

// The calls share one array that is not cleared between them, so checking all eight entries also
// shows that LevelsFor writes the zeros itself.
TEST(VSpeakerTestText, LevelsAreTheCurrentSpeakerOrTheFirstN) {
  float l[8];
  VSpeakerTest::LevelsFor(false, 4, 6, l);
  for (int i = 0; i < 8; i++) EXPECT_EQ(l[i], i == 4 ? 1.0f : 0.0f) << i;
  VSpeakerTest::LevelsFor(true, 4, 6, l);
  for (int i = 0; i < 8; i++) EXPECT_EQ(l[i], i < 6 ? 1.0f : 0.0f) << i;
  VSpeakerTest::LevelsFor(true, 0, 2, l);
  for (int i = 0; i < 8; i++) EXPECT_EQ(l[i], i < 2 ? 1.0f : 0.0f) << i;
}

TEST(VSpeakerTestText, OutputChannelsGiveTheSpeakerMode) {
  // The arrays pair by position: 7 and 8 channels share mode 6, while 0, 3 and 5 channels give 0.
  const int channels[] = {1, 2, 4, 6, 7, 8, 0, 3, 5};
  const int modes[] = {1, 2, 3, 5, 6, 6, 0, 0, 0};
  for (size_t i = 0; i < std::size(channels); i++)
    EXPECT_EQ(VSpeakerTest::ModeOfChannels(channels[i]), modes[i]) << channels[i];
}
