/*
 * Builds a road as a list of cross-section lines, each with a left point, a right point and a
 * grip. The pick line held by the context serves as a cursor: adding appends it as the last line,
 * and the search moves it on to the next model vertices ahead. Edits go to the track's own spline
 * and then through Changed, which settles whether they can be saved. A second spline, the preview,
 * grows out of the track's last line from the panel's numbers and is appended to the track on
 * request, with optional objects along its edges.
 */
#include <kerbwright_modes/modecontext.h>
#include <kerbwright_modes/roadsplinesmode.h>

#include <engine/track/vtimeline.h>
#include <engine/track/vtrack.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgl.h>
#include <marl/dquaternion.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// The null entry ends the list; SetOperationLabels gets no count.
const char* const kSplineLabels[] = {"(G)oto line start",
                                     "(A)dd longitudinal spline",
                                     "(R)emove last spline",
                                     "Find (N)ext cross-section",
                                     "Roll splines forward",
                                     "Roll splines backward",
                                     nullptr};
// OverlayText indexes this with shownAxis clamped to 0..3, so the names must stay in the order of
// the AXIS_ values.
const char* const kAxisNames[] = {"X", "Y", "Z", "(none)"};
constexpr double kSplinePi = 3.14159265358979323846;

DVector3 V3(const float* p) {
  return DVector3(p[0], p[1], p[2]);
}

void Put3(float* out, const DVector3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// Exact comparison without a tolerance. It suits points that were copied from a vertex; a point
// that is off by the last digit counts as another one.
bool Same3(const DVector3& a, const float* b) {
  return a.x == b[0] && a.y == b[1] && a.z == b[2];
}

// A new line of the road: the two points, everything else as for a line
// the user adds (grip 1).
VSplineLine NewLine(const DVector3& a, const DVector3& b) {
  VSplineLine l;
  Put3(l.left, a);
  Put3(l.right, b);
  l.flags = 0;
  l.elevation = 0;
  l.distance = 0;
  l.length = 0;
  l.longGrip = 1.0f;
  return l;
}

// v about the vertical axis through the origin by angle (radians); a
// positive angle turns (0, 0, 1) toward (1, 0, 0), so that the road ahead of
// a line (up x (right - left)) turns to the left.
DVector3 TurnY(const DVector3& v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return DVector3(float(v.x * c + v.z * s), v.y, float(-v.x * s + v.z * c));
}

// The triangles are rebuilt after the last line is gone, so that none are left for Paint3D, which
// decides by the triangle count whether to draw the preview.
void ClearSpline(VSplineRep& s) {
  while (s.GetLineCount() > 0) s.RemoveLastLine();
  s.BuildTriangles();
}

}  // namespace

RoadSplinesMode::RoadSplinesMode(ModeContext& context, SplineModeHost& host_)
    : EditingMode(context), host(host_) {}

RoadSplinesMode::~RoadSplinesMode() = default;

// Points into the current track and is null without one. It is fetched anew by each method rather
// than stored, so a change of track needs no update here.
VSplineRep* RoadSplinesMode::Spline() {
  VTrack* t = ctx.GetTrack();
  return t ? &t->spline : nullptr;
}

// To be called after an edit of the track's spline. The modified mark is set even when the spline
// itself will not be saved.
void RoadSplinesMode::Changed() {
  VTrack* t = ctx.GetTrack();
  if (!t) return;
  // A track without spline.ini gets one on save. One whose file was left
  // unread (dbg_car.no_splines) keeps its file: the edit stays in memory.
  if (!t->splineLoaded) {
    // Without a file the first edit sets splineLoaded, and later edits skip this block. With an
    // unread file the flag stays false, and unsavedWarned limits the warning to one until
    // ResetSelection clears it.
    if (!t->HasTrackFile("spline.ini"))
      t->splineLoaded = true;
    else if (!unsavedWarned)
      qwarn("RoadSplinesMode: spline.ini was not loaded; road spline edits will not be saved");
    unsavedWarned = true;
  }
  ctx.SetModified();
}

