// Ambient sounds mode: sources created at the view and at the pick point
// through answered prompts, selected with Page Up and Page Down, moved,
// given a radius and a new sample, the cap of 100, and special.ini saved
// and read back.
#include <kerbwright_modes/ambientsoundsmode.h>

#include "support/fakeeditor.h"

#include <engine/track/vtrack.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Drives the ambient sounds mode through a fake editor, which supplies the view, the pick points
// and the prompt answers, and then inspects the sources in the editor's track. Answers have to be
// queued before the operation that asks for them, because the prompts are answered while
// OperationClick is still running. The mode keeps a current index, and the track's sources carry a
// matching SELECTED flag; the tests check the two against each other. Each test starts from a new
// fixture, so the first source it creates has index 0.
class AmbientSoundsModeTest : public ::testing::Test {
 protected:
  // The view position 10, 20, 30 and the first pick point 1, 2, 3 differ in every coordinate, so a
  // position check tells which place an operation used. The second pick point 4, 5, 6 would show
  // up if the wrong one were taken.
  AmbientSoundsModeTest() : mode(ed) {
    ed.SetView(10, 20, 30, 0, 0, 0, 50);
    ed.SetPick(1, 2, 3, 4, 5, 6);
  }
  // Looked up anew on each use, so no test keeps a reference into the container while an operation
  // adds a source.
  VTrackAudio& Source(int i) { return ed.track->audioSources[size_t(i)]; }
  int Count() { return int(ed.track->audioSources.size()); }
  // A new source at the view with the given sample.
  void Create(const std::string& sample) {
    // Answers are taken in the order queued: the sample prompt comes first and the index prompt
    // second.
    ed.Answer(sample);
    ed.Answer("");
    mode.OperationClick(AmbientSoundsMode::OP_CREATE_AT_CAMERA);
  }

  // Declared before mode because mode's constructor takes it; members are built in declaration
  // order and destroyed in reverse.
  FakeEditor ed;
  AmbientSoundsMode mode;
};

// p must point to at least three floats, which holds for a source's pos and for the editor's view.
// A mismatch is reported at these lines, not at the caller's.
void ExpectAmbientPos(const float* p, float x, float y, float z) {
  EXPECT_FLOAT_EQ(p[0], x);
  EXPECT_FLOAT_EQ(p[1], y);
  EXPECT_FLOAT_EQ(p[2], z);
}

}  // namespace

TEST_F(AmbientSoundsModeTest, CreatedSourceTakesViewSampleAndDefaultRadius) {
  mode.Enter();
  // Fatal on a wrong size, since entries 0 and 5 are indexed next.
  ASSERT_EQ(ed.labels.size(), 6u);
  EXPECT_EQ(ed.labels[0], "Create source at camera");
  EXPECT_EQ(ed.labels[5], "Select sample");
  Create("sounds/crowd.wav");
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(ed.prompts[0].title, "Add audio source");
  EXPECT_EQ(ed.prompts[0].question, "Enter filename of sample");
  EXPECT_EQ(ed.prompts[0].initial, "ambient.wav");
  EXPECT_EQ(ed.prompts[0].maxLength, 255);
  EXPECT_EQ(ed.prompts[1].question, "Select audio index (none existing yet)");
  // The folder part is dropped: "sounds/crowd.wav" is stored as "crowd.wav".
  EXPECT_EQ(std::string(Source(0).sample.cstr()), "crowd.wav");
  ExpectAmbientPos(Source(0).pos, 10, 20, 30);
  EXPECT_FLOAT_EQ(Source(0).radius, 30);
  EXPECT_EQ(mode.GetCurrentIndex(), 0);
  EXPECT_EQ(Source(0).flags & VTrackAudio::SELECTED, VTrackAudio::SELECTED);
  EXPECT_TRUE(ed.modified);
  mode.OverlayText();
  EXPECT_EQ(ed.overlay.back(), "Current audio: #0 (crowd.wav)");

  // A second one at the pick point takes the selection mark.
  ed.Answer("birds.wav");
  ed.Answer("");
  mode.OperationClick(AmbientSoundsMode::OP_CREATE_AT_SELECTION);
  ASSERT_EQ(Count(), 2);
  ExpectAmbientPos(Source(1).pos, 1, 2, 3);
  // At most one source may be marked, so making source 1 current has to clear the flag on source
  // 0.
  EXPECT_EQ(Source(0).flags & VTrackAudio::SELECTED, 0);
  EXPECT_EQ(Source(1).flags & VTrackAudio::SELECTED, VTrackAudio::SELECTED);
}

