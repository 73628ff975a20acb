// QApp: the application frame, one per program, reached through the global
// pointer `app`. A program constructs it, sets its preferences, calls
// Create (event ring, window manager, the shell window with its OpenGL
// context, cursor and default fonts), registers its idle, event and exit
// procedures and hands control to Run, which never returns.
//
// Everything happens on the main thread inside Step: one step either runs
// the idle procedure (the program's frame; the ring was empty) or takes one
// event from the ring and offers it to the keyboard handlers (key presses
// and releases only), the window manager, the event procedure and the state
// recorder, in that order. An unhandled close of the shell ends the program
// through Exit.
//
// Presenting: what is drawn "into the front buffer" (the shell's canvas
// draws there from Create) goes to the back buffer; every idle step in
// which the program did not swap itself presents it at the end (see
// QGLContext::PresentFront). F11 saves the back-buffer canvas window,
// Ctrl+Alt+F11 the shell, as "bc00001.tga" or "ui00001.tga" (the first free
// number) in the screenshot folder; the picture is taken from the next
// complete frame, just before it is presented.
//
// Resting: a program whose idle procedure draws only when something changed
// says so with SetResting. Its frames are asked for: every event Step takes,
// every message from the window system (a repaint request among them) and a
// queued screenshot ask for one; the program asks itself when something
// changes without input (a loaded file, a running animation: RequestFrame;
// a timer: RequestFrame with the delay). The idle procedure still runs once
// in every idle step and draws only when TakeFrame says a frame is due; an
// idle step with no frame due first waits for the next message or the due
// time (at most MAX_REST_MS), so that a program that waits for its user
// takes no processor time. An idle step that drew nothing presents nothing.
//
// Owns: the shell, the back-buffer canvas window and its effect managers
// and sprite list, the window manager, the fonts it made, the event ring,
// the language table, the scaler, the display and the cursors.
//
// Main thread only.
#pragma once

#include <tessel/qappprefs.h>
#include <tessel/qobject.h>
#include <tessel/qrect.h>
#include <tessel/qstring.h>

#include <cstdint>
#include <vector>

class QBC;
class QCursor;
class QDisplay;
class QDraw;
class QFXManager;
class QFont;
class QGLContext;
class QGelList;
class QLanguage;
class QScale;
class QShell;
class QState;
class QStateManager;
class QWindow;
class QWindowManager;
struct QEvent;

class QApp : public QObject {
 public:
  enum PrefFlags : int32_t {
    PREF_NO_SHELL = 1,
    PREF_NO_BC = 2,
    PREF_NO_STATE_MANAGER = 4,
    PREF_WM = 8,  // the shell gets a window-manager frame
    PREF_FULLSCREEN = 0x10,
    PREF_NO_MAXIMIZE = 0x40,
  };
  enum RunFlags : int32_t {
    RUN_PREVENT_EXIT = 1,  // the next Exit returns after the clean-up procedures
    RUN_OWN_FONT = 2,
    RUN_OWN_FIXED_FONT = 4,
  };
  // Step results.
  enum StepResult { STEP_HANDLED = 0, STEP_UNHANDLED = 1, STEP_IDLE = 2 };
  static constexpr int MAX_KEYBOARD_HANDLERS = 5;
  static constexpr int MAX_CLEANUP_PROCS = 100;
  static constexpr int FX_MANAGERS = 3;
  // The longest wait of a resting idle step (ms): an idle procedure that
  // looks at something nobody announces still sees it this often.
  static constexpr int MAX_REST_MS = 100;

  typedef void (*Proc)();
  typedef bool (*EventProc)(QEvent* e);  // true: handled

  // Installs the crash handler and sets the global pointer. title null gives
  // "Tessel".
  QApp(const char* name, const char* title = nullptr);
  ~QApp() override;
  const char* ClassName() const override { return "QApp"; }

