// The editor's frame: start-up, settings, layout, modes, the idle and paint
// procedures, the overlays, the prompts and the exit procedure.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <engine/input/vmanagercontrollerhost.h>
#include <engine/net/vconsole.h>
#include <engine/script/vscriptmanager.h>
#include <engine/session/enginestartuphook.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <marl/dbox.h>
#include <marl/dcamera.h>
#include <marl/dcameramanager.h>
#include <marl/ddirector.h>
#include <marl/dfps.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/drail.h>
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcanvas.h>
#include <tessel/qcheck.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <tessel/qfont.h>
#include <tessel/qinfo.h>
#include <tessel/qlabel.h>
#include <tessel/qos.h>
#include <tessel/qradio.h>
#include <tessel/qshell.h>
#include <tessel/qstringdialog.h>
#include <tessel/qtextdialog.h>
#include <tessel/qtitlebar.h>
#include <tessel/qwindowmanager.h>
#include <tessel/qwindowsetting.h>
#include <wirra/qnet.h>
#include <world/worldscene.h>

#include "animatedpanel.h"
#include "editor.h"
#include "editormodecontext.h"
#include "edittrack.h"
#include "overlaytext.h"
#include "splinemodes.h"

EditorState editor;

namespace {

constexpr const char* kCommandLabels[EditorState::COMMANDS] = {
    "Select track",        "Reload track (Shift-L)", "Save track (Shift-S)",    "Convert SCGT wrl's",
    "(I)mport DOF models", "Add lighting",           "ASE->DOF batch",          "Splitter",
    "Cut ASE apart",       "Cut Multisub ASE",       "Make track_template.shd", "Auto - Ase To Dof",
    "Optimize DOFs"};
constexpr const char* kModeLabels[EditorState::MODES] = {
    "Positions (F1)",    "Track cameras (F2)",  "Track keyframe cameras (F3)", "Model properties (F4)",
    "Road splines (F5)", "Ambient sounds (F6)", "Animated objects (F7)"};

QCanvas* ShellCanvas() {
  return app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
}

int ShellWidth() {
  return app && app->GetShell() ? app->GetShell()->GetWidth() : editor.windowRect.wid;
}

int ShellHeight() {
  return app && app->GetShell() ? app->GetShell()->GetHeight() : editor.windowRect.hgt;
}

// The editor as its modes see it.
class FrameContext : public EditorContext {
 public:
  EditTrack* GetTrack() override { return editor.track; }
  FlyCamera* GetCamera() override { return editor.camera; }
  int GetMode() const override { return editor.mode; }
  const DVector3& GetPickStart() const override { return editor.pickStart; }
  const DVector3& GetPickEnd() const override { return editor.pickEnd; }
  void SetOperationLabels(const char* const* labels) override { ::SetOperationLabels(labels); }
  void PrintOverlayLine(const char* text) override { ::PrintOverlayLine(text); }
  int AskIndex(const char* prompt, int count, int current) override {
    return ::AskIndex(prompt, count, current);
  }
  bool AskString(const char* title, const char* question, const char* initial, char* result,
                 int resultSize) override {
    return ::AskString(title, question, initial, result, resultSize);
  }
  void ErrorBox(const char* text) override { ::ErrorBox(text); }
  void SetModified() override { ::SetModified(); }
  bool IsModified() const override { return ::IsModified(); }
};

FrameContext g_context;

// A mode that is not built yet: entering it leaves none of the previous
// mode's operations on the buttons.
class InertMode : public EditorMode {
 public:
  void Enter() override { SetOperationLabels(nullptr); }
};

// The window's grey (0.7529412 of full): the clear without a track, and
// the background of the widget bands.
constexpr int kPanelGrey = 192;

// The far plane: gfx.visibility of the settings, read once.
float Visibility() {
  if (editor.visibility <= 0)
    editor.visibility = editor.settings ? editor.settings->GetFloat("gfx.visibility", 300.0f) : 300.0f;
  return editor.visibility;
}

}  // namespace

EditorContext* GetEditorContext() {
  return &g_context;
}