// Created at an existing index: moved to the pick point, radius back to 30,
// sample unchanged.
TEST_F(AmbientSoundsModeTest, ExistingIndexMovesSourceAndResetsRadiusOnly) {
  Create("crowd.wav");
  Create("birds.wav");
  // Moved off the default so that a reset to 30 can be seen. Source 1 is current at this point, so
  // the index check at the end also proves that naming index 0 selects it.
  Source(0).radius = 5;
  ed.Answer("other.wav");
  ed.Answer("0");
  mode.OperationClick(AmbientSoundsMode::OP_CREATE_AT_SELECTION);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(std::string(Source(0).sample.cstr()), "crowd.wav");
  ExpectAmbientPos(Source(0).pos, 1, 2, 3);
  EXPECT_FLOAT_EQ(Source(0).radius, 30);
  EXPECT_EQ(mode.GetCurrentIndex(), 0);
}

TEST_F(AmbientSoundsModeTest, CancelledPromptsChangeNothing) {
  Create("crowd.wav");
  ed.Cancel();
  mode.OperationClick(AmbientSoundsMode::OP_CREATE_AT_CAMERA);
  // Here the sample is answered and the index prompt cancelled, so the mode may not act on the
  // sample before both answers are in.
  ed.Answer("x.wav");
  ed.Cancel();
  mode.OperationClick(AmbientSoundsMode::OP_CREATE_AT_CAMERA);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(mode.GetCurrentIndex(), 0);
  ed.Cancel();
  mode.OperationClick(AmbientSoundsMode::OP_EDIT_RADIUS);
  ed.Cancel();
  mode.OperationClick(AmbientSoundsMode::OP_SELECT_SAMPLE);
  EXPECT_FLOAT_EQ(Source(0).radius, 30);
  EXPECT_EQ(std::string(Source(0).sample.cstr()), "crowd.wav");
}

TEST_F(AmbientSoundsModeTest, PageKeysStepTheCurrentSource) {
  // None to select.
  EXPECT_FALSE(mode.KeyPress(EditingMode::KEY_PAGE_DOWN));
  EXPECT_FALSE(mode.KeyPress(EditingMode::KEY_PAGE_UP));
  EXPECT_EQ(mode.GetCurrentIndex(), -1);
  mode.OverlayText();
  EXPECT_EQ(ed.overlay.back(), "Current audio: <none selected>");

  // Added straight to the track, past the mode, so no source is current and stepping starts from
  // -1.
  for (int i = 0; i < 3; i++) ed.track->AddTrackAudio(VTrackAudio("s.wav"));
  // Traced from -1: up gives 0, down gives 1 and 2, a further down stays at 2, then up gives 1 and
  // 0 and a further up stays at 0. There is no wrap-around.
  const struct {
    int key, current;
  } steps[] = {{EditingMode::KEY_PAGE_UP, 0},   {EditingMode::KEY_PAGE_DOWN, 1},
               {EditingMode::KEY_PAGE_DOWN, 2}, {EditingMode::KEY_PAGE_DOWN, 2},
               {EditingMode::KEY_PAGE_UP, 1},   {EditingMode::KEY_PAGE_UP, 0},
               {EditingMode::KEY_PAGE_UP, 0}};
  for (const auto& s : steps) {
    // The result is false even when the selection moves, so it can't be used to tell whether a
    // step happened.
    EXPECT_FALSE(mode.KeyPress(s.key));
    EXPECT_EQ(mode.GetCurrentIndex(), s.current);
    for (int i = 0; i < 3; i++)
      EXPECT_EQ((Source(i).flags & VTrackAudio::SELECTED) != 0, i == s.current) << i;
  }
  mode.ResetSelection();
  EXPECT_EQ(mode.GetCurrentIndex(), -1);
}

TEST_F(AmbientSoundsModeTest, MoveGotoRadiusAndSample) {
  Create("crowd.wav");
  mode.OperationClick(AmbientSoundsMode::OP_MOVE_TO_SELECTION);
  ExpectAmbientPos(Source(0).pos, 1, 2, 3);
  // Zeroed first, so the view can reach 1, 2, 3 only through the goto operation.
  ed.SetView(0, 0, 0, 0, 0, 0, 50);
  mode.OperationClick(AmbientSoundsMode::OP_GOTO_SOURCE);
  ExpectAmbientPos(ed.view, 1, 2, 3);

  // 12.7 is offered as 12; the answer is read as an integer expression.
  Source(0).radius = 12.7f;
  ed.Answer("20");
  mode.OperationClick(AmbientSoundsMode::OP_EDIT_RADIUS);
  EXPECT_EQ(ed.prompts.back().title, "Edit radius");
  EXPECT_EQ(ed.prompts.back().question, "Enter audio radius");
  EXPECT_EQ(ed.prompts.back().initial, "12");
  EXPECT_FLOAT_EQ(Source(0).radius, 20);
  ed.Answer("2*7");
  mode.EditAudioRadius();
  EXPECT_FLOAT_EQ(Source(0).radius, 14);

  ed.Answer("water.wav");
  mode.OperationClick(AmbientSoundsMode::OP_SELECT_SAMPLE);
  EXPECT_EQ(ed.prompts.back().initial, "crowd.wav");
  EXPECT_EQ(std::string(Source(0).sample.cstr()), "water.wav");
  // Changing the sample must leave position, radius, current index and selection mark as they
  // were.
  ExpectAmbientPos(Source(0).pos, 1, 2, 3);
  EXPECT_FLOAT_EQ(Source(0).radius, 14);
  EXPECT_EQ(mode.GetCurrentIndex(), 0);
  EXPECT_EQ(Source(0).flags & VTrackAudio::SELECTED, VTrackAudio::SELECTED);
}

