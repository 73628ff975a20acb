/*
 * Edits and previews camera paths whose key frames are pinned to the track's spline lines: a key
 * frame's time is the distance of its line. Menu clicks and key presses lead to the same methods,
 * which combine the camera selected in cameras, the spline line selected in ctx and the key frame
 * index held here. Edits first pass CheckKeyframeEdit, and those that store a key frame look its
 * index up again afterwards, since its place in the path may have changed. The paint methods read
 * this same state, plus the preview fields that PreviewPath updates for each frame.
 */
#include <kerbwright_modes/keyframecamerasmode.h>
#include <kerbwright_modes/modecontext.h>
#include <kerbwright_modes/trackcamerasmode.h>

#include <engine/track/vtrack.h>
#include <engine/track/vtrackoverlay.h>
#include <marl/dgl.h>
#include <tessel/qdebug.h>

#include <cstdio>

namespace {

// In the same order as the cases of OperationClick. SetOperationLabels is given no count, so the
// null entry marks the end.
const char* const kLabels[] = {"Add new KF camera",
                               "Set keyframe (Shift-ENTER)",
                               "(P)review motion",
                               "Goto keyframe (Home)",
                               "Previous keyframe (Shift-Left)",
                               "Next keyframe (Shift-Right)",
                               "Delete keyframe (Del)",
                               "Shift keyframe to previous spline",
                               "Shift keyframe to next spline",
                               "Clone keyframe (Shift-D)",
                               nullptr};

// Midpoint between the left and right edge of the road at this line.
void Middle(const VSplineLine& l, float* out) {
  for (int c = 0; c < 3; c++) out[c] = (l.left[c] + l.right[c]) * 0.5f;
}

}  // namespace

// The key frame index is dropped because it only has meaning within one path. If a camera is
// already selected it stays so, with no key frame chosen; otherwise NextCamera picks camera 0, if
// there is one, and its first key frame.
void KeyframeCamerasMode::Enter() {
  ctx.SetOperationLabels(kLabels);
  selectedKeyframe = -1;
  if (!cameras.GetSelected()) NextCamera();
}

void KeyframeCamerasMode::ResetSelection() {
  selectedKeyframe = -1;
  previewing = false;
}

void KeyframeCamerasMode::OperationClick(int i) {
  switch (i) {
    case OP_ADD_CAMERA:
      cameras.DeclareCamera(false);
      break;
    case OP_SET_KEYFRAME:
      SetKeyframe();
      break;
    case OP_PREVIEW:
      PreviewPath();
      break;
    case OP_GOTO_KEYFRAME:
      GotoKeyframe();
      break;
    case OP_PREVIOUS_KEYFRAME:
      PreviousKeyframe();
      break;
    case OP_NEXT_KEYFRAME:
      NextKeyframe();
      break;
    case OP_DELETE_KEYFRAME:
      DeleteKeyframe();
      break;
    case OP_SHIFT_PREVIOUS:
      ShiftKeyframe(-1);
      break;
    case OP_SHIFT_NEXT:
      ShiftKeyframe(1);
      break;
    case OP_CLONE_KEYFRAME:
      CloneKeyframe();
      break;
    default:
      break;
  }
}

// Modifier bits are part of the key value, so a plain 'P' matches but Shift with P does not.
bool KeyframeCamerasMode::KeyPress(int key) {
  switch (key) {
    case KEY_PAGE_UP:
      PreviousCamera();
      break;
    case KEY_PAGE_DOWN:
      NextCamera();
      break;
    case KEY_HOME:
      GotoKeyframe();
      break;
    case 'P':
      PreviewPath();
      break;
    case MOD_SHIFT | KEY_ENTER:
      SetKeyframe();
      break;
    case MOD_SHIFT | KEY_LEFT:
      PreviousKeyframe();
      break;
    case MOD_SHIFT | KEY_RIGHT:
      NextKeyframe();
      break;
    case MOD_SHIFT | 'D':
      CloneKeyframe();
      break;
    default:
      break;
  }
  return false;
}

// Null when no camera is selected or when the selected one has no animated path, so callers must
// check unless CheckKeyframeEdit has passed.
DAnimatedCamera* KeyframeCamerasMode::SelectedPath() {
  int i = cameras.GetSelectedIndex();
  return i < 0 ? nullptr : ctx.GetCameraPath(i);
}

