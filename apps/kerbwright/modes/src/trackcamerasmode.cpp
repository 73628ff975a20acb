/*
 * Places and edits the cameras of a track, taking positions from the current view and from the
 * start of the pick line. What is kept between calls is an index, not a pointer: GetSelected turns
 * it into a camera at the time of use, and the editing methods give up when it yields null.
 * MarkSelected copies the index into the cameras' flags, so it has to run after the index changes.
 * The preview loop writes a moving point that Paint3D draws when called with the preview flag.
 */
#include <kerbwright_modes/keyframecamerasmode.h>
#include <kerbwright_modes/modecontext.h>
#include <kerbwright_modes/modeprompts.h>
#include <kerbwright_modes/trackaccess.h>
#include <kerbwright_modes/trackcamerasmode.h>

#include <engine/track/vtrack.h>
#include <engine/track/vtrackoverlay.h>
#include <tessel/qdebug.h>
#include <tessel/qstring.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const kLabels[] = {
    "Goto line start",    "Declare as camera", "Edit radius",    "Edit group",       "Define dolly endpt",
    "Place edge cube",    "Place close cube",  "Place far cube", "(P)review motion", "Goto camera start",
    "Edit camera angles", "Select Camera",     nullptr};

}  // namespace

void TrackCamerasMode::Enter() {
  ctx.SetOperationLabels(kLabels);
}

void TrackCamerasMode::OperationClick(int i) {
  switch (i) {
    case OP_GOTO_PICK:
      ctx.GotoPick();
      break;
    case OP_DECLARE:
      DeclareCamera(true);
      break;
    case OP_RADIUS:
      EditRadius();
      break;
    case OP_GROUP:
      EditGroup();
      break;
    case OP_DOLLY:
      DefineDolly();
      break;
    case OP_EDGE_CUBE:
    case OP_CLOSE_CUBE:
    case OP_FAR_CUBE:
      // Relies on the three cube operations having consecutive values in the order edge, close,
      // far, which gives 0, 1 and 2.
      DefineCube(i - OP_EDGE_CUBE);
      break;
    case OP_PREVIEW:
      PreviewMotion();
      break;
    case OP_GOTO_CAMERA:
      GotoCamera();
      break;
    case OP_ANGLES:
      EditCamAngles();
      break;
    case OP_SELECT:
      SelectCamera();
      break;
    default:
      break;
  }
}

// The page keys act only when a key frame mode is attached, as that mode does the stepping. The
// result is false for handled keys too.
bool TrackCamerasMode::KeyPress(int key) {
  if (key == KEY_PAGE_UP && keyframes) {
    keyframes->PreviousCamera();
  } else if (key == KEY_PAGE_DOWN && keyframes) {
    keyframes->NextCamera();
  } else if (key == 'P') {
    PreviewMotion();
  }
  return false;
}

TrackAccess::Cam* TrackCamerasMode::GetSelected() {
  VTrack* track = ctx.GetTrack();
  return track ? TrackAccess::GetCam(*track, selected) : nullptr;
}

// Gives -1 when the stored index no longer leads to a camera, so callers never get a stale number.
int TrackCamerasMode::GetSelectedIndex() {
  return GetSelected() ? selected : -1;
}

void TrackCamerasMode::Select(int i) {
  selected = i;
  MarkSelected();
}

// Visits all cameras rather than just the old and the new one, so one flag at most stays set. An
// index of -1 clears them all.
void TrackCamerasMode::MarkSelected() {
  VTrack* track = ctx.GetTrack();
  if (!track) return;
  for (int i = 0; i < TrackAccess::CamCount(*track); i++) {
    TrackAccess::Cam* c = TrackAccess::GetCam(*track, i);
    if (i == selected)
      c->flags |= FLAG_SELECTED;
    else
      c->flags &= ~FLAG_SELECTED;
  }
}

// Without ask a new camera is appended; with it the user may also name an existing one, which then
// gets a new position, radius and view angles but keeps its group, cubes and dolly end.
void TrackCamerasMode::DeclareCamera(bool ask) {
  VTrack* track = ctx.GetTrack();
  if (!track) return;
  const int count = TrackAccess::CamCount(*track);
  int i = ask ? ctx.AskIndex("Select camera index", count, -1) : count;
  if (i < 0) return;
  if (i >= count) {
    // The track holds at most so many; a refused camera is not selected,
    // so no edit can go to a camera that would never be saved.
    if (!TrackAccess::AddCam(*track)) {
      ctx.ErrorBox("Too many track cameras");
      return;
    }
    // A new camera takes the next free index whatever number was entered: 9 on a track with 4
    // cameras makes camera 4.
    i = count;
  }
  selected = i;
  TrackAccess::Cam& c = *TrackAccess::GetCam(*track, i);
  ctx.GetViewPosition(c.pos);
  const float* pick = ctx.GetPickStart();
  for (int k = 0; k < 3; k++) c.pos2[k] = pick[k];
  c.radius = DEFAULT_RADIUS;
  c.zoomEdge = DEFAULT_ZOOM_EDGE;
  c.zoomClose = DEFAULT_ZOOM_CLOSE;
  c.zoomFar = DEFAULT_ZOOM_FAR;
  MarkSelected();
}

