// Editing operations for the track's waypoints: a current waypoint chosen by
// index or stepped with Page Up and Page Down, placed from the pick line, and
// a status line. No editing mode installs them; a mode that edits waypoints
// forwards its operation buttons, keys and overlay here.
//
// Main thread only.
#pragma once

class ModeContext;
struct VWayPoint;

class WaypointEditing {
 public:
  enum Operation { OP_GOTO_PICK, OP_SELECT_OR_ADD, OP_SET_END };

  explicit WaypointEditing(ModeContext& context) : ctx(context) {}

  // Button 0 goes to the first pick point, 1 selects or adds a waypoint, 2
  // sets the current waypoint's ends; other buttons do nothing.
  void WaypointClick(int button);
  // Page Up / Page Down step the selection; always answers not handled so
  // the frame goes on with its own keys.
  bool WaypointKey(int key);
  void PaintWaypointOverlay();

  // Asks for an index (empty answer: a new waypoint) and places the
  // waypoint's pos and posdir at the two pick points.
  void SelectOrAddWaypoint();
  // The current waypoint's left and right ends at the two pick points.
  void SetWaypointEnd();

  // The current waypoint (null for none) and its index (-1 for none).
  VWayPoint* GetCurrent();
  int GetCurrentIndex() const { return current; }
  // A new track: nothing is selected.
  void ResetSelection() { current = -1; }

 private:
  void RefreshSelection();

  ModeContext& ctx;
  // An index rather than a pointer: the track's list may move its records
  // when it grows.
  int current = -1;
};