void RoadSplinesMode::SetPick(const DVector3& a, const DVector3& b) {
  float pa[3], pb[3];
  Put3(pa, a);
  Put3(pb, b);
  host.SetPickLine(pa, pb);
}

// Resets what the overlay shows, but keeps the selection and the preview. The host is told the
// panel's snap setting again, so that the two agree on entry.
void RoadSplinesMode::Enter() {
  ctx.SetOperationLabels(kSplineLabels);
  shownZoom = 5;
  shownBase = 0;
  shownAxis = AXIS_NONE;
  host.SetSnapToVertex(panel.snapToVertex);
}

// Selected lines are kept as plain indices and the preview starts from a particular last line, so
// neither means anything for another list of lines. A running search is stopped as well.
void RoadSplinesMode::ResetSelection() {
  selection.clear();
  unsavedWarned = false;
  semiAuto = false;
  ClearSpline(preview);
}

// Starts from a default Decoration, so that nothing of earlier settings survives when the settings
// are null.
void RoadSplinesMode::ReadDecoration(const QInfo* settings) {
  decoration = Decoration();
  if (!settings) return;
  decoration.enable = settings->GetBool("freespline.decorate.enable", false);
  const float zero[3] = {0, 0, 0};
  settings->GetFloats("freespline.decorate.pos_offset", 3, decoration.posOffset, zero);
  settings->GetFloats("freespline.decorate.rot_offset", 3, decoration.rotOffset, zero);
  qstring model;
  settings->GetString("freespline.decorate.model", model, "");
  decoration.model = model.cstr();
}

void RoadSplinesMode::OperationClick(int i) {
  const int mods = host.GetModifiers();
  // Ctrl wins over Shift when both are held: 50 places, else 10, else 1. The count matters to the
  // two roll operations and to none of the others.
  const int times = (mods & MOD_CTRL) ? 50 : ((mods & MOD_SHIFT) ? 10 : 1);
  switch (i) {
    case OP_GOTO_PICK:
      ctx.GotoPick();
      break;
    case OP_ADD:
      AddCrossSection();
      break;
    case OP_REMOVE_LAST:
      RemoveLastCrossSection();
      break;
    case OP_FIND_NEXT:
      FindNextCrossSection(false);
      break;
    case OP_ROLL_FORWARD:
      RollLines(times);
      break;
    case OP_ROLL_BACKWARD:
      RollLines(-times);
      break;
    default:
      break;
  }
}

// Modifier bits are part of the key value, so plain A, Shift+A and Alt+A are separate cases. The
// result is false for every key, handled or not.
bool RoadSplinesMode::KeyPress(int key) {
  // A key other than A and Shift ends the semi-automatic search.
  if (semiAuto && key != KEY_A && key != (MOD_SHIFT | KEY_A) && (key & 0xFFFF) != KEY_SHIFT) semiAuto = false;
  VSplineRep* s = Spline();
  const int count = s ? s->GetLineCount() : 0;
  switch (key) {
    case KEY_A:
      // The order matters: the present pick line is stored first and then moved ahead, so pressing
      // A again and again walks along the road one line at a time.
      AddCrossSection();
      FindNextCrossSection(false);
      break;
    case KEY_N:
      FindNextCrossSection(false);
      break;
    case KEY_R:
      RemoveLastCrossSection();
      break;
    case MOD_SHIFT | KEY_A:
      StartSemiAuto();
      break;
    case MOD_ALT | KEY_A:
      FullAutoSearch();
      break;
    case KEY_OPEN_BRACKET:
      if (selection.empty()) {
        selection.push_back(0);
      } else {
        // Every selected index steps back by itself and wraps: with 5 lines, 0 becomes 4. The max
        // keeps the result at 0 when there are no lines.
        for (int& i : selection) i = (i - 1 < 0) ? std::max(count - 1, 0) : i - 1;
      }
      break;
    case KEY_CLOSE_BRACKET:
      if (selection.empty()) {
        selection.push_back(0);
      } else {
        // Wraps the other way: with 5 lines, 4 becomes 0, and so does an index that is already
        // past the end.
        for (int& i : selection) i = (i + 1 >= count) ? 0 : i + 1;
      }
      break;
    case MOD_SHIFT | KEY_OPEN_BRACKET:
      // Shrinks the selection from its end, but leaves the last remaining line selected.
      if (selection.size() >= 2) selection.pop_back();
      break;
    case MOD_SHIFT | KEY_CLOSE_BRACKET: {
      // Only lines that exist: an index past the last line would be
      // selected for nothing.
      const int next = selection.empty() ? 0 : selection.back() + 1;
      if (next >= 0 && next < count) selection.push_back(next);
      break;
    }
    case MOD_SHIFT | KEY_COMMA:
      RollLines(-1);
      break;
    case MOD_SHIFT | KEY_PERIOD:
      RollLines(1);
      break;
    case MOD_CTRL | KEY_COMMA:
      RollLines(-10);
      break;
    case MOD_CTRL | KEY_PERIOD:
      RollLines(10);
      break;
    case KEY_C:
      shownAxis = AXIS_NONE;
      break;
    case KEY_X:
      shownAxis = AXIS_X;
      break;
    case KEY_Y:
      shownAxis = AXIS_Y;
      break;
    case KEY_Z:
      shownAxis = AXIS_Z;
      break;
    case KEY_MINUS:
      shownZoom *= 0.5f;
      break;
    case MOD_SHIFT | KEY_EQUALS:
      shownZoom *= 2;
      break;
    default:
      break;
  }
  return false;
}

