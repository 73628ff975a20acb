// The track editor program: its state (one instance, `editor`) and the
// procedures of its frame, input and track commands.
//
// Frame (frame.cpp): start-up, the settings file kerbwright.ini, the
// layout, modes, the idle and paint procedures, the overlays, the prompts
// and the exit procedure. Input (input.cpp): the event procedure. Track
// commands (trackcommands.cpp): open, reload, save. The engine's host hooks
// are the plain host's (session_hosthooks_plain); input fills their key
// table.
//
// Everything runs on the main thread, inside the frame's event loop; modal
// dialogs run a nested loop in which the idle procedure keeps painting.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qstring.h>

#include <memory>

#include "editorcamerastate.h"
#include "editorcontext.h"
#include "editormode.h"
#include "editormodestate.h"
#include "editortrackstate.h"
#include "editorwindowstate.h"
#include "flycamera.h"
#include "orbit.h"

class QInfo;
class VManager;
struct QEvent;

constexpr const char* KERBWRIGHT_APP_NAME = "kerbwright";
constexpr const char* KERBWRIGHT_APP_TITLE = "Kerbwright";
constexpr const char* KERBWRIGHT_TITLE = "Vorta Kerbwright v6.1";
constexpr const char* KERBWRIGHT_INI = "kerbwright.ini";

// The editor's state, by concern: the view (EditorCameraState), the track
// and its picks (EditorTrackState), the modes (EditorModeState) and the
// window with its widgets (EditorWindowState); the program's settings and
// the engine belong to the whole.
struct EditorState : EditorCameraState, EditorTrackState, EditorModeState, EditorWindowState {
  QInfo* settings = nullptr;
  VManager* manager = nullptr;
};

extern EditorState editor;

// --- Frame -----------------------------------------------------------------

[[noreturn]] void KerbwrightMain(int argc, char** argv);
// The start-up before the event loop: the settings, the application and its
// window, then SetupEditor.
void StartEditor();
void SetupEditor();
void BuildGUI();
void SetMode(int mode);
// Puts a mode object in place (null: an inert mode).
void SetEditorMode(int index, std::unique_ptr<EditorMode> mode);
EditorContext* GetEditorContext();
void SetOperationLabels(const char* const* labels);
void SelectTrack(const char* name);
void ResetView();
int AskIndex(const char* prompt, int count, int current);
bool AskString(const char* title, const char* question, const char* initial, char* result, int resultSize);
void ErrorBox(const char* text);
// A message with "OK" alone in a box that fits its text, centred in the
// window (and kept inside it).
void ShowMessage(const char* title, const char* text);
void SetModified();
bool IsModified();
void SetCameraPos(const DVector3& p);
void GotoPick();
void BeginOverlayText();
void PrintOverlayLine(const char* text);
void idleFunc();
void exitFunc();
void PaintFrame();
void PaintOverlays(int flags);
void PaintGUI();
void SwapView();
// The first pick point from a window point (x, y with y up) along the ray
// from the eye.
void PickScreen(int x, int y, const DVector3& origin, DVector3* hit);
void WindowToView(int* x, int* y);
// Window point (y up) back to a world point through the last frame's
// matrices and the view rectangle; (0, 0, 0) with a warning on failure.
DVector3 UnProject(int x, int y, float z);
void CentreOrbit();
void OrbitView(float dHeading, float dPitch);

// --- Input -----------------------------------------------------------------

bool eventFunc(QEvent* e);

// --- Model tools (toolcommands.cpp): the splitter and the ASE and shader-file
// commands of the command band.
void SplitTrackCommand();
void RunToolCommand(int command);
// The model keys: I imports DOF models, Ctrl+W exports the track as VRML.
void RunModelKey(int key);

// --- Track commands ----------------------------------------------------------

// Why a chosen name cannot be opened ("Track not found", or the rule of
// track names), or null when the track exists.
const char* RefuseTrackName(const char* name);
bool OpenTrack(const qstring& name);
// track.lasttrack of the settings: a folder name under data/tracks. A
// value that is not a plain name (letters, digits, '_', '-', '.'; no "..")
// would lead the track paths out of that folder: it reads as empty (no
// track). CheckLastTrackSetting says so (a warning, and false) once, when
// the editor starts.
qstring LastTrackSetting(const QInfo& settings);
bool CheckLastTrackSetting(const QInfo& settings);
void ReloadTrack();
bool LoadProgress(int done, int total, const char* text);
void NewTrack();
void DeleteTrack();
// Saves the open track; false when nothing was written (no track, refused,
// or the write failed).
bool SaveTrack();