void SetEditorMode(int index, std::unique_ptr<EditorMode> mode) {
  if (index < 0 || index >= EditorState::MODES) return;
  editor.modes[index] = mode ? std::move(mode) : std::make_unique<InertMode>();
}

void KerbwrightMain(int argc, char** argv) {
  (void)argc;
  (void)argv;
  StartEditor();
  app->Run();
  std::exit(0);
}

void StartEditor() {
  EngineStartupHook();
  editor.settings = new QInfo(KERBWRIGHT_INI);
  QInfo* s = editor.settings;
  qdbg_setup(s);
  editor.windowRect = QWindowSetting(*s, -1);
  editor.viewRect = QViewSetting(*s);

  QApp* a = new QApp(KERBWRIGHT_APP_NAME, KERBWRIGHT_APP_TITLE);
  a->PrefNoBC();
  a->PrefNoStateManager();
  a->SetBCRect(&editor.viewRect);
  a->SetWindowRect(editor.windowRect);
  if (s->GetInt("resolution.fullscreen", 0)) a->PrefFullScreen();
  a->GetDisplayPrefs().width = editor.windowRect.wid;
  a->GetDisplayPrefs().height = editor.windowRect.hgt;
  a->GetDisplayPrefs().bits = s->GetInt("resolution.bits", 32);
  a->Create();
  if (QCanvas* cv = ShellCanvas()) cv->SetMode(1);
  SetupEditor();
}

void SetupEditor() {
  app->ProcessPending();
  qnInit();
  marlGetDGlobal()->flags |= DGlobal::USE_TEXTURE_POOL;
  editor.font = new QFont("data/fonts/din14");
  if (editor.font->Create()) {
    editor.font->SetScale(0.85f, 1.0f);
  } else {
    delete editor.font;
    editor.font = nullptr;
  }
  editor.titleBar = new QTitleBar(app->GetShell(), KERBWRIGHT_TITLE, app->GetFont());
  editor.camera = new FlyCamera();
  // Until the pointer moves over the window it counts as resting in the
  // middle, where it steers nothing.
  editor.mouseX = ShellWidth() / 2;
  editor.mouseY = ShellHeight() / 2;
  // The engine in its editor role: it is painted through but never steps a
  // race, so nothing of the race frame (and no network port) runs.
  InstallControllerEngine();
  // The console prints and logs; its network ports stay closed.
  InstallEngineConsole(false);
  // The script manager: a track's load loads its scripts (they are kept,
  // never run: the editor steps nothing and paints no overlays). No
  // statistics client: it sends race results, and the editor runs no race.
  InstallScriptManager();
  editor.manager = new VManager(1);
  if (editor.manager->IsValid()) editor.manager->Create();
  InstallEditingModes();
  InstallSplineModes();
  InstallAnimatedMode();
  for (int i = 0; i < EditorState::MODES; i++)
    if (!editor.modes[i]) editor.modes[i] = std::make_unique<InertMode>();
  editor.selectedSplineLine = -1;
  if (!CheckLastTrackSetting(*editor.settings))
    ErrorBox("The last track in kerbwright.ini (track.lasttrack) is not a plain track name; it was ignored.");
  editor.trackName = LastTrackSetting(*editor.settings);
  NewTrack();
  editor.fps = new DFPS(1);
  BuildGUI();
  app->ProcessPending();
  app->SetResting(true);
  app->RequestFrame();
  app->SetIdleProc(idleFunc);
  app->SetExitProc(exitFunc);
  app->SetEventProc(eventFunc);
  if (editor.settings->GetInt("settings.auto_load", 0)) OpenTrack(editor.trackName);
  SetMode(editor.settings->GetInt("settings.mode", 0));
  float t[7] = {};
  editor.settings->GetFloats("settings.transform", 7, t);
  ViewTransform& v = editor.camera->transform;
  v.pos.Set(t[0], t[1], t[2]);
  v.pitch = t[3];
  v.heading = t[4];
  v.roll = t[5];
  editor.camera->fov = t[6];
}

