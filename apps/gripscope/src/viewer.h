// The tyre viewer program: its state (one instance, `viewer`) and the
// procedures of its frame, its controls and its reports.
//
// Frame (frame.cpp): start-up, the settings file gripscope.ini, the paint,
// event and exit procedures and the error hook.
// Controls (controls.cpp): the widgets under and beside the graph area,
// slider values, the coefficient choices and the "Open car", "Revert",
// "Save*" and "Enter numerically" commands.
// Reports (reports.cpp): "Analyse", "Export ASCII", "Export for Car.Ini"
// and the text-file viewer.
//
// Everything runs on the main thread, inside the frame's event loop; modal
// dialogs run a nested loop in which the paint procedure keeps running.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qstring.h>

#include "coefficienttable.h"

class QButton;
class QCheck;
class QInfo;
class QLabel;
class QProp;
class QRadio;
class QTitleBar;
class QWindow;
class TyreGraph;
struct QEvent;

// The program's names and texts.
constexpr const char* GRIPSCOPE_APP_NAME = "gripscope";
// The application (OS window) title: the product's program name and its web
// address (a reserved example domain: it names no real site).
constexpr const char* GRIPSCOPE_APP_TITLE = "Vorta's Gripscope - www.vorta.example";
// The title bar: product, program, tyre models and version.
constexpr const char* GRIPSCOPE_TITLE = "Vorta Gripscope (Pacejka96/MF5.2) v4.2";
constexpr const char* GRIPSCOPE_INI = "gripscope.ini";
// The settings file used when the working folder has none; "HOME:" is the
// installation folder named by the environment variable VORTA.
constexpr const char* GRIPSCOPE_HOME_INI = "HOME:bin/gripscope.ini";

struct Viewer {
  enum { GRAPHS = 3, COMMANDS = 6, FOCUS_CHOICES = 4, SHADOW_CHOICES = 2 };
  enum Command { CMD_OPEN, CMD_REVERT, CMD_SAVE, CMD_EXPORT_ASCII, CMD_EXPORT_CARINI, CMD_ANALYSE };

  QInfo* settings = nullptr;
  QTitleBar* titleBar = nullptr;
  QRect area{15, 32, 512, 512};  // the graph area, shell canvas coordinates (y down)
  qstring carName;
  TyreGraph* graph[GRAPHS] = {};

  // Widgets of the controls.
  QButton* command[COMMANDS] = {};
  QLabel* focusLabel = nullptr;
  QRadio* focusChoice[FOCUS_CHOICES] = {};
  QCheck* zoomCheck = nullptr;
  QLabel* shadowLabel = nullptr;
  QRadio* shadowChoice[SHADOW_CHOICES] = {};  // "Load (Fz)", "Camber"
  QLabel* coefficientLabel = nullptr;
  QRadio* coefficientChoice[CoefficientTable::CHOICES] = {};
  QProp* coefficientSlider = nullptr;
  QButton* enterButton = nullptr;
  QLabel* wheelLabel = nullptr;
  QProp* wheelSlider = nullptr;
  QProp* loadSlider = nullptr;
  QProp* slipRatioSlider = nullptr;
  QProp* slipAngleSlider = nullptr;
  QProp* camberSlider = nullptr;

  // Editing state.
  int focus = CoefficientTable::FOCUS_NONE;
  int row = 0;
  bool zoom = false;
  Coefficient selected{"", "coeff_descr", "", 0.0f, 2.0f, 0};

  int frameCount = 0;
};

extern Viewer viewer;

// --- Frame ---------------------------------------------------------------

// The program: start-up, then the frame's loop (never returns).
[[noreturn]] void GripscopeMain(int argc, char** argv);
// The settings tree: gripscope.ini of the working folder, else
// $VORTA/bin/gripscope.ini; with neither an empty tree that is written to
// gripscope.ini in the working folder when it changes.
QInfo* OpenSettings();
// last.car of the settings: the car to open at start, a folder name under
// data/cars. A value that is not a plain name (letters, digits, '_', '-',
// '.'; no "..") would lead the car's paths out of that folder: it is
// refused with an error and no car is opened (empty).
qstring LastCarSetting(const QInfo& settings);
void Setup();
void PaintProc();
bool EventProc(QEvent* e);
void ExitProc();
void ErrorHook(const char* text);
// Loads the car into all three graphs (the files are read once); error
// reports while loading are shown together in one dialog.
void LoadCarIntoGraphs();
// Whether the "Load (Fz)" shadow choice is selected (else "Camber").
bool ShadowVariesLoad();

// --- Controls ------------------------------------------------------------

void CreateWidgets();
void SetLoad(float newtons);
void SetSlipRatio(float ratio);
void SetSlipAngle(float degrees);
void SetCamber(float degrees);
void SelectWheel(int index);
void ApplyZoom();
void ApplyFocus();
void LabelCoefficients();
void SelectCoefficient();
float GetCoefficient();
void SetCoefficient(float value);
void ShowCoefficientValue(float value);
void SetDefaults();
void OpenCar();
void RevertCar();
void EnterNumerically();
void UpdateTitle();
// The widget clicks and value changes; true when consumed.
bool HandleControlEvent(QEvent* e);
// The model of the longitudinal graph's selected tyre (what the choices
// are labelled for).
int SelectedModel();

// --- Reports and exports -------------------------------------------------

void Analyse(bool show);
bool ExportASCII();
bool ExportCarIni();
int ShowTextFile(const char* fileName, int lines, const char* title, const char* prompt, const QRect* r);
