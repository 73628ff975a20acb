// DCameraManager: a scene's rails, directors and frame ports. It owns the
// frame-port list and its frame ports; the rails and directors it makes
// belong to their creator's caller, who deletes them (the manager only
// forgets them).
#pragma once

#include <cstddef>
#include <vector>

class DDirector;
class DFramePortList;
class DRail;

class DCameraManager {
 public:
  DCameraManager();
  ~DCameraManager();
  DCameraManager(const DCameraManager&) = delete;
  DCameraManager& operator=(const DCameraManager&) = delete;

  // A new empty rail, appended to the rail list.
  DRail* CreateRail();
  // A new plain director, appended to the director list.
  DDirector* CreateDirector();

  DFramePortList* GetFramePorts() const { return framePorts; }
  int GetRailCount() const { return int(rails.size()); }
  DRail* GetRail(int n) const { return (n >= 0 && n < GetRailCount()) ? rails[std::size_t(n)] : nullptr; }
  int GetDirectorCount() const { return int(directors.size()); }
  DDirector* GetDirector(int n) const {
    return (n >= 0 && n < GetDirectorCount()) ? directors[std::size_t(n)] : nullptr;
  }

 private:
  std::vector<DRail*> rails;
  std::vector<DDirector*> directors;
  DFramePortList* framePorts;  // owned
};