// The prompt works in whole numbers, so a radius of 35.7 is offered as 35 and becomes 35 when
// confirmed. A refused prompt leaves it unchanged.
void TrackCamerasMode::EditRadius() {
  TrackAccess::Cam* c = GetSelected();
  if (!c) return;
  // The radius comes from the track's file: one that is no number shows as
  // 0, one beyond the whole numbers as their end.
  const float shown = std::isnan(c->radius) ? 0.0f : std::clamp(c->radius, -2e9f, 2e9f);
  int r;
  if (ModePrompts::AskInt(ctx, "Edit radius", "Enter camera pick-up radius", int(shown), &r))
    c->radius = float(r);
}

void TrackCamerasMode::EditGroup() {
  TrackAccess::Cam* c = GetSelected();
  if (!c) return;
  int g;
  if (ModePrompts::AskInt(ctx, "Edit group", "Enter camera group number", c->group, &g)) c->group = g;
}

// The dolly ends at the present view position, so the view has to be moved there first. The flag
// marks the end point as set.
void TrackCamerasMode::DefineDolly() {
  TrackAccess::Cam* c = GetSelected();
  if (!c) {
    ctx.Message("Error", "No camera selected");
    return;
  }
  ctx.GetViewPosition(c->posDolly);
  c->flags |= FLAG_DOLLY;
}

void TrackCamerasMode::DefineCube(int k) {
  TrackAccess::Cam* c = GetSelected();
  if (!c || k < 0 || k > 2) return;
  qdbg("DefineCube(%d)\n", k);
  const float* pick = ctx.GetPickStart();
  c->cube[k][0] = pick[0];
  // One unit above the picked point: a pick at height 3 puts the cube at 4.
  c->cube[k][1] = pick[1] + 1;
  c->cube[k][2] = pick[2];
}

// Holds control until PREVIEW_MS have passed, repainting as often as it can. The position comes
// from the time elapsed, so a slow machine shows fewer steps but takes as long.
void TrackCamerasMode::PreviewMotion() {
  TrackAccess::Cam* c = GetSelected();
  if (!c) return;
  const int camera = selected;
  const uint32_t start = ctx.Milliseconds();
  for (;;) {
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x10
    // gives 32.
    const uint32_t elapsed = ctx.Milliseconds() - start;
    if (elapsed >= uint32_t(PREVIEW_MS)) break;
    // The painting may run the event loop; the camera is looked up anew.
    c = GetSelected();
    // Also stops when the selection has moved to another camera, so that the motion does not jump
    // to that camera's cubes.
    if (!c || selected != camera) break;
    float t = float(elapsed) / PREVIEW_MS;
    const float* a = t <= 0.5f ? c->cube[0] : c->cube[1];
    const float* b = t <= 0.5f ? c->cube[1] : c->cube[2];
    // Each half of the time covers one leg. At t = 0.25, f is 0.5, midway from edge to close; at t
    // = 0.75 it is 0.5 again, midway from close to far.
    float f = t <= 0.5f ? 2 * t : 2 * t - 1;
    for (int k = 0; k < 3; k++) previewPoint[k] = a[k] + (b[k] - a[k]) * f;
    ctx.PaintOverlays(PAINT_PREVIEW);
  }
}

void TrackCamerasMode::GotoCamera() {
  if (TrackAccess::Cam* c = GetSelected()) ctx.SetViewPosition(c->pos);
}

// Asks for the three angles in turn. Each answer is stored at once, so a cancel at the second
// question keeps the first answer.
void TrackCamerasMode::EditCamAngles() {
  static const char* const names[3] = {"edge", "close", "far"};
  for (int k = 0; k < 3; k++) {
    TrackAccess::Cam* c = GetSelected();
    if (!c) return;
    float* angle = k == 0 ? &c->zoomEdge : (k == 1 ? &c->zoomClose : &c->zoomFar);
    char question[64], value[64];
    std::snprintf(question, sizeof(question), "Enter camera view angle for '%s'", names[k]);
    std::snprintf(value, sizeof(value), "%f", *angle);
    qstring answer;
    if (!ctx.AskString("Camera FOV angles", question, value, 200, answer)) return;
    // Text without a number reads as 0 and ends up as 1, while 250 ends up as 180.
    float a = float(std::atof(answer.cstr()));
    if (!(a >= 1)) a = 1;  // also text that is no number
    if (a > 180) a = 180;
    // The prompt may run the event loop; the camera is looked up anew.
    c = GetSelected();
    if (!c) return;
    angle = k == 0 ? &c->zoomEdge : (k == 1 ? &c->zoomClose : &c->zoomFar);
    *angle = a;
    ctx.SetModified();
  }
}

void TrackCamerasMode::SelectCamera() {
  VTrack* track = ctx.GetTrack();
  if (!track) return;
  const int count = TrackAccess::CamCount(*track);
  int i = ctx.AskIndex("Select camera index", count, -1);
  if (i < 0) return;
  // A number past the last camera clears the selection here, whereas in DeclareCamera it adds a
  // camera.
  Select(i < count ? i : -1);
}

void TrackCamerasMode::Paint3D(int flags) {
  VTrack* track = ctx.GetTrack();
  if (!track) return;
  VTrackOverlay::PaintCameras(*track);
  if (GetSelected()) VTrackOverlay::PaintCameraCubes(*track, selected);
  if (flags & PAINT_PREVIEW) VTrackOverlay::Cube(previewPoint, 1);
}

void TrackCamerasMode::OverlayText() {
  char buf[64];
  if (GetSelected())
    std::snprintf(buf, sizeof(buf), "Current camera: #%d", selected);
  else
    std::snprintf(buf, sizeof(buf), "Current camera: NONE");
  ctx.PrintOverlayLine(buf);
}
