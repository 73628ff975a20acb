/*
 * Selects, adds and places the waypoints of a track from the pick line. The selection is an index
 * that GetCurrent checks against the list on each use, and RefreshSelection copies it into the
 * waypoints' flags for others to see. Clicks and keys change the index first and refresh the flags
 * afterwards.
 */
#include <kerbwright_modes/editingmode.h>
#include <kerbwright_modes/modecontext.h>
#include <kerbwright_modes/waypointediting.h>

#include <engine/track/vtrack.h>

#include <cstdio>

void WaypointEditing::WaypointClick(int button) {
  switch (button) {
    case OP_GOTO_PICK:
      ctx.GotoPick();
      break;
    case OP_SELECT_OR_ADD:
      SelectOrAddWaypoint();
      break;
    case OP_SET_END:
      SetWaypointEnd();
      break;
    default:
      break;
  }
}

bool WaypointEditing::WaypointKey(int key) {
  VTrack* track = ctx.GetTrack();
  if (!track) return false;
  int count = int(track->wayPoints.size());
  // The list may have become shorter since the last key, and an index past its end then counts as
  // no selection.
  if (current >= count) current = -1;
  bool down = key == EditingMode::KEY_PAGE_DOWN;
  bool up = key == EditingMode::KEY_PAGE_UP;
  if (!down && !up) return false;
  if (current < 0 || down) {
    // Page Up with nothing selected behaves as Page Down.
    if (current < 0) {
      if (count > 0) current = 0;
    } else if (current < count - 1) {
      // Stops at both ends instead of wrapping: with 3 waypoints, Page Down on 2 stays on 2.
      current++;
    }
  } else if (current > 0) {
    current--;
  }
  RefreshSelection();
  return false;
}

void WaypointEditing::PaintWaypointOverlay() {
  char line[64];
  if (GetCurrent())
    std::snprintf(line, sizeof(line), "Current waypoint: #%d", current);
  else
    std::snprintf(line, sizeof(line), "Current waypoint: NONE");
  ctx.PrintOverlayLine(line);
}

// The pointer leads into the track's list, so it should not be kept across an added waypoint.
VWayPoint* WaypointEditing::GetCurrent() {
  VTrack* track = ctx.GetTrack();
  if (!track || current < 0 || current >= int(track->wayPoints.size())) return nullptr;
  return &track->wayPoints[size_t(current)];
}

void WaypointEditing::SelectOrAddWaypoint() {
  VTrack* track = ctx.GetTrack();
  if (!track) return;
  int count = int(track->wayPoints.size());
  int i = ctx.AskIndex("Select waypoint index", count, current);
  if (i < 0) return;
  if (i >= count) {
    // The track refuses beyond its maximum (and says so); the selection then
    // stays where it was.
    if (!track->AddWayPoint(VWayPoint())) {
      ctx.ErrorBox("Too many waypoints; the new waypoint was not added.");
      return;
    }
    i = int(track->wayPoints.size()) - 1;
  }
  VWayPoint& w = track->wayPoints[size_t(i)];
  const float* a = ctx.GetPickStart();
  const float* b = ctx.GetPickEnd();
  // Runs for an existing waypoint as well, so choosing one also moves it to the pick line.
  for (int c = 0; c < 3; c++) {
    w.pos[c] = a[c];
    w.posDir[c] = b[c];
  }
  current = i;
  RefreshSelection();
  ctx.SetModified();
}

void WaypointEditing::SetWaypointEnd() {
  VWayPoint* w = GetCurrent();
  if (!w) return;
  const float* a = ctx.GetPickStart();
  const float* b = ctx.GetPickEnd();
  for (int c = 0; c < 3; c++) {
    w->left[c] = a[c];
    w->right[c] = b[c];
  }
  ctx.SetModified();
}

// Rewrites the flag of every waypoint, so an index of -1 leaves none marked.
void WaypointEditing::RefreshSelection() {
  VTrack* track = ctx.GetTrack();
  if (!track) return;
  for (size_t i = 0; i < track->wayPoints.size(); i++) {
    if (int(i) == current)
      track->wayPoints[i].flags |= VWayPoint::SELECTED;
    else
      track->wayPoints[i].flags &= ~VWayPoint::SELECTED;
  }
}