// Reports the first problem found to the user and returns false. After true, the track, the
// selected path and the selected spline line all exist, and the editing methods use them without
// further checks. The tests run in this order because the later ones dereference what the earlier
// ones established.
bool KeyframeCamerasMode::CheckKeyframeEdit() {
  VTrack* track = ctx.GetTrack();
  const char* problem = nullptr;
  if (!track || track->spline.GetLineCount() <= 0)
    problem = "Track must have splines for keyframed cameras";
  else if (!cameras.GetSelected() || !SelectedPath())
    problem = "No camera selected";
  else if (ctx.GetSelectedSplineLine() < 0 || ctx.GetSelectedSplineLine() >= track->spline.GetLineCount())
    problem = "Please select a spline first";
  if (problem) {
    ctx.Message("Error", problem);
    return false;
  }
  return true;
}

// Finds the last line at or before t by scanning backwards, which relies on distances rising with
// the index. With lines at 0, 10 and 20, t = 15 gives 1 and t = 20 gives 2. A time before the
// first line, or a missing track, gives -1.
int KeyframeCamerasMode::LineOfTime(float t) {
  VTrack* track = ctx.GetTrack();
  if (!track) return -1;
  const VSplineLine* lines = track->spline.GetLines();
  for (int i = track->spline.GetLineCount() - 1; i >= 0; i--)
    if (lines[i].distance <= t) return i;
  return -1;
}

void KeyframeCamerasMode::ViewFromKey(const DAnimatedCameraKey& key) {
  const float pos[3] = {key.x, key.y, key.z};
  ctx.SetViewPosition(pos);
  ctx.SetViewAngles(key.pitch, key.yaw, key.roll);
  ctx.SetFov(key.fov);
}

// Stores the index even if the path has no such key frame; only the view and the selected spline
// line are then left alone. Otherwise both follow the key frame, so a later SetKeyframe stores at
// that same line.
void KeyframeCamerasMode::SelectKeyframe(int i) {
  selectedKeyframe = i;
  DAnimatedCamera* path = SelectedPath();
  const DAnimatedCameraKey* key = path ? path->GetKeyFrame(i) : nullptr;
  if (!key) return;
  ViewFromKey(*key);
  ctx.SetSelectedSplineLine(LineOfTime(key->t));
}

// Stores the current view at the selected line. The exact line distance is used as the time, which
// is what lets KeyframeFromLine and PaintSpan find the key frame again from its line.
void KeyframeCamerasMode::SetKeyframe() {
  if (!CheckKeyframeEdit()) return;
  DAnimatedCamera* path = SelectedPath();
  const VSplineLine& line = ctx.GetTrack()->spline.GetLines()[ctx.GetSelectedSplineLine()];
  DAnimatedCameraKey key;
  key.t = line.distance;
  float pos[3];
  ctx.GetViewPosition(pos);
  key.x = pos[0];
  key.y = pos[1];
  key.z = pos[2];
  ctx.GetViewAngles(&key.pitch, &key.yaw, &key.roll);
  key.fov = ctx.GetFov();
  path->SetKeyFrame(key);
  // The stored key frame is the selected one (sorting may have moved it).
  int i = path->FindKeyFrame(key.t);
  if (i >= 0) selectedKeyframe = i;
}

void KeyframeCamerasMode::GotoKeyframe() {
  if (!cameras.GetSelected()) return;
  // -1 means nothing was chosen since the mode was entered or the selection reset.
  if (selectedKeyframe == -1) {
    ctx.Message("Error", "No keyframe spline selected");
    return;
  }
  SelectKeyframe(selectedKeyframe);
}

void KeyframeCamerasMode::NextKeyframe() {
  DAnimatedCamera* path = SelectedPath();
  if (!path) return;
  const int count = path->GetKeyFrameCount();
  if (count <= 0) return;
  // Clamped at the end instead of wrapping. With 4 key frames, index 3 stays 3, and -1 (none
  // selected) becomes 0. An index left too high by another path is also pulled back to the last
  // one.
  int i = selectedKeyframe + 1;
  if (i > count - 1) i = count - 1;
  if (i < 0) i = 0;
  SelectKeyframe(i);
}