// Appends the pick line, its start as the left point and its end as the right one. Nothing here
// checks for a repeated line; the automatic searches rely on the result of FindNextStep for that.
void RoadSplinesMode::AddCrossSection() {
  VSplineRep* s = Spline();
  if (!s) return;
  if (s->GetLineCount() == 0) s->Reserve(RESERVE_LINES);
  s->AddLine(NewLine(V3(ctx.GetPickStart()), V3(ctx.GetPickEnd())));
  s->BuildTriangles();
  Changed();
}

void RoadSplinesMode::RemoveLastCrossSection() {
  VSplineRep* s = Spline();
  if (!s || s->GetLineCount() == 0) return;
  s->RemoveLastLine();
  s->BuildTriangles();
  Changed();
}

void RoadSplinesMode::RollLines(int k) {
  VSplineRep* s = Spline();
  if (!s || s->GetLineCount() <= 1 || k == 0) return;
  s->RotateLines(k);
  Changed();
}

// Finds the model vertex closest to from that lies ahead of the line from-to, and leaves *result
// untouched if there is none. Ahead is up x (to - from): for a line along +x that is -z. Every
// vertex of every model is looked at, so the cost grows with the whole track.
void RoadSplinesMode::NearestVertexAhead(const DVector3& from, const DVector3& to, DVector3* result) {
  DVector3 ahead;
  ahead.Cross(DVector3(0, 1, 0), to - from);
  const DVector3 back = from - to;
  const float backLength = back.Length();
  // A line without length has no direction to search in. Written as a negation so that a NaN
  // length returns as well.
  if (!(backLength > 0)) return;
  float best = 1e10f;
  const int models = ctx.GetModelCount();
  for (int mi = 0; mi < models; mi++) {
    const DGeode* m = ctx.GetModel(mi).model;
    for (int gi = 0; m && gi < m->geobs; gi++) {
      const DGeob* g = m->geob[gi];
      if (!g || !g->vertex) continue;
      for (int k = 0; k < g->vertices; k++) {
        const float* p = g->vertex + 3 * k;
        const DVector3 v(p[0] - from.x, p[1] - from.y, p[2] - from.z);
        const float d2 = v.SquaredLength();
        // best holds a squared distance, which saves a root for most vertices. The lower bound
        // skips from itself and vertices that practically coincide with it.
        if (d2 >= best || d2 <= 0.00001f) continue;
        if (v.Dot(ahead) < 0.00001f) continue;
        // The cosine against the line keeps vertices between 60 and 120 degrees from it. One 4
        // ahead and 2 sideways gives 2 / 4.47 = 0.45 and stays; one 4 ahead and 3 sideways gives
        // 0.6 and is dropped.
        const float cosine = v.Dot(back) / (std::sqrt(d2) * backLength);
        if (cosine < -0.5f || cosine > 0.5f) continue;
        best = d2;
        *result = V3(p);
      }
    }
  }
}