void BuildGUI() {
  const QRect& V = editor.viewRect;
  QWindow* shell = app->GetShell();
  int x = V.x - 2, y = V.y + V.hgt + 10;
  for (int i = 0; i < EditorState::COMMANDS; i++) {
    if (i == 7) {
      x = V.x - 2;
      y += 40;
    }
    editor.commandButtons[i] = new QButton(shell, QRect(x, y, 126, 35), kCommandLabels[i]);
    x += 136;
  }
  // The 14th place: the orbit check.
  editor.orbitCheck = new QCheck(shell, QRect(x, y, 126, 35), "Object mode (camera)");
  const int rx = V.x + V.wid + 10;
  for (int i = 0; i < EditorState::MODES; i++)
    editor.modeRadios[i] = new QRadio(shell, QRect(rx, V.y + 2 + 20 * i, 170, 20), kModeLabels[i], 1000);
  editor.modeRadios[0]->SetState(1);
  const int ly = V.y + 2 + 20 * EditorState::MODES + 5;
  editor.operationsLabel = new QLabel(shell, QRect(rx, ly, 170, 20), "Operations");
  for (int i = 0; i < EditorState::OPERATIONS; i++) {
    const int col = i / 6, row = i % 6;
    editor.operationButtons[i] =
        new QButton(shell, QRect(rx + 170 * col, ly + 20 + 36 * row, 165, 30), "--op--");
  }
  CreateAnimatedPanel(QRect(rx, ly + 20, 340, 310));
  shell->Invalidate();
}

void SetOperationLabels(const char* const* labels) {
  int i = 0;
  for (; labels && i < EditorState::OPERATIONS && labels[i] && labels[i][0]; i++) {
    editor.operationButtons[i]->Show();
    editor.operationButtons[i]->SetText(labels[i]);
  }
  for (; i < EditorState::OPERATIONS; i++) {
    editor.operationButtons[i]->Hide();
    editor.operationButtons[i]->Invalidate();
  }
}

void SetMode(int mode) {
  const int old = editor.mode;
  editor.snapToVertex = false;
  editor.mode = mode;
  const bool valid = mode >= 0 && mode < EditorState::MODES;
  if (old != mode && old >= 0 && old < EditorState::MODES && editor.modes[old])
    editor.modes[old]->HidePanel();
  if (valid && editor.modes[mode]) editor.modes[mode]->Enter();
  for (int i = 0; i < EditorState::MODES; i++) {
    if (!editor.modeRadios[i]) continue;
    editor.modeRadios[i]->SetState(i == mode ? 1 : 0);
    editor.modeRadios[i]->Invalidate();
  }
}

void SelectTrack(const char* name) {
  qdbg("SelectTrack(%s)\n", name);
  if (editor.track) editor.track->SetName(name);
  char title[256];
  std::snprintf(title, sizeof title, "%s - %s", KERBWRIGHT_TITLE, name);
  if (editor.titleBar) editor.titleBar->SetTitle(title);
}

void ResetView() {
  ViewTransform& v = editor.camera->transform;
  v.pos.Set(0, 10, 0);
  v.pitch = v.heading = v.roll = 0;
}

int AskIndex(const char* prompt, int count, int current) {
  char question[300];
  if (count > 0)
    std::snprintf(question, sizeof question, "%s (0..%d) (empty=new)", prompt, count - 1);
  else
    std::snprintf(question, sizeof question, "%s (none existing yet)", prompt);
  for (;;) {
    char answer[129] = "";
    if (current != -1) std::snprintf(answer, sizeof answer, "%d", current);
    if (!QStringDlg("Enter an index", question, answer, sizeof answer)) return -1;
    if (!answer[0]) return count;
    const int n = std::atoi(answer);
    if (n >= 0 && n < count) return n;
    if (!QMessageDlg("Error", "Value out of range.")) return -1;
  }
}

bool AskString(const char* title, const char* question, const char* initial, char* result, int resultSize) {
  char buffer[257];
  std::snprintf(buffer, sizeof buffer, "%s", initial ? initial : "");
  if (!QStringDlg(title, question, buffer, sizeof buffer)) return false;
  std::snprintf(result, size_t(resultSize), "%s", buffer);
  return true;
}