void KeyframeCamerasMode::PreviousKeyframe() {
  DAnimatedCamera* path = SelectedPath();
  if (!path) return;
  const int count = path->GetKeyFrameCount();
  if (count <= 0) return;
  int i = selectedKeyframe - 1;
  if (i < 0) i = 0;
  if (i > count - 1) i = count - 1;
  SelectKeyframe(i);
}

void KeyframeCamerasMode::DeleteKeyframe() {
  if (!CheckKeyframeEdit()) return;
  DAnimatedCamera* path = SelectedPath();
  const int count = path->GetKeyFrameCount();
  // A path keeps at least one key frame.
  if (count == 1) {
    ctx.Message("Error", "No keyframes would be left; delete the camera instead.");
    return;
  }
  if (count < 1 || selectedKeyframe < 0 || selectedKeyframe >= count) return;
  path->RemoveKeyFrame(selectedKeyframe);
  // The selection moves to the preceding key frame. After deleting index 0 it stays 0, which is
  // now the one that used to follow.
  if (selectedKeyframe > 0) selectedKeyframe--;
}

// Moves the selected key frame one spline line back (negative direction) or forward, keeping its
// camera values and changing only its time.
void KeyframeCamerasMode::ShiftKeyframe(int direction) {
  if (!CheckKeyframeEdit()) return;
  DAnimatedCamera* path = SelectedPath();
  const DAnimatedCameraKey* key = path->GetKeyFrame(selectedKeyframe);
  if (!key) return;
  const VSplineRep& spline = ctx.GetTrack()->spline;
  const int n = spline.GetLineCount();
  const int d = LineOfTime(key->t);
  int line;
  if (direction < 0)
    line = d <= 0 ? n - 1 : d - 1;
  else
    line = (d + 1) % n;
  // Moved as a whole: a key frame already on that line is replaced, as
  // storing one there would replace it (two key frames of one time would
  // make the path undefined there).
  DAnimatedCameraKey moved = *key;
  moved.t = spline.GetLines()[line].distance;
  // The old entry is removed by index before the new one is stored, because storing can reorder
  // the key frames and make the index point elsewhere. The values were copied out beforehand, so
  // they outlive the removal.
  path->RemoveKeyFrame(selectedKeyframe);
  path->SetKeyFrame(moved);
  int i = path->FindKeyFrame(moved.t);
  if (i >= 0) selectedKeyframe = i;
  ctx.SetSelectedSplineLine(line);
}

void KeyframeCamerasMode::CloneKeyframe() {
  if (!CheckKeyframeEdit()) return;
  DAnimatedCamera* path = SelectedPath();
  const DAnimatedCameraKey* key = path->GetKeyFrame(selectedKeyframe);
  if (!key) return;
  const VSplineRep& spline = ctx.GetTrack()->spline;
  const int line = (LineOfTime(key->t) + 1) % spline.GetLineCount();
  DAnimatedCameraKey copy = *key;
  copy.t = spline.GetLines()[line].distance;
  path->SetKeyFrame(copy);
  // Must precede KeyframeFromLine, which finds the copy through the selected line.
  ctx.SetSelectedSplineLine(line);
  KeyframeFromLine();
}

// Selects the key frame stored at the selected spline line. If that line has none, the selection
// is left as it was.
void KeyframeCamerasMode::KeyframeFromLine() {
  VTrack* track = ctx.GetTrack();
  DAnimatedCamera* path = SelectedPath();
  const int line = ctx.GetSelectedSplineLine();
  if (!track || !path || line < 0 || line >= track->spline.GetLineCount()) return;
  int i = path->FindKeyFrame(track->spline.GetLines()[line].distance);
  if (i >= 0) selectedKeyframe = i;
}

// Stops at the last camera. A change of camera restarts at key frame 0, since the old index
// belonged to another path; without a change, GotoKeyframe just returns the view to the current
// key frame.
void KeyframeCamerasMode::NextCamera() {
  VTrack* track = ctx.GetTrack();
  if (!track) return;
  const int count = int(track->trackCams.size());
  const int current = cameras.GetSelectedIndex();
  if (current >= 0 && current < count - 1) {
    cameras.Select(current + 1);
    selectedKeyframe = 0;
  } else if (current < 0 && count > 0) {
    cameras.Select(0);
    selectedKeyframe = 0;
  }
  GotoKeyframe();
  cameras.MarkSelected();
}