// Moves the pick line on by one cross-section and then says whether a search may continue. The
// pick has moved whatever the result, so the caller decides whether to add it. Without limited the
// answer is STEP_ON in every case.
RoadSplinesMode::Step RoadSplinesMode::FindNextStep(bool limited) {
  const DVector3 p0 = V3(ctx.GetPickStart()), p1 = V3(ctx.GetPickEnd());
  // Preset to the old points, so a side with no vertex ahead stays where it is. The test for
  // STEP_STUCK below depends on this.
  DVector3 a = p0, b = p1;
  NearestVertexAhead(p0, p1, &a);
  // The line is extended beyond the right point instead of being reversed, so that both searches
  // use the same direction and therefore the same side as ahead.
  NearestVertexAhead(p1, p1 + (p1 - p0), &b);
  SetPick(a, b);
  if (!limited) return STEP_ON;
  VSplineRep* s = Spline();
  if (!s || s->GetLineCount() < 1) return STEP_ON;
  const VSplineLine& first = s->GetLines()[0];
  // Either end of the first line counts as having come round to the start, and the new left point
  // alone decides it.
  if (Same3(a, first.left) || Same3(a, first.right)) return STEP_CLOSED;
  const VSplineLine& last = s->GetLines()[s->GetLineCount() - 1];
  // Compared as squares and measured on the left side, from the last stored line to the new pick.
  // The callers that search on add the old pick before they step, so this is the length of one
  // step.
  if ((a - V3(last.left)).SquaredLength() > MAX_STEP_SQUARED) return STEP_JUMP;
  // No vertex ahead on either side: the search would add the same line for
  // ever.
  if (Same3(a, last.left) && Same3(b, last.right)) return STEP_STUCK;
  if (s->GetLineCount() >= MAX_SEARCH_LINES) return STEP_STUCK;
  return STEP_ON;
}

bool RoadSplinesMode::FindNextCrossSection(bool limited) {
  return FindNextStep(limited) == STEP_ON;
}

// The pick has to be moved on before the search runs, because SearchStep begins by adding the pick
// line; otherwise the first line would be stored twice.
void RoadSplinesMode::StartSemiAuto() {
  AddCrossSection();
  FindNextCrossSection(true);
  semiAuto = true;
}

// Does one step per call, so that keys can be handled between steps; KeyPress ends the search by
// clearing semiAuto. Does nothing while no search is running.
void RoadSplinesMode::SearchStep() {
  if (!semiAuto) return;
  if (!Spline()) {
    semiAuto = false;
    return;
  }
  AddCrossSection();
  const Step step = FindNextStep(true);
  if (step == STEP_ON) return;
  semiAuto = false;
  // A pick that closed the loop or jumped too far is still stored as the final line. After
  // STEP_STUCK it is left out, since it would repeat the last line or go beyond MAX_SEARCH_LINES.
  if (step != STEP_STUCK) AddCrossSection();
  ctx.Message("Semi-Auto - Spline", "Semi-Auto splinesearch ended");
}