  // --- Before Create -----------------------------------------------------
  // x or y of -1 centres the window in the desktop work area.
  void SetWindowRect(const QRect& r);
  const QRect& GetWindowRect() const { return rect; }
  // The back-buffer canvas window's rectangle (the caller's, kept by
  // pointer).
  void SetBCRect(QRect* r) { bcRect = r; }
  void PrefNoShell() { prefFlags |= PREF_NO_SHELL; }
  void PrefNoBC() { prefFlags |= PREF_NO_BC; }
  void PrefNoStateManager() { prefFlags |= PREF_NO_STATE_MANAGER; }
  // The state recorder is left out by default; this asks for one.
  void PrefStateManager() { prefFlags &= ~PREF_NO_STATE_MANAGER; }
  void PrefFullScreen() { prefFlags |= PREF_FULLSCREEN; }
  void PrefNoMaximize() { prefFlags |= PREF_NO_MAXIMIZE; }
  void PrefWM(bool on);
  int GetPrefFlags() const { return prefFlags; }
  void SetIcon(void* osIcon) { icon = osIcon; }
  void PreventExit() { runFlags |= RUN_PREVENT_EXIT; }
  int GetRunFlags() const { return runFlags; }
  // Full-screen mode and pixel format, written directly by the program.
  QAppPrefs& GetDisplayPrefs() { return prefs; }

  // Builds the event ring, the window manager, the shell (unless
  // PREF_NO_SHELL), the back-buffer canvas window (unless PREF_NO_BC) and
  // the default fonts. True.
  bool Create();

  // --- Procedures --------------------------------------------------------
  void SetIdleProc(Proc p) { idleProc = p; }
  Proc GetIdleProc() const { return idleProc; }
  void SetEventProc(EventProc p) { eventProc = p; }
  EventProc GetEventProc() const { return eventProc; }
  void SetExitProc(Proc p) { exitProc = p; }
  // Key presses and releases go to these first; false (and a warning) when
  // all five slots are taken.
  bool AddKeyboardHandler(EventProc h);
  bool RemoveKeyboardHandler(EventProc h);
  // Run in registration order by Exit; false (and an error) past 100.
  bool AddCleanupProc(Proc p);
  int GetCleanupCount() const { return cleanupCount; }

  // --- Fonts, language, windows -----------------------------------------
  // The new font stays the caller's; a font the frame made is deleted.
  void SetFont(QFont* f);
  void SetFixedFont(QFont* f);
  QFont* GetFont() const { return font; }
  QFont* GetFixedFont() const { return fixedFont; }
  // "ms sans serif" 10 and the fixed "courier" 8, when there is no normal
  // font yet and a shell exists.
  void CreateDefaultFonts();
  void SetLanguage(const char* fileName);
  QLanguage* GetLanguage() const { return language; }
  void SetUI(QShell* shell);
  void SetBC(QBC* bc);
  QDisplay* GetDisplay() const { return display; }
  QShell* GetShell() const { return shell; }
  QBC* GetBC() const { return bc; }
  QWindowManager* GetWindowManager() const { return wm; }
  QScale* GetScaler() const { return scaler; }
  // The state recorder, null unless PREF_NO_STATE_MANAGER was cleared
  // before Create.
  QStateManager* GetStateManager() const { return stateManager; }
  QFXManager* GetFXManager(int i = 0) const { return i >= 0 && i < FX_MANAGERS ? fxManager[i] : nullptr; }
  QGelList* GetGelList() const { return gelList; }
  const char* GetName() const { return appName; }
  const char* GetTitle() const { return title.cstr(); }

  // --- Running -----------------------------------------------------------
  // One step of the event loop (StepResult).
  int Step();
  // With a state recorder: a given global state becomes the recorder's, a
  // given state is entered (and recorded) and started, and the recorder is
  // painted. Then Step forever. The first idle step of the loop (the first
  // frame drawn, input taken from then on) is the program's ready signal:
  // with VT_READY_FILE set in the environment, that file is written then
  // (the program's process id), so that a driver (an end-to-end test, a
  // headless script) waits for it rather than for a fixed time. A driver
  // that removes the file later gets it back at the next idle step: the
  // program has then taken every event that reached it before, and drawn.
  // The file's second line tells whether anything still moves: "rest"
  // (IsAtRest) or "moving".
  [[noreturn]] void Run(QState* state = nullptr, QState* globalState = nullptr);
  // The same set-up, then steps while events wait and returns.
  void ProcessPending(QState* state = nullptr, QState* globalState = nullptr);
  // Enters the state through the recorder (recording it); nothing without
  // one.
  void GotoState(QState* state);
  // Exit procedure, clean-up procedures, then the end of the process with
  // the code (or a return, once, after PreventExit).
  void Exit(int code = 0);