TEST_F(AmbientSoundsModeTest, UnknownPlaceIsReportedAndNothingMoves) {
  Create("crowd.wav");
  ReportCapture reports;
  EXPECT_FALSE(mode.MoveAudioTo(0, 2));
  EXPECT_TRUE(reports.Reported("MoveAudioTo(pos=2) unknown"));
  ExpectAmbientPos(Source(0).pos, 10, 20, 30);
  // Without a current source the edits do nothing.
  mode.ResetSelection();
  // No answers are queued for these operations, so a prompt opened without a current source would
  // go unanswered and show in the count below.
  mode.OperationClick(AmbientSoundsMode::OP_MOVE_TO_SELECTION);
  mode.OperationClick(AmbientSoundsMode::OP_EDIT_RADIUS);
  mode.OperationClick(AmbientSoundsMode::OP_SELECT_SAMPLE);
  mode.OperationClick(AmbientSoundsMode::OP_GOTO_SOURCE);
  ExpectAmbientPos(Source(0).pos, 10, 20, 30);
  EXPECT_EQ(ed.unanswered, 0);
}

// The track holds 100; the 101st is refused with a message and the current
// source stays what it was.
TEST_F(AmbientSoundsModeTest, HundredAndFirstSourceIsRefusedAndNotCurrent) {
  ReportCapture reports;
  for (int i = 0; i < VTrack::MAX_AUDIO; i++) ed.track->AddTrackAudio(VTrackAudio("s.wav"));
  mode.KeyPress(EditingMode::KEY_PAGE_DOWN);
  EXPECT_EQ(mode.GetCurrentIndex(), 0);
  Create("one_more.wav");
  EXPECT_EQ(Count(), VTrack::MAX_AUDIO);
  EXPECT_EQ(mode.GetCurrentIndex(), 0);
  EXPECT_EQ(ed.LastMessage(), "Too many audio sources (at most 100)");
  EXPECT_TRUE(reports.Warned("max (100) exceeded"));
  // Still at the origin: the refused creation did not fall through and move the current source to
  // the view at 10, 20, 30.
  ExpectAmbientPos(Source(0).pos, 0, 0, 0);
  // Existing indices still take new places.
  ed.Answer("x.wav");
  // The last valid index of a full track. Moving a source adds none, so the cap does not apply.
  ed.Answer("99");
  mode.OperationClick(AmbientSoundsMode::OP_CREATE_AT_SELECTION);
  EXPECT_EQ(mode.GetCurrentIndex(), 99);
  ExpectAmbientPos(Source(99).pos, 1, 2, 3);
}

TEST_F(AmbientSoundsModeTest, SourcesSaveToSpecialIniAndLoadBack) {
  testkit::TempDir dir;
  ed.track->SetDir(dir.path().c_str());
  Create("crowd.wav");
  ed.Answer("birds.wav");
  ed.Answer("");
  mode.OperationClick(AmbientSoundsMode::OP_CREATE_AT_SELECTION);
  // The edit goes to the current source, which is the second one. Its 45 differs from the default
  // 30, so the loaded radius must have come from the file.
  ed.Answer("45");
  mode.EditAudioRadius();
  ASSERT_TRUE(ed.track->SaveSpecial());
  // A separate track object, so the values checked below can't be left over in memory.
  VTrack loaded;
  loaded.SetDir(dir.path().c_str());
  ASSERT_TRUE(loaded.LoadSpecial());
  ASSERT_EQ(loaded.audioSources.size(), 2u);
  EXPECT_EQ(std::string(loaded.audioSources[0].sample.cstr()), "crowd.wav");
  ExpectAmbientPos(loaded.audioSources[0].pos, 10, 20, 30);
  EXPECT_FLOAT_EQ(loaded.audioSources[0].radius, 30);
  EXPECT_EQ(std::string(loaded.audioSources[1].sample.cstr()), "birds.wav");
  ExpectAmbientPos(loaded.audioSources[1].pos, 1, 2, 3);
  EXPECT_FLOAT_EQ(loaded.audioSources[1].radius, 45);
}