void RoadSplinesMode::FullAutoSearch() {
  AddCrossSection();
  VSplineRep* s = Spline();
  if (!s || s->GetLineCount() == 0) return;
  // The road's model: the first geob, in node order, with a triangle
  // corner at the first line's left point (the first corner of the first
  // road triangle). Its index count sizes the progress.
  const DVector3 corner = V3(s->GetLines()[0].left);
  // Negative means not found; both outer loops test it, so they stop at the first matching geob.
  int indices = -1;
  const int models = ctx.GetModelCount();
  for (int mi = 0; mi < models && indices < 0; mi++) {
    const DGeode* m = ctx.GetModel(mi).model;
    for (int gi = 0; m && gi < m->geobs && indices < 0; gi++) {
      const DGeob* g = m->geob[gi];
      if (!g || !g->vertex || !g->index) continue;
      for (int k = 0; k < g->indices; k++) {
        const int v = g->index[k];
        if (v < g->vertices && Same3(corner, g->vertex + 3 * v)) {
          indices = g->indices;
          break;
        }
      }
    }
  }
  if (indices < 0) {
    ctx.Message("Full-Auto - Spline", "The first line does not start on a corner of a model");
    return;
  }
  // At least 1, because it is the divisor of the remainder below; a small model would otherwise
  // give 0.
  const int every = std::max(1, indices / PROGRESS_STEPS);
  const int total = indices / 6;
  host.BeginProgress("Splines", "Calculating Splines");
  Step step;
  // Each turn classifies the new pick before storing it, so only a pick that got STEP_ON is added
  // inside the loop.
  while ((step = FindNextStep(true)) == STEP_ON) {
    const int t = s->GetTriangleCount();
    if (t % every == 0) {
      char text[64];
      std::snprintf(text, sizeof(text), "%d / %d", t, total);
      if (!host.Progress(t, total, text)) {
        ctx.Message("Full-Auto - Spline", "Full-Auto splinesearch ended");
        break;
      }
    }
    AddCrossSection();
  }
  // If the user stopped the search, step is still STEP_ON, so the pick found last is added here
  // too.
  if (step != STEP_STUCK) AddCrossSection();
  host.EndProgress();
}

bool RoadSplinesMode::LineSelectionActive() {
  return panel.showGrip;
}

// Adds to the selection in line order and keeps what was selected before. The order counts, since
// ApplyGrip blends along it.
void RoadSplinesMode::SelectCrossedLines(const float* a, const float* b) {
  VSplineRep* s = Spline();
  if (!s) return;
  const VTimeLine segment(a, b);
  const VSplineLine* lines = s->GetLines();
  for (int i = 0; lines && i < s->GetLineCount(); i++) {
    // An index listed twice would take two places in the grip blend.
    if (std::find(selection.begin(), selection.end(), i) != selection.end()) continue;
    if (segment.IsCrossed(V3(lines[i].left), V3(lines[i].right))) selection.push_back(i);
  }
}

std::string RoadSplinesMode::SelectionText() {
  const int n = int(selection.size());
  char buf[64];
  if (n == 0) return "No splines selected";
  if (n >= 12) {
    std::snprintf(buf, sizeof(buf), "Splinecount selected: %d", n);
    return buf;
  }
  std::string list;
  for (int i : selection) list += std::to_string(i) + " ";
  std::snprintf(buf, sizeof(buf), "Splines selected: %d (#", n);
  return buf + list + ")";
}

// Falls back to SelectionText for an empty or long selection. Indices without a line are skipped,
// as the selection is not trimmed when lines are removed.
std::string RoadSplinesMode::GripText() {
  const int n = int(selection.size());
  if (n == 0 || n >= 12) return SelectionText();
  VSplineRep* s = Spline();
  const int count = s ? s->GetLineCount() : 0;
  std::string text;
  for (int i : selection) {
    if (i < 0 || i >= count) continue;
    char line[64];
    std::snprintf(line, sizeof(line), "Spline %d : %.3f\n", i, double(s->GetLines()[i].longGrip));
    text += line;
  }
  return text;
}

void RoadSplinesMode::ApplyGrip() {
  VSplineRep* s = Spline();
  if (!s) return;
  const int n = int(selection.size());
  bool any = false;
  for (int k = 0; k < n; k++) {
    const int i = selection[size_t(k)];
    if (i < 0 || i >= s->GetLineCount()) continue;
    // One line alone takes "Grip from" (the blend has no second end).
    const float f = n > 1 ? float(k) / float(n - 1) : 0.0f;
    s->GetLines()[i].longGrip = (1 - f) * panel.gripFrom + f * panel.gripTo;
    any = true;
  }
  if (any) Changed();
}

bool RoadSplinesMode::CloseLoop() {
  VSplineRep* s = Spline();
  if (!s || s->GetLineCount() <= 5) return false;
  // Copied by value, so that it does not depend on the list's storage while AddLine extends that
  // list.
  const VSplineLine first = s->GetLines()[0];
  s->AddLine(first);
  s->BuildTriangles();
  Changed();
  return true;
}

