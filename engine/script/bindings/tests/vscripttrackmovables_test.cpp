#include <engine/script/vscripttrackmovables.h>
#include <engine/track/vanimatedvoid.h>
#include <engine/track/vmovablelist.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A movable object that keeps the commands it is given.
class CommandedMovable : public VAnimatedVoid {
 public:
  explicit CommandedMovable(const char* name) : VAnimatedVoid(name) {}
  void Command(const qstring& text) override { commands += std::string(text.cstr()) + ";"; }
  std::string commands;
};

}  // namespace

TEST(VScriptTrackMovables, ScriptsReachOnlyTheObjectsOfTheLoadedTrack) {
  VMovableList list;
  auto* gate = new CommandedMovable("gate");
  ASSERT_TRUE(list.AddMovableBody(gate));
  VScriptTrackMovables movables(&list);
  EXPECT_EQ(movables.FindByName("gate"), gate);
  EXPECT_EQ(movables.FindByName("barn"), nullptr);
  EXPECT_EQ(movables.FindByName(nullptr), nullptr);
  EXPECT_TRUE(movables.HasMovable(gate));
  movables.Command(gate, "open");
  EXPECT_EQ(gate->commands, "open;");
  // An object of no loaded track takes no command; there are no bodies.
  CommandedMovable stranger("gate");
  EXPECT_FALSE(movables.HasMovable(&stranger));
  movables.Command(&stranger, "open");
  EXPECT_EQ(stranger.commands, "");
  EXPECT_EQ(movables.FindBody(7), nullptr);
  EXPECT_FALSE(movables.HasBody(nullptr));
  // Without a list nothing is found.
  movables.SetList(nullptr);
  EXPECT_EQ(movables.FindByName("gate"), nullptr);
  EXPECT_FALSE(movables.HasMovable(gate));
}