void ErrorBox(const char* text) {
  qdbg("Error '%s'\n", text);
  QMessageDlg("Error", text, 1);
}

void ShowMessage(const char* title, const char* text) {
  QFont* f = app ? app->GetFont() : nullptr;
  int lines = 1, widest = 0;
  for (const char* p = text;;) {
    const char* nl = std::strchr(p, '\n');
    const int len = nl ? int(nl - p) : int(std::strlen(p));
    if (f && len > 0) widest = std::max(widest, int(std::ceil(f->GetWidth(p, len))));
    if (!nl) break;
    lines++;
    p = nl + 1;
  }
  // The text dialog puts its text at (10, 48) and "OK" (35 high) 40 above
  // its bottom edge.
  const int textHeight = lines * (f ? f->GetHeight() : 16);
  const int sw = ShellWidth(), sh = ShellHeight();
  const int w = std::clamp(widest + 30, 300, std::max(300, sw - 20));
  const int h = std::clamp(48 + textHeight + 55, 140, std::max(140, sh - 20));
  const QRect r((sw - w) / 2, (sh - h) / 2, w, h);
  QMessageDlg(title, text, 1, &r);
}

void SetModified() {
  editor.modified = true;
}

bool IsModified() {
  return editor.modified;
}

void SetCameraPos(const DVector3& p) {
  editor.camera->transform.pos = p;
}

void GotoPick() {
  editor.camera->transform.pos = editor.pickStart + DVector3(0, 4, 0);
}

void idleFunc() {
  // The view changes with input, a flying camera, a running road search or
  // an animated marking (which asks for its next frame as it paints): a
  // frame is drawn when the application frame asks for one, and in between
  // the editor rests.
  if (app->TakeFrame()) {
    QSleep(10);
    PaintFrame();
  }

  if (!editor.track) return;
  const bool searching = RoadSplineSearchStep();
  editor.camera->Update(editor.mouseX, editor.mouseY, ShellWidth(), ShellHeight());
  if (searching || editor.camera->IsMoving()) app->RequestFrame();
  // The track's ambient sounds and the listener at the view (the scene's
  // helicopter point, placed there by the paint), so that a placed source
  // is heard while flying past it.
  const DVector3& at = editor.camera->transform.pos;
  const float origin[3] = {at.x, at.y, at.z};
  editor.track->UpdateAudio(origin);
  if (VScene* scene = editor.manager ? editor.manager->GetScene() : nullptr) {
    scene->PlaceHelicopter(at);
    scene->UpdateListener(1);
  }
}

namespace {

// The scene's picture is seen through the editor's own director: one rail
// with one camera that each frame takes the free-fly camera's view.
struct ViewDirector {
  DCamera camera;
  DRail rail;
  DDirector director;
  ViewDirector() {
    camera.method = DCamera::METHOD_LOOKAT;
    rail.AddCamera(&camera);
    director.AddRail(&rail);
    director.SelectCamera(&rail, 0);
  }
};

ViewDirector& GetViewDirector() {
  static ViewDirector view;
  return view;
}

// Copies the view transform into the director's camera (look-at from the
// eye along its forward axis, with its up axis, so that roll is kept).
void AimViewCamera(DCamera* c, float fov, float zFar) {
  const ViewTransform& v = editor.camera->transform;
  c->method = DCamera::METHOD_LOOKAT;
  c->position = v.pos;
  c->offset.SetToZero();
  c->target = v.pos + v.Forward();
  c->up = v.Up();
  c->yaw = v.heading;
  c->pitch = v.pitch;
  c->roll = v.roll;
  c->fov = fov;
  c->zNear = 1.0f;
  c->zFar = zFar;
}

}  // namespace