void RoadSplinesMode::SnapClicked() {
  host.SetSnapToVertex(panel.snapToVertex);
}

void RoadSplinesMode::BuildPreview() {
  ClearSpline(preview);
  VSplineRep* s = Spline();
  if (!s || s->GetLineCount() < 1) return;
  const VSplineLine last = s->GetLines()[s->GetLineCount() - 1];
  preview.AddLine(last);
  const int c = int(std::lround(panel.iterations));
  const float r = panel.radius, w = panel.width, len = panel.length;
  const DVector3 first = V3(last.left), second = V3(last.right);
  DVector3 u = second - first;
  u.Normalize(r);
  if (r == 0) u.SetToZero();
  const DVector3 m = (first + second) * 0.5f;
  // The turning centre lies on the line through both points, at distance r from the middle and on
  // the left side for a positive radius. With radius 0 the straight branch below is used instead.
  const DVector3 centre = m - u;
  for (int i = 1; c > 0 && i <= c; i++) {
    const VSplineLine& p = preview.GetLines()[preview.GetLineCount() - 1];
    const DVector3 a = V3(p.left), b = V3(p.right);
    DVector3 v = b - a;
    DVector3 na, nb;
    if (r != 0) {
      DVector3 e = v;
      e.Normalize((w - v.Length()) / 2);
      // The length is measured along the arc at the radius: 100 long at radius 50 in 10 steps
      // turns 0.2 radians per step.
      const double angle = double(len) / double(r) / double(c);
      na = TurnY(a - e - centre, angle) + centre;
      nb = TurnY(b + e - centre, angle) + centre;
    } else {
      // Straight ahead, level with the last line's middle: the line's
      // horizontal direction turned a quarter to the road ahead.
      DVector3 flat(v.x, 0, v.z);
      DVector3 step;
      step.Cross(DVector3(0, 1, 0), flat);
      // Measured from the fixed middle m and not from the previous line: a length of 100 in 4
      // steps gives 25, 50, 75 and 100.
      step.Normalize(len * float(i) / float(c));
      flat.Normalize(w / 2);
      const DVector3 mid = m + step;
      na = mid - flat;
      nb = mid + flat;
    }
    preview.AddLine(NewLine(na, nb));
  }
  preview.BuildTriangles();
}

// Places the decoration model once at each end of the line, turned with the road. The count goes
// up only for objects the host accepted.
void RoadSplinesMode::Decorate(const VSplineLine& line, QInfo& tree, int* count) {
  const double dx = double(line.right[0]) - line.left[0], dz = double(line.right[2]) - line.left[2];
  const double heading = 2 * kSplinePi - std::atan2(dx, dz);
  // Turns the model's +z toward the road ahead. For a line along +x, atan2 gives pi/2, the heading
  // is 3 pi/2 and the turn is -pi, which takes +z to -z, the direction ahead of that line.
  const double turn = kSplinePi / 2 - heading;
  DQuaternion qm, qo, q;
  qm.FromAxisAngle(DVector3(0, 1, 0), float(turn));
  qo.FromEuler(decoration.rotOffset[0], decoration.rotOffset[1], decoration.rotOffset[2]);
  q.Product(qm, qo);
  std::string base = std::filesystem::path(decoration.model).stem().string();
  const std::string key = "objects." + base;
  DVector3 offset = V3(decoration.posOffset);
  const float* points[2] = {line.left, line.right};
  for (const float* point : points) {
    const DVector3 at = V3(point) + TurnY(offset, turn);
    // Both points write the same keys, named after the model file without its extension, so each
    // object must be handed to the host before the next one overwrites them.
    tree.SetString((key + ".file").c_str(), decoration.model.c_str());
    tree.SetFloat((key + ".offset_dyn.x").c_str(), at.x);
    tree.SetFloat((key + ".offset_dyn.y").c_str(), at.y);
    tree.SetFloat((key + ".offset_dyn.z").c_str(), at.z);
    tree.SetFloat((key + ".rot_dyn.x").c_str(), q.x);
    tree.SetFloat((key + ".rot_dyn.y").c_str(), q.y);
    tree.SetFloat((key + ".rot_dyn.z").c_str(), q.z);
    tree.SetFloat((key + ".rot_dyn.w").c_str(), q.w);
    tree.SetInt((key + ".trans_movable_to_zero").c_str(), 0);
    tree.SetInt((key + ".type").c_str(), 0);
    if (host.AddMovableToTrack(tree, key.c_str())) ++*count;
    // The second point mirrors the first.
    offset.x = -offset.x;
  }
}

