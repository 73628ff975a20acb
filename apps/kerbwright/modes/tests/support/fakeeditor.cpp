/*
 * Test double for the editor that the modes work on: it holds the track, models, pick line and
 * view as plain state and records messages, prompts, labels and paints for tests to check.
 * Questions are answered from the front of a queue filled beforehand, and an empty queue counts as
 * a cancel. Time is simulated, moving on when it is read or slept on.
 */
#include "support/fakeeditor.h"

#include <kerbwright_modes/trackaccess.h>

#include <engine/track/vtrackvrml.h>
#include <tessel/qstring.h>
#include <world/worldgeodenode.h>

#include <cstdio>
#include <cstdlib>

FakeEditor::FakeEditor() : track(std::make_unique<VTrack>()) {}
FakeEditor::~FakeEditor() = default;

// The camera's own path wins; otherwise one is created on first request and kept under the
// camera's index, so later calls get the same object with its edits. Null without a track or
// camera.
DAnimatedCamera* FakeEditor::GetCameraPath(int camera) {
  TrackAccess::Cam* cam = track ? TrackAccess::GetCam(*track, camera) : nullptr;
  if (!cam) return nullptr;
  if (DAnimatedCamera* own = TrackAccess::GetPath(*cam)) return own;
  std::unique_ptr<DAnimatedCamera>& p = paths[camera];
  if (!p) p = std::make_unique<DAnimatedCamera>(10);
  return p.get();
}

// A VTrackVRML track hides the models list entirely. GetModel makes the same test, so count and
// indices agree.
int FakeEditor::GetModelCount() {
  if (auto* vrml = dynamic_cast<VTrackVRML*>(track.get())) return vrml->GetNodeCount();
  return int(models.size());
}

// The result points into the node or list entry, so writing through flags changes the original. An
// index out of range gives a default EditorModel.
EditorModel FakeEditor::GetModel(int index) {
  EditorModel m;
  if (auto* vrml = dynamic_cast<VTrackVRML*>(track.get())) {
    VTrackNode* n = vrml->GetNode(index);
    if (!n) return m;
    m.flags = &n->flags;
    m.file = n->file.cstr();
    m.object = n->name.cstr();
    m.model = n->geode;
    m.sceneNode = n->geodeNode.get();
    return m;
  }
  if (index < 0 || index >= int(models.size())) return m;
  FakeModel& f = models[index];
  m.flags = &f.flags;
  m.file = f.file.c_str();
  m.object = f.object.c_str();
  m.model = f.model;
  m.sceneNode = f.sceneNode;
  return m;
}

void FakeEditor::GetViewPosition(float* xyz) {
  for (int i = 0; i < 3; i++) xyz[i] = view[i];
}

void FakeEditor::SetViewPosition(const float* xyz) {
  for (int i = 0; i < 3; i++) view[i] = xyz[i];
}

void FakeEditor::GetViewAngles(float* pitch, float* heading, float* roll) {
  *pitch = angles[0];
  *heading = angles[1];
  *roll = angles[2];
}

void FakeEditor::SetViewAngles(float pitch, float heading, float roll) {
  angles[0] = pitch;
  angles[1] = heading;
  angles[2] = roll;
}

// The frame's index prompt: an empty answer appends, a number in range is
// taken, any other number is refused and asked again.
int FakeEditor::AskIndex(const char* prompt, int count, int current) {
  char question[256], initial[32] = "";
  if (count == 0)
    std::snprintf(question, sizeof(question), "%s (none existing yet)", prompt);
  else
    std::snprintf(question, sizeof(question), "%s (0..%d) (empty=new)", prompt, count - 1);
  if (current != -1) std::snprintf(initial, sizeof(initial), "%d", current);
  // Each pass uses up one queued answer, so refused numbers cannot loop forever: an empty queue
  // returns -1.
  for (;;) {
    qstring answer;
    if (!AskString("Enter an index", question, initial, 128, answer)) return -1;
    // With count 3, an empty answer returns 3, the index to append at, while typing "3" is
    // refused.
    if (answer.IsEmpty()) return count;
    int i = std::atoi(answer.cstr());
    if (i >= 0 && i < count) return i;
    Message("Error", "Value out of range.");
  }
}

bool FakeEditor::AskString(const char* title, const char* question, const char* initial, int maxLength,
                           qstring& result) {
  // Recorded before the queue is checked, so unanswered prompts show up too.
  prompts.push_back({title, question, initial ? initial : "", maxLength});
  if (answers.empty()) {
    unanswered++;
    return false;
  }
  struct Answer a = answers.front();
  answers.pop_front();
  // A cancelled answer is still consumed, and result stays untouched.
  if (!a.ok) return false;
  result = a.text.c_str();
  return true;
}

int FakeEditor::AskList(const char* title, const std::vector<const char*>& entries, int current) {
  char initial[32];
  std::snprintf(initial, sizeof(initial), "%d", current);
  prompts.push_back({title, std::to_string(entries.size()) + " entries", initial, 0});
  if (answers.empty()) {
    unanswered++;
    return -1;
  }
  struct Answer a = answers.front();
  answers.pop_front();
  // The queued text is the entry's index, not its label, and is not checked against the list's
  // size.
  return a.ok ? std::atoi(a.text.c_str()) : -1;
}

void FakeEditor::Message(const char* title, const char* text) {
  messages.emplace_back(title, text);
}

void FakeEditor::SetOperationLabels(const char* const* list) {
  labels.clear();
  for (int i = 0; list && list[i] && i < 12; i++) labels.push_back(list[i]);
}

void FakeEditor::PaintOverlays(int flags) {
  paints.push_back(flags);
  // Paired by index with paints: where the view stood at each paint.
  paintViewX.push_back(view[0]);
}

uint32_t FakeEditor::Milliseconds() {
  // Returns the time before the step: with now 100 and tick 20, successive reads give 100, then
  // 120.
  uint32_t t = now;
  now += tick;
  return t;
}

void FakeEditor::Sleep(int ms) {
  sleeps.push_back(ms);
  now += uint32_t(ms);
}

void FakeEditor::SetPick(float x0, float y0, float z0, float x1, float y1, float z1) {
  pickStart[0] = x0;
  pickStart[1] = y0;
  pickStart[2] = z0;
  pickEnd[0] = x1;
  pickEnd[1] = y1;
  pickEnd[2] = z1;
}

void FakeEditor::SetView(float x, float y, float z, float pitch, float heading, float roll,
                         float fieldOfView) {
  view[0] = x;
  view[1] = y;
  view[2] = z;
  angles[0] = pitch;
  angles[1] = heading;
  angles[2] = roll;
  fov = fieldOfView;
}

void FakeEditor::AddRoad(int n) {
  for (int i = 0; i < n; i++) {
    VSplineLine l;
    l.left[0] = l.right[0] = float(i * 10);
    l.left[2] = -4;
    l.right[2] = 4;
    track->spline.AddLine(l);
  }
  track->spline.BuildAll();
}