void PaintFrame() {
  QCanvas* cv = ShellCanvas();
  if (!cv || !cv->GetGLContext()) return;
  cv->Select();
  const DGL& gl = DGL::Get();
  const int w = ShellWidth(), h = ShellHeight();
  if (!editor.track) {
    gl.ClearColor(0.7529412f, 0.7529412f, 0.7529412f, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    SwapView();
    return;
  }
  // The whole window shows the 3-D picture; the widget bands lie over it.
  const float fov = editor.camera->fov > 0 ? editor.camera->fov : 50.0f;
  MakePerspective(fov, float(w) / float(h > 0 ? h : 1), 1.0f, Visibility(), editor.projection);
  editor.camera->transform.GetViewMatrix(editor.modelView);
  VScene* scene = editor.manager ? editor.manager->GetScene() : nullptr;
  WorldScene* graph = scene ? scene->GetGraph() : nullptr;
  // The scene graph comes without a frame port: the editor's view is its
  // first one, over the whole window.
  if (graph && graph->GetCameraManager()->GetFramePorts()->GetCount() == 0)
    graph->GetCameraManager()->GetFramePorts()->Add(QRect(0, 0, w, h));
  DFramePort* port = scene ? scene->GetFramePort() : nullptr;
  if (port) {
    // The helicopter mode with no car: its point follows the view (the
    // listener and GetCameraOrigin), and the editor's director paints.
    scene->SetCamMode(VScene::CAM_MODE_HELI, -1, 0);
    scene->PlaceHelicopter(editor.camera->transform.pos);
    ViewDirector& view = GetViewDirector();
    AimViewCamera(&view.camera, fov, Visibility());
    port->SetDirector(&view.director);
    port->SetRect(QRect(0, 0, w, h));
    // The scene paints through its own camera, which gives every frame
    // port's camera its far plane: the view reaches gfx.visibility (unless
    // the engine's settings set one of their own).
    graph->GetCamera()->zFar = Visibility();
  }
  gl.Viewport(0, 0, w, h);
  const float* sky = editor.track->sky;
  gl.ClearColor(sky[0], sky[1], sky[2], sky[3]);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (editor.paintEnabled) {
    if (port) {
      scene->Paint();
      gl.Viewport(0, 0, w, h);
      // The overlays and picking take the matrices the scene painted with,
      // far plane and all, so that a marker on a surface lies at that
      // surface's depth and a pick hits what is seen.
      const DCamera* c = graph->GetCamera();
      std::memcpy(editor.projection, c->projection.m, sizeof editor.projection);
      std::memcpy(editor.modelView, c->modelView.m, sizeof editor.modelView);
    }
    // The overlays paint with the matrices picking unprojects with.
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(editor.projection);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadMatrixf(editor.modelView);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.DepthMask(GL_TRUE);
    PaintOverlays(0);
    // The projector warp's and blend mask's editing aids, when one is being
    // adjusted, over the finished view.
    if (WorldScene* graph = editor.manager ? editor.manager->GetSceneGraph() : nullptr)
      graph->PaintEditTools();
  }
  PaintGUI();
  SwapView();
}

void PaintOverlays(int flags) {
  const DGL& gl = DGL::Get();
  if (editor.track) {
    if (editor.mode >= 0 && editor.mode < EditorState::MODES && editor.modes[editor.mode])
      editor.modes[editor.mode]->Paint3D(flags);
    if (editor.snapToVertex) editor.track->PaintVertices(2);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_TEXTURE_2D);
    const DVector3 &a = editor.pickStart, &b = editor.pickEnd;
    gl.Begin(GL_LINES);
    gl.Color3f(1, 1, 1);
    gl.Vertex3f(a.x, a.y, a.z);
    gl.Vertex3f(a.x, a.y + 1, a.z);
    gl.Color3f(1, 1, 0);
    gl.Vertex3f(b.x, b.y, b.z);
    gl.Vertex3f(b.x, b.y + 1, b.z);
    gl.Color3f(1, 1, 0.5f);
    gl.Vertex3f(a.x, a.y + 1, a.z);
    gl.Vertex3f(b.x, b.y + 1, b.z);
    gl.End();
  }
  gl.MatrixMode(GL_PROJECTION);
  gl.PushMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  editor.fps->Frame();
  const int held = app ? app->GetModifiers() : 0;
  if ((held & (QK_SHIFT | QK_CTRL)) != (QK_SHIFT | QK_CTRL)) {
    BeginOverlayText();
    char line[256];
    const ViewTransform& v = editor.camera->transform;
    std::snprintf(line, sizeof line, "FPS: %.2f", double(editor.fps->GetFPS()));
    PrintOverlayLine(line);
    std::snprintf(line, sizeof line, "Camera pos: %.2f %.2f %.2f", double(v.pos.x), double(v.pos.y),
                  double(v.pos.z));
    PrintOverlayLine(line);
    std::snprintf(line, sizeof line, "Camera angle: pitch %.2f yaw %.2f roll %.2f", double(v.pitch),
                  double(v.heading), double(v.roll));
    PrintOverlayLine(line);
    std::snprintf(line, sizeof line, "Camera FOV: %.1f", double(editor.camera->fov));
    PrintOverlayLine(line);
    std::snprintf(line, sizeof line, "Camera mode: %s", editor.camera->GetModeName());
    PrintOverlayLine(line);
    const DVector3 d = editor.pickEnd - editor.pickStart;
    std::snprintf(line, sizeof line,
                  "Pick line: (%.2f, %.2f, %.2f) - delta (%.2f, %.2f, %.2f) - Length: %.2f",
                  double(editor.pickStart.x), double(editor.pickStart.y), double(editor.pickStart.z),
                  double(d.x), double(d.y), double(d.z), double(d.Length()));
    PrintOverlayLine(line);
    PrintOverlayLine("");
    if (editor.mode >= 0 && editor.mode < EditorState::MODES && editor.modes[editor.mode])
      editor.modes[editor.mode]->PaintText();
  }
  gl.MatrixMode(GL_PROJECTION);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PopMatrix();
}