  // The event being processed by Step.
  QEvent* GetCurrentEvent() const { return currentEvent; }
  // Counts the events Step took from the ring: a widget that is offered one
  // event twice (as focus window and as target) tells the offers apart
  // from a new event.
  uint32_t GetEventSerial() const { return eventSerial; }
  // QK_SHIFT, QK_CTRL and QK_ALT as the processed key events left them.
  int GetModifiers() const { return modifiers; }
  // Clears Shift and Alt; Ctrl stays.
  void ClearModifiers();
  // The pointer on the desktop, asked from the system.
  void GetMousePos(int* x, int* y) const;
  // The root position of the last processed motion event.
  int GetMouseX() const { return mouseX; }
  int GetMouseY() const { return mouseY; }
  // Bit n set while button n is held.
  int GetButtons() const { return buttons; }
  // Runs the first effects manager until its effects are done.
  void SettleEffects();

  // --- Resting (see above) ------------------------------------------------
  void SetResting(bool on) { resting = on; }
  bool IsResting() const { return resting; }
  // A resting program with no frame due within a rest's wait: nothing moves.
  bool IsAtRest() const;
  // A frame is due in ms milliseconds (0: in the next idle step); the
  // earliest request wins.
  void RequestFrame(int ms = 0);
  // Whether the idle procedure should draw: a frame is due (the request is
  // then taken), or the program does not rest.
  bool TakeFrame();

  // Folder of the F11 screenshots ("" the working folder).
  void SetScreenshotDir(const char* dir) { screenshotDir = dir; }
  // The file the next screenshot with that prefix would be saved as.
  qstring NextScreenshotName(const char* prefix) const;
  // Saves the window's next complete frame (see above) as the file.
  void QueueScreenshot(QDraw* w, const char* fileName);
  int GetPendingScreenshots() const { return int(shots.size()); }

  // Not offered on this platform: report and return 0. GetVTraceCount is
  // fatal.
  int GetEventFD();
  int AddTimer(int ms, Proc p);
  void RemoveTimer(int id);
  [[noreturn]] int GetVTraceCount();

 private:
  QGLContext* ShellContext() const;
  void EnterStates(QState* state, QState* globalState);
  void UpdateInputState(QEvent* e);
  void TakeScreenshots(QGLContext* c);
  // End of an idle step: the frame's present unless the program swapped.
  void EndFrame(QGLContext* c, uint32_t swapsBefore);
  // Before a resting idle step with no frame due: waits for a message or
  // the due time.
  void Rest();
  static void BeforeSwap(QGLContext* c);

  QRect rect;
  QRect* bcRect;
  int32_t prefFlags;
  void* icon;
  int32_t runFlags;
  char* appName;
  qstring title;
  Proc idleProc;
  EventProc eventProc;
  Proc exitProc;
  EventProc keyHandler[MAX_KEYBOARD_HANDLERS];
  Proc cleanup[MAX_CLEANUP_PROCS];
  int32_t cleanupCount;
  QDisplay* display;
  QAppPrefs prefs;
  QWindowManager* wm;
  QFont *font, *fixedFont;
  QShell* shell;
  QScale* scaler;
  QCursor* shellCursor;
  QStateManager* stateManager;
  QEvent* currentEvent;
  uint32_t eventSerial;
  int32_t stepDepth;  // Steps running on the event path (nested loops)
  bool resting;
  bool frameTaken;      // the idle procedure of this step draws
  uint64_t frameDueAt;  // monotonic ms of the next asked-for frame; UINT64_MAX none
  int32_t modifiers;
  int32_t mouseX, mouseY;
  int32_t buttons;
  QLanguage* language;
  QBC* bc;
  QCursor* bcCursor;
  QFXManager* fxManager[FX_MANAGERS];
  QGelList* gelList;

  struct Shot {
    QDraw* window;
    qstring file;
  };
  std::vector<Shot> shots;
  qstring screenshotDir;
};

// The application frame, null when there is none.
extern QApp* app;

// QApp::AddCleanupProc of the application; false when there is none (for
// libraries that register their clean-up on first use).
bool QAppAddCleanupProc(void (*proc)());