void KeyframeCamerasMode::PreviousCamera() {
  const int current = cameras.GetSelectedIndex();
  // With nothing selected, both directions start at camera 0.
  if (current < 0) {
    NextCamera();
    return;
  }
  if (current > 0) {
    cameras.Select(current - 1);
    selectedKeyframe = 0;
  }
  GotoKeyframe();
  cameras.MarkSelected();
}

// Plays the path in a loop that returns only when the preview is over. The user's view is saved
// first and put back at the end, also when the path disappears midway.
void KeyframeCamerasMode::PreviewPath() {
  if (!cameras.GetSelected()) return;
  DAnimatedCamera* path = SelectedPath();
  if (!path) return;
  float pos[3], pitch, heading, roll;
  ctx.GetViewPosition(pos);
  ctx.GetViewAngles(&pitch, &heading, &roll);
  const float fov = ctx.GetFov();

  // The path and its marker both run from the first key frame's time.
  previewStart = path->GetStartTime();
  const float range = path->GetEndTime() - previewStart;
  // Milliseconds, for a constant speed along the track: twice the range takes twice as long.
  const float duration = range / PREVIEW_SPEED * 1000.0f;
  qdbg("min=%.2f, range=%.2f -> time=%.2f ms\n", previewStart, range, duration);
  // Paint3D draws the moving marker only while this is set.
  previewing = true;
  uint32_t start = ctx.Milliseconds();
  bool first = true;
  for (;;) {
    const float elapsed = float(ctx.Milliseconds() - start);
    // The first frame is always shown, even for a path with a single key frame, whose range and
    // duration are 0.
    if (!first && !(elapsed < duration)) break;
    // Maps elapsed time onto the path: halfway through the duration, previewTime is half the
    // range. The test avoids dividing by zero.
    previewTime = duration > 0 ? elapsed * range / duration : 0;
    // The painting below may run the event loop; the path is looked up anew.
    path = SelectedPath();
    if (!path) break;
    path->Evaluate(previewStart + previewTime, &previewFrame);
    ViewFromKey(previewFrame);
    ctx.PaintOverlays(0);
    if (first) {
      ctx.Sleep(PREVIEW_PAUSE_MS);
      // The clock restarts after the opening pause, so the pause does not eat into the motion.
      start = ctx.Milliseconds();
      first = false;
    }
  }
  ctx.Sleep(PREVIEW_PAUSE_MS);
  ctx.SetViewPosition(pos);
  ctx.SetViewAngles(pitch, heading, roll);
  ctx.SetFov(fov);
  previewing = false;
}

// Interpolates along the middle of the road to the point the preview has reached. Returns false,
// leaving out untouched, if there are no spline lines.
bool KeyframeCamerasMode::GetPreviewMarker(float* out) {
  VTrack* track = ctx.GetTrack();
  if (!track || track->spline.GetLineCount() <= 0) return false;
  const VSplineRep& spline = track->spline;
  const VSplineLine* lines = spline.GetLines();
  const int n = spline.GetLineCount();
  const float length = spline.GetLength();
  float c = previewStart + previewTime;
  // A path may run past the finish. On a track of length 100, time 105 is position 5.
  if (c > length) c -= length;
  int f = LineOfTime(c);
  if (f < 0) f = 0;
  const int next = (f + 1) % n;
  const float tCur = lines[f].distance;
  // Past the last line the road goes on to line 0 at the full length.
  const float tNext = next > f ? lines[next].distance : length;
  const float inter = tNext != tCur ? (c - tCur) / (tNext - tCur) : 0;
  qdbg("tCur=%.2f, tNext=%.2f => inter=%.2f\n", tCur, tNext, inter);
  float a[3], b[3];
  Middle(lines[f], a);
  Middle(lines[next], b);
  for (int k = 0; k < 3; k++) out[k] = a[k] + (b[k] - a[k]) * inter;
  return true;
}

