// The music follows the race once a frame, from the manager's frame work:
// the scene's own frame update leaves it alone.
#include <engine/session/vmanager.h>
#include <engine/session/vmusicmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <memory>

TEST(VManagerMusic, TheManagersFrameChoosesTheSectionNotTheScenesUpdate) {
  testkit::TempDir dir{true};
  // The song's file does not exist, which does no harm here: the section is recorded as selected
  // before any song is tried.
  testkit::WriteFile("vorta.ini", "music\n{\n  lobby\n  {\n    song1=missing.ogg\n  }\n}\n");
  ReportCapture cap;
  VManager m(1);
  m.SetNoAudio();
  ASSERT_TRUE(m.Create());
  auto* music = new VMusicManager();
  music->LoadSongs(m.GetInfo());
  // The slot takes ownership along with the function that deletes the music manager, so the test
  // must not delete it.
  m.GetSlot(VManager::SLOT_MUSIC) =
      VManagerSlot{music, [](void* o) { delete static_cast<VMusicManager*>(o); }};
  ASSERT_NE(m.GetRace(), nullptr);
  ASSERT_EQ(m.GetRace()->GetState(), VRace::WAIT_FOR_CARS);
  ASSERT_NE(m.GetScene(), nullptr);
  m.GetScene()->Update();
  // Still -1, as nothing has been selected; Simulate then maps the waiting race to the lobby.
  EXPECT_EQ(music->GetSelectedSection(), -1);
  m.Simulate();
  EXPECT_EQ(music->GetSelectedSection(), VMusicManager::SECTION_LOBBY);
}
