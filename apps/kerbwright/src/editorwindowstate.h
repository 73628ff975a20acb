// EditorWindowState: the editor's window and widgets: the window and view
// rectangles, the title bar, the overlay font and text position, the
// frame-rate counter, the command, mode and operation widgets, and the
// pointer as the event procedure last saw it.
#pragma once

#include <tessel/qrect.h>

#include "editormodestate.h"

class DFPS;
class QButton;
class QCheck;
class QFont;
class QLabel;
class QRadio;
class QTitleBar;

struct EditorWindowState {
  enum { COMMANDS = 13, OPERATIONS = 12 };
  enum Command {
    CMD_SELECT_TRACK,
    CMD_RELOAD_TRACK,
    CMD_SAVE_TRACK,
    CMD_CONVERT_SCGT,
    CMD_IMPORT_DOF,
    CMD_ADD_LIGHTING,
    CMD_ASE_BATCH,
    CMD_SPLITTER = 7,
    CMD_CUT_ASE,
    CMD_CUT_MULTISUB,
    CMD_TEMPLATE_SHD,
    CMD_AUTO_ASE_TO_DOF,
    CMD_OPTIMIZE_DOFS,
  };

  QRect windowRect{-1, -1, 640, 480};
  QRect viewRect{15, 32, 512, 512};
  QTitleBar* titleBar = nullptr;
  QFont* font = nullptr;
  DFPS* fps = nullptr;

  QButton* commandButtons[COMMANDS] = {};
  QRadio* modeRadios[EditorModeState::MODES] = {};
  QButton* operationButtons[OPERATIONS] = {};
  QCheck* orbitCheck = nullptr;
  QLabel* operationsLabel = nullptr;

  bool overlayText = true;
  int textX = 0, textY = 0;
  // The pointer in the shell window (its last motion event there).
  int mouseX = 0, mouseY = 0;
  // Mouse-drag state of the event procedure.
  int lastX = 0, lastY = 0;
  unsigned buttons = 0;
  int pressModifiers = 0;
};
