/*
 * Answers the editing modes' requests from the global editor state and the frame's procedures, and
 * carries picks and track changes back to the modes. One context and one set of modes are kept
 * here; the context goes to the modes when they are created and to each adapter in the frame's
 * mode table. Without an open track the model and camera-path queries give null, 0 or an empty
 * entry, while the view calls need editor.camera to be set already. Until InstallEditingModes has
 * run, picks and selection resets reach no mode.
 */
#include "editormodecontext.h"

#include <kerbwright_modes/editingmodes.h>
#include <kerbwright_modes/trackaccess.h>

#include <engine/track/vtracknode.h>
#include <world/worldgeodenode.h>

#include <tessel/qapp.h>
#include <tessel/qevent.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <tessel/qstring.h>
#include <tessel/qstringdialog.h>
#include <tessel/qtextdialog.h>
#include <tessel/qwindowmanager.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "editingmodeadapter.h"
#include "editor.h"
#include "edittrack.h"

namespace {

EditorModeContext g_modeContext;
std::unique_ptr<EditingModes> g_modes;

}  // namespace

VTrack* EditorModeContext::GetTrack() {
  return editor.track;
}

DAnimatedCamera* EditorModeContext::GetCameraPath(int camera) {
  TrackAccess::Cam* cam = editor.track ? TrackAccess::GetCam(*editor.track, camera) : nullptr;
  return cam ? TrackAccess::GetPath(*cam) : nullptr;
}

int EditorModeContext::GetModelCount() {
  return editor.track ? editor.track->GetNodeCount() : 0;
}

// The flags are given by address, so the entry refers to the node's own value and is good only
// while that node lives.
EditorModel EditorModeContext::GetModel(int index) {
  EditorModel m;
  VTrackNode* n = editor.track ? editor.track->GetNode(index) : nullptr;
  if (!n) return m;
  m.flags = &n->flags;
  m.file = n->file.cstr();
  m.object = n->name.cstr();
  m.model = n->geode;
  m.sceneNode = n->geodeNode.get();
  return m;
}

void EditorModeContext::GetViewPosition(float* xyz) {
  const DVector3& p = editor.camera->transform.pos;
  xyz[0] = p.x;
  xyz[1] = p.y;
  xyz[2] = p.z;
}

void EditorModeContext::SetViewPosition(const float* xyz) {
  editor.camera->transform.pos.Set(xyz[0], xyz[1], xyz[2]);
}

void EditorModeContext::GetViewAngles(float* pitch, float* heading, float* roll) {
  const ViewTransform& v = editor.camera->transform;
  *pitch = v.pitch;
  *heading = v.heading;
  *roll = v.roll;
}

void EditorModeContext::SetViewAngles(float pitch, float heading, float roll) {
  ViewTransform& v = editor.camera->transform;
  v.pitch = pitch;
  v.heading = heading;
  v.roll = roll;
}

float EditorModeContext::GetFov() {
  return editor.camera->fov;
}

void EditorModeContext::SetFov(float degrees) {
  editor.camera->fov = degrees;
}

// The point is copied into the context's own array, so the returned pointer stays valid but the
// next call overwrites what it points to.
const float* EditorModeContext::GetPickStart() {
  pickStart[0] = editor.pickStart.x;
  pickStart[1] = editor.pickStart.y;
  pickStart[2] = editor.pickStart.z;
  return pickStart;
}

const float* EditorModeContext::GetPickEnd() {
  pickEnd[0] = editor.pickEnd.x;
  pickEnd[1] = editor.pickEnd.y;
  pickEnd[2] = editor.pickEnd.z;
  return pickEnd;
}

// The leading :: here and in the other forwarding methods picks the frame's procedure; without it
// the method would call itself without end.
void EditorModeContext::GotoPick() {
  ::GotoPick();
}

int EditorModeContext::GetSelectedSplineLine() {
  return editor.selectedSplineLine;
}

void EditorModeContext::SetSelectedSplineLine(int line) {
  editor.selectedSplineLine = line;
}

int EditorModeContext::AskIndex(const char* prompt, int count, int current) {
  return ::AskIndex(prompt, count, current);
}

bool EditorModeContext::AskString(const char* title, const char* question, const char* initial, int maxLength,
                                  qstring& result) {
  // One byte more than the text for the terminator: maxLength 32 gives a buffer of 33, and 0 or
  // less falls back to 256 characters. A cancelled prompt leaves result untouched.
  std::string buffer(size_t(maxLength > 0 ? maxLength : 256) + 1, '\0');
  if (!::AskString(title, question, initial, buffer.data(), int(buffer.size()))) return false;
  result = buffer.c_str();
  return true;
}

