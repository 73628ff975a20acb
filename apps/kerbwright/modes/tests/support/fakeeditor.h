// An editor context for the mode tests: a track in memory (with a folder to
// save into), key-frame paths and models held here, and prompts answered
// from a queue the test fills. What the modes show or ask is recorded.
#pragma once

#include <kerbwright_modes/modecontext.h>

#include <engine/track/vtrack.h>
#include <marl/danimatedcamera.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct FakeModel {
  uint32_t flags = 0;
  std::string file, object;
  DGeode* model = nullptr;
  WorldNode* sceneNode = nullptr;
};

// With a model-built track in `track`, the models are its nodes.
class FakeEditor : public ModeContext {
 public:
  // One answer to a prompt: OK with a text, or cancel.
  struct Answer {
    bool ok;
    std::string text;
  };
  // A prompt as it was put.
  struct Prompt {
    std::string title, question, initial;
    int maxLength;
  };

  FakeEditor();
  ~FakeEditor() override;

  // Answers, in order; an unanswered prompt is cancelled (and counted).
  void Answer(const std::string& text) { answers.push_back({true, text}); }
  void Cancel() { answers.push_back({false, ""}); }

  VTrack* GetTrack() override { return track.get(); }
  DAnimatedCamera* GetCameraPath(int camera) override;
  // The nodes of a model-built track, else the models held here.
  int GetModelCount() override;
  EditorModel GetModel(int index) override;

  void GetViewPosition(float* xyz) override;
  void SetViewPosition(const float* xyz) override;
  void GetViewAngles(float* pitch, float* heading, float* roll) override;
  void SetViewAngles(float pitch, float heading, float roll) override;
  float GetFov() override { return fov; }
  void SetFov(float degrees) override { fov = degrees; }
  const float* GetPickStart() override { return pickStart; }
  const float* GetPickEnd() override { return pickEnd; }
  void GotoPick() override { gotoPicks++; }
  int GetSelectedSplineLine() override { return splineLine; }
  void SetSelectedSplineLine(int line) override { splineLine = line; }

  int AskIndex(const char* prompt, int count, int current) override;
  bool AskString(const char* title, const char* question, const char* initial, int maxLength,
                 qstring& result) override;
  int AskList(const char* title, const std::vector<const char*>& entries, int current) override;
  void Message(const char* title, const char* text) override;
  void ErrorBox(const char* text) override { Message("Error", text); }

  void SetOperationLabels(const char* const* labels) override;
  void PrintOverlayLine(const char* text) override { overlay.push_back(text); }
  void PaintOverlays(int flags) override;
  void QueueKey(int key) override { keys.push_back(key); }
  void SetModified() override { modified = true; }
  bool OpenTextViewer(const char* file) override {
    opened.push_back(file);
    return viewerOpens;
  }
  const QInfo* GetSettings() override { return settings; }
  // Every reading of the clock moves it on by tick.
  uint32_t Milliseconds() override;
  void Sleep(int ms) override;

  // Helpers for the tests.
  void SetPick(float x0, float y0, float z0, float x1, float y1, float z1);
  void SetView(float x, float y, float z, float pitch, float heading, float roll, float fieldOfView);
  // The last message's text ("" without one).
  std::string LastMessage() const { return messages.empty() ? "" : messages.back().second; }
  // Adds a road of n lines 10 units apart along x, each 8 wide (baseT 0, 10,
  // 20, ...), closed into a loop.
  void AddRoad(int n);

  std::unique_ptr<VTrack> track;
  std::map<int, std::unique_ptr<DAnimatedCamera>> paths;
  std::vector<FakeModel> models;
  const QInfo* settings = nullptr;

  float view[3] = {0, 0, 0};
  float angles[3] = {0, 0, 0};  // pitch, heading, roll
  float fov = 50;
  float pickStart[3] = {0, 0, 0}, pickEnd[3] = {0, 0, 0};
  int splineLine = -1;

  std::deque<struct Answer> answers;
  int unanswered = 0;
  std::vector<Prompt> prompts;
  std::vector<std::pair<std::string, std::string>> messages;
  std::vector<std::string> labels, overlay, opened;
  // Whether a viewer takes the files OpenTextViewer is given.
  bool viewerOpens = true;
  std::vector<int> keys, paints, sleeps;
  std::vector<float> paintViewX;  // view x at each paint
  bool modified = false;
  int gotoPicks = 0;
  uint32_t now = 1000;
  uint32_t tick = 100;
};