// Appends the previewed lines to the track, decorates them if asked, and then builds a new preview
// that carries on from the new end. Applying repeatedly therefore extends the road piece by piece.
void RoadSplinesMode::ApplyFreeSpline() {
  VTrack* t = ctx.GetTrack();
  if (!t || preview.GetLineCount() <= 1) return;
  VSplineRep& s = t->spline;
  const VSplineLine* lines = preview.GetLines();
  for (int i = 1; i < preview.GetLineCount(); i++) s.AddLine(lines[i]);
  if (decoration.enable && !decoration.model.empty()) {
    const std::string file = std::string(t->GetDir().cstr()) + "/" + decoration.model;
    std::error_code ec;
    // The error_code form does not throw: a missing or unreadable model just means no objects,
    // while the lines are still added.
    if (std::filesystem::is_regular_file(file, ec)) {
      std::filesystem::create_directories("t", ec);
      QInfo tree("t/t.ini", QInfo::QUIET);
      int made = 0;
      for (int i = 1; i < preview.GetLineCount(); i++) Decorate(lines[i], tree, &made);
      tree.Write();
    }
  }
  s.BuildTriangles();
  Changed();
  // Has to come last, since it clears the preview that lines points into.
  BuildPreview();
}

void RoadSplinesMode::Paint3D(int flags) {
  (void)flags;
  VTrack* t = ctx.GetTrack();
  if (!t) return;
  t->PaintSplines(selection.empty() ? nullptr : selection.data(), int(selection.size()), panel.showGrip);
  if (panel.hidePreview || preview.GetTriangleCount() == 0) return;
  const DGL& gl = DGL::Get();
  // Saves the state groups changed below, so that PopAttrib gives later drawing its blending, line
  // width, colour and lighting back.
  gl.PushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_POLYGON_BIT);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.Disable(GL_CULL_FACE);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Enable(GL_POLYGON_OFFSET_LINE);
  gl.PolygonOffset(10, 10);
  gl.LineWidth(2.5f);
  gl.Begin(GL_LINES);
  const VSplineTriangle* tris = preview.GetTriangles();
  for (int i = 0; i < preview.GetTriangleCount(); i++) {
    const float(*v)[3] = tris[i].v;
    // Raised by 0.01 so that the edges do not flicker against a road surface at the same height.
    auto edge = [&](int from, int to) {
      gl.Vertex3f(v[from][0], v[from][1] + 0.01f, v[from][2]);
      gl.Vertex3f(v[to][0], v[to][1] + 0.01f, v[to][2]);
    };
    gl.Color4f(1, 1, 0, 0.7f);
    edge(0, 1);
    edge(1, 2);
    if (i % 2 == 0) gl.Color4f(0, 0.99f, 0.99f, 0.99f);
    edge(2, 0);
  }
  gl.End();
  gl.PopAttrib();
}

void RoadSplinesMode::OverlayText() {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "Axis shown: %s", kAxisNames[std::clamp(shownAxis, 0, 3)]);
  ctx.PrintOverlayLine(buf);
  std::snprintf(buf, sizeof(buf), "Zoom: %.2f", double(shownZoom));
  ctx.PrintOverlayLine(buf);
  std::snprintf(buf, sizeof(buf), "Base: %d", shownBase);
  ctx.PrintOverlayLine(buf);
  VSplineRep* s = Spline();
  std::snprintf(buf, sizeof(buf), "Spline count: %d", s ? s->GetLineCount() : 0);
  ctx.PrintOverlayLine(buf);
  ctx.PrintOverlayLine(SelectionText().c_str());
}