// The list as a numbered text and the answer as an index or an entry's
// exact text.
int EditorModeContext::AskList(const char* title, const std::vector<const char*>& entries, int current) {
  std::string question;
  // Only the list text is cut at 20 entries. With 25 entries it shows 0 to 19 and "...", but 20 to
  // 24 are still accepted below.
  const size_t shown = entries.size() < 20 ? entries.size() : 20;
  for (size_t i = 0; i < shown; i++) question += std::to_string(i) + ": " + entries[i] + "\n";
  if (shown < entries.size()) question += "...\n";
  question += "Index or name:";
  char initial[16] = "";
  if (current >= 0 && current < int(entries.size())) std::snprintf(initial, sizeof initial, "%d", current);
  for (;;) {
    char answer[257];
    if (!::AskString(title, question.c_str(), initial, answer, sizeof answer) || !answer[0]) return -1;
    // Names are tried before numbers, so an entry whose text is "3" wins over the entry at index
    // 3.
    for (size_t i = 0; i < entries.size(); i++)
      if (std::strcmp(entries[i], answer) == 0) return int(i);
    char* end = nullptr;
    // The whole answer must be a number in range: "7x" is refused, and so is "12" for 10 entries.
    // The prompt then comes again unless the error box is dismissed with a false result.
    const long n = std::strtol(answer, &end, 10);
    if (end != answer && !*end && n >= 0 && n < long(entries.size())) return int(n);
    if (!QMessageDlg("Error", "Value out of range.")) return -1;
  }
}

void EditorModeContext::Message(const char* title, const char* text) {
  QMessageDlg(title, text, 1);
}

void EditorModeContext::ErrorBox(const char* text) {
  ::ErrorBox(text);
}

void EditorModeContext::SetOperationLabels(const char* const* labels) {
  ::SetOperationLabels(labels);
}

void EditorModeContext::PrintOverlayLine(const char* text) {
  ::PrintOverlayLine(text);
}

// A whole frame, so that a preview shows each of its steps; the current
// mode paints with the flags asked for.
void EditorModeContext::PaintOverlays(int flags) {
  // EditingModeAdapter::Paint3D ORs this into the frame's flags, so it is set before PaintFrame
  // and cleared after it; otherwise later frames would go on painting with it.
  pendingPaintFlags = flags;
  PaintFrame();
  pendingPaintFlags = 0;
}

void EditorModeContext::QueueKey(int key) {
  // Without an application, shell window or window manager the key is dropped silently.
  if (!app || !app->GetShell() || !app->GetWindowManager()) return;
  QEvent e{};
  e.type = QEvent::KEYPRESS;
  e.n = key;
  e.win = app->GetShell();
  app->GetWindowManager()->PostEvent(&e);
}

void EditorModeContext::SetModified() {
  ::SetModified();
}

bool EditorModeContext::OpenTextViewer(const char* file) {
  return QNotePad(file);
}

const QInfo* EditorModeContext::GetSettings() {
  return editor.settings;
}

// The count wraps after 2^32 ms, about 49.7 days. An unsigned difference stays right across the
// wrap: 5 - 4294967290 gives 11.
uint32_t EditorModeContext::Milliseconds() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void EditorModeContext::Sleep(int ms) {
  QSleep(ms);
}

void InstallEditingModes() {
  // A second call keeps the existing modes with their state and only puts fresh adapters in the
  // table. Slots for which Get gives null are left as they are.
  if (!g_modes) g_modes = std::make_unique<EditingModes>(g_modeContext);
  for (int i = 0; i < EditorState::MODES; i++)
    if (EditingMode* m = g_modes->Get(i))
      SetEditorMode(i, std::make_unique<EditingModeAdapter>(*m, g_modeContext));
}

EditingModes* GetEditingModes() {
  return g_modes.get();
}

void ResetModeSelections() {
  if (g_modes) g_modes->ResetSelections();
}

bool GetSelectedModelBox(DBox* box) {
  if (!g_modes || !editor.track || editor.mode != EditingModes::MODE_MODEL_PROPERTIES) return false;
  const VTrackNode* n = editor.track->GetNode(g_modes->models.GetSelectedIndex());
  // The box is written only when the result is true.
  if (!n || !n->geodeNode) return false;
  *box = n->geodeNode->GetBoundingBox();
  return true;
}

void OnEditorPick(int node, bool snapped, const DVector3& hit) {
  // A miss keeps the earlier line and model selection.
  if (node < 0 || !editor.track) return;
  if (snapped) {
    // Cleared first, so a snapped corner that no spline line touches ends with no selection; an
    // unsnapped pick keeps the old one.
    editor.selectedSplineLine = -1;
    const VSplineRep& spline = editor.track->spline;
    const VSplineLine* lines = spline.GetLines();
    for (int i = 0; lines && i < spline.GetLineCount(); i++) {
      const float* a = lines[i].left;
      const float* b = lines[i].right;
      if ((a[0] == hit.x && a[1] == hit.y && a[2] == hit.z) ||
          (b[0] == hit.x && b[1] == hit.y && b[2] == hit.z)) {
        editor.selectedSplineLine = i;
        break;
      }
    }
  }
  if (!g_modes) return;
  // The key-frame mode reacts to snapped picks only; the model mode takes either kind.
  if (editor.mode == EditingModes::MODE_KEYFRAME_CAMERAS && snapped)
    g_modes->keyframes.KeyframeFromLine();
  else if (editor.mode == EditingModes::MODE_MODEL_PROPERTIES)
    g_modes->models.SelectModel(node);
}
