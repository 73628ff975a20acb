// VScriptTrackMovables: the track's movable objects as the script functions
// see them. The engine's script manager (InstallScriptManager) keeps one on
// the engine's current track, set again at each use; another program hands
// one to VScriptManager::SetMovables for its loaded track.
//
// Thread: the one that runs the scripts.
#pragma once

#include <engine/script/vscriptmovables.h>

class VMovableList;

class VScriptTrackMovables : public VScriptMovables {
 public:
  explicit VScriptTrackMovables(VMovableList* list_ = nullptr) : list(list_) {}
  void SetList(VMovableList* list_) { list = list_; }

  VAnimated* FindByName(const char* name) override;
  PRigidBody* FindBody(int id) override;
  bool HasMovable(const VAnimated* movable) override;
  bool HasBody(const PRigidBody* body) override;
  void Command(VAnimated* movable, const char* text) override;

 private:
  VMovableList* list;
};