// Draws one camera's key frame lines opaque, the selected one in yellow, and tints the road its
// path covers with the given colour.
void KeyframeCamerasMode::PaintSpan(int camera, float r, float g, float b) {
  VTrack* track = ctx.GetTrack();
  DAnimatedCamera* path = ctx.GetCameraPath(camera);
  if (!track || !path || path->GetKeyFrameCount() <= 0) return;
  const VSplineRep& spline = track->spline;
  const int n = spline.GetLineCount();
  if (n <= 0) return;
  const VSplineLine* lines = spline.GetLines();
  const DGL& gl = DGL::Get();
  // Saves the enables, the current colour and the blend function changed below, so that PopAttrib
  // returns them to the caller's values.
  gl.PushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_CULL_FACE);
  // The lines that carry a key frame.
  const int selectedLine = ctx.GetSelectedSplineLine();
  gl.Begin(GL_LINES);
  for (int i = 0; i < n; i++) {
    if (path->FindKeyFrame(lines[i].distance) < 0) continue;
    if (i == selectedLine)
      gl.Color4f(1, 1, 0, 1);
    else
      gl.Color4f(1, 1, 1, 1);
    gl.Vertex3f(lines[i].left[0], lines[i].left[1], lines[i].left[2]);
    gl.Vertex3f(lines[i].right[0], lines[i].right[1], lines[i].right[2]);
  }
  // Blending can't be switched on between Begin and End, so the lines and the tinted road are
  // separate batches.
  gl.End();
  // The road between the first and the last key frame, see-through.
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  int from = LineOfTime(path->GetKeyFrame(0)->t);
  int to = LineOfTime(path->GetKeyFrame(path->GetKeyFrameCount() - 1)->t);
  if (from < 0) from = 0;
  if (to < 0) to = 0;
  const VSplineTriangle* tris = spline.GetTriangles();
  const int triCount = spline.GetTriangleCount();
  gl.Color4f(r, g, b, 0.2f);
  gl.Begin(GL_TRIANGLES);
  int i = from;
  do {
    for (int t = 2 * i; t < 2 * i + 2 && t < triCount; t++)
      for (int k = 0; k < 3; k++) gl.Vertex3f(tris[t].v[k][0], tris[t].v[k][1], tris[t].v[k][2]);
    i = (i + 1) % n;
  } while (i != to);
  gl.End();
  gl.PopAttrib();
}

void KeyframeCamerasMode::Paint3D(int flags) {
  (void)flags;
  VTrack* track = ctx.GetTrack();
  if (!track) return;
  VTrackOverlay::PaintSplinePoints(*track);
  const int cam = cameras.GetSelectedIndex();
  const int count = int(track->trackCams.size());
  if (cam >= 0) {
    if (count >= 2) {
      // Neighbours wrap round: with 5 cameras, camera 0 has 4 and 1. With two cameras both are the
      // same one. The selected camera's span comes last, so with depth testing off it lies on top.
      PaintSpan((cam + count - 1) % count, 0.5f, 0, 0);
      PaintSpan((cam + 1) % count, 0.5f, 0, 0);
    }
    PaintSpan(cam, 1, 1, 0);
  }
  const int line = ctx.GetSelectedSplineLine();
  if (line >= 0 && line < track->spline.GetLineCount()) {
    float m[3];
    Middle(track->spline.GetLines()[line], m);
    VTrackOverlay::Cube(m, 1.5f);
  }
  float marker[3];
  if (previewing && GetPreviewMarker(marker)) VTrackOverlay::Cube(marker, 1);
}

void KeyframeCamerasMode::OverlayText() {
  VTrack* track = ctx.GetTrack();
  if (!track) return;
  char buf[128];
  const int cam = cameras.GetSelectedIndex();
  if (cam < 0) {
    ctx.PrintOverlayLine("Current camera: NONE");
    return;
  }
  std::snprintf(buf, sizeof(buf), "Current camera: %d (out of %d)", cam, int(track->trackCams.size()));
  ctx.PrintOverlayLine(buf);
  const int line = ctx.GetSelectedSplineLine();
  // The selected line can be -1 or lie beyond the current spline; the distance then shows as 0
  // while the index is printed as it is.
  const float baseT =
      line >= 0 && line < track->spline.GetLineCount() ? track->spline.GetLines()[line].distance : 0;
  std::snprintf(buf, sizeof(buf), "Selected spline: %d (baseT=%.2f)", line, baseT);
  ctx.PrintOverlayLine(buf);
  DAnimatedCamera* path = SelectedPath();
  std::snprintf(buf, sizeof(buf), "Selected keyframe: %d (out of %d)", selectedKeyframe,
                path ? path->GetKeyFrameCount() : 0);
  ctx.PrintOverlayLine(buf);
}