void BeginOverlayText() {
  editor.textY = editor.viewRect.y + 5;
  editor.textX = editor.viewRect.x + 15;
  QCanvas* cv = ShellCanvas();
  if (!cv) return;
  cv->Set2D();
  cv->SetColor(255, 255, 255, 255);
  if (editor.font)
    cv->SetFont(editor.font);
  else if (app->GetFont())
    cv->SetFont(app->GetFont());
}

void PrintOverlayLine(const char* text) {
  QCanvas* cv = ShellCanvas();
  QFont* font = cv ? cv->GetFont() : nullptr;
  if (!editor.overlayText || !cv || !text[0] || !font) {
    editor.textY += 16;
    return;
  }
  // Broken into lines that end inside the view (its shadow too).
  const int room = editor.viewRect.x + editor.viewRect.wid - editor.textX - 2;
  for (const std::string& line :
       WrapOverlayLine(text, room, [font](const std::string& t) { return font->GetWidth(t.c_str()); })) {
    cv->SetColor(0, 0, 0, 255);
    cv->Text(line.c_str(), editor.textX + 2, editor.textY + 2);
    cv->SetColor(255, 255, 255, 255);
    cv->Text(line.c_str(), editor.textX, editor.textY);
    editor.textY += 16;
  }
}

void PaintGUI() {
  QCanvas* cv = ShellCanvas();
  if (!cv) return;
  const DGL& gl = DGL::Get();
  cv->Set2D();
  const bool lighting = gl.IsEnabled(GL_LIGHTING), tex = gl.IsEnabled(GL_TEXTURE_2D),
             depth = gl.IsEnabled(GL_DEPTH_TEST);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.Disable(GL_DEPTH_TEST);
  const int w = ShellWidth(), h = ShellHeight();
  QRect first;
  editor.commandButtons[0]->GetRect(&first);
  QRect radio;
  editor.modeRadios[0]->GetRect(&radio);
  const int bandY = first.y - 10, bandX = radio.x - 10;
  // The bands lie over the 3-D picture, which fills the whole window: each
  // gets its own grey background first, so that nothing of the picture
  // (its sky, the ground's edges) shows through the translucent white.
  cv->SetBlending(false);
  cv->SetColor(kPanelGrey, kPanelGrey, kPanelGrey, 255);
  cv->Rectfill(0, bandY, w, h - bandY);
  cv->Rectfill(bandX, 0, w - bandX, bandY);
  cv->SetBlending(true);
  cv->SetColor(255, 255, 255, 230);
  cv->Rectfill(0, bandY, w, h - bandY);
  cv->Rectfill(bandX, 0, w - bandX, bandY);
  cv->SetBlending(false);
  app->GetWindowManager()->PaintAll();
  if (lighting) gl.Enable(GL_LIGHTING);
  if (tex) gl.Enable(GL_TEXTURE_2D);
  if (depth) gl.Enable(GL_DEPTH_TEST);
}

void SwapView() {
  if (app && app->GetShell()) app->GetShell()->Swap();
}

void WindowToView(int* x, int* y) {
  const double sx = double(ShellWidth()) / double(editor.viewRect.wid);
  const double sy = double(ShellHeight()) / double(editor.viewRect.hgt);
  *x = int(double(*x) / sx) + editor.viewRect.x;
  *y = int(double(*y) / sy) + editor.viewRect.y;
}

DVector3 UnProject(int x, int y, float z) {
  const QRect& V = editor.viewRect;
  const int viewport[4] = {V.x, ShellHeight() - V.y - V.hgt, V.wid, V.hgt};
  DVector3 p;
  if (!UnProjectPoint(float(x), float(y), z, editor.modelView, editor.projection, viewport, &p)) {
    qwarn("Unproject failed");
    return DVector3();
  }
  return p;
}

void PickScreen(int x, int y, const DVector3& origin, DVector3* hit) {
  if (!editor.track) return;
  const DVector3 p = UnProject(x, y, 0.1f);
  DVector3 d = p - origin;
  d.NormalizeToUnit();
  PickSnap snap;
  snap.toVertex = editor.snapToVertex || editor.mode == 2;
  OnEditorPick(PickNodes(editor.track->GetPickNodes(), origin, d, hit, snap), snap.toVertex, *hit);
}

void CentreOrbit() {
  editor.orbit.zoom = 2;
  // Around the model selected in the model-properties mode, at twice its
  // box's radius. (The animated-objects mode, which centres on its object
  // the same way, is not built yet.) Otherwise centre and distance stay.
  DBox box;
  if (!GetSelectedModelBox(&box)) return;
  editor.orbit.baseDistance = 2 * box.GetRadius();
  editor.orbit.centre = (box.min + box.max) * 0.5f;
}

void OrbitView(float dHeading, float dPitch) {
  OrbitCamera(&editor.camera->transform, editor.orbit, dHeading, dPitch);
}

void exitFunc() {
  qdbg("exitFunc()\n");
  if (editor.settings && editor.camera) {
    const ViewTransform& v = editor.camera->transform;
    editor.settings->SetInt("settings.mode", editor.mode);
    char t[256];
    std::snprintf(t, sizeof t, "%f %f %f %f %f %f %f", double(v.pos.x), double(v.pos.y), double(v.pos.z),
                  double(v.pitch), double(v.heading), double(v.roll), double(editor.camera->fov));
    editor.settings->SetString("settings.transform", t);
  }
  for (QButton*& b : editor.commandButtons) {
    delete b;
    b = nullptr;
  }
  for (QButton*& b : editor.operationButtons) {
    delete b;
    b = nullptr;
  }
  for (QRadio*& r : editor.modeRadios) {
    delete r;
    r = nullptr;
  }
  delete editor.orbitCheck;
  editor.orbitCheck = nullptr;
  DeleteTrack();
  for (auto& m : editor.modes) m.reset();
  delete editor.manager;
  editor.manager = nullptr;
  if (editor.settings) {
    editor.settings->Write();
    delete editor.settings;
    editor.settings = nullptr;
  }
  delete editor.titleBar;
  editor.titleBar = nullptr;
  delete editor.operationsLabel;
  editor.operationsLabel = nullptr;
  delete editor.fps;
  editor.fps = nullptr;
  delete editor.camera;
  editor.camera = nullptr;
  delete editor.font;
  editor.font = nullptr;
  qdbg("exitFunc() RET\n");
}
