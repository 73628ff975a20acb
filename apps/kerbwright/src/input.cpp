// The editor's event procedure: the host key table, widget clicks, camera
// drags, picks and the editor's keys.
#include <cmath>

#include <engine/session/hosthooks.h>
#include <engine/session/vmanager.h>
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcheck.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <tessel/qradio.h>
#include <tessel/qshell.h>
#include <world/worldscene.h>

#include "editor.h"
#include "edittrack.h"
#include "splinemodes.h"

namespace {

// Key codes carry the modifier above the low byte: 0x10000 for Shift, 0x40000 for Ctrl. 0x10051 is
// thus Shift with 'Q' (0x51), and a plain Q does not match it.
enum Key {
  KEY_SHIFT_Q = 0x10051,
  KEY_I = 'I',
  KEY_F9 = 0x78,
  KEY_G = 'G',
  KEY_M = 'M',
  KEY_SHIFT_L = 0x1004C,
  KEY_SHIFT_S = 0x10053,
  KEY_F1 = 0x70,
  KEY_F7 = 0x76,
  KEY_ADD = 0x6B,
  KEY_SUBTRACT = 0x6D,
  KEY_NUMPAD7 = 0x67,
  KEY_NUMPAD8 = 0x68,
  KEY_NUMPAD9 = 0x69,
  KEY_Z = 'Z',
  KEY_CTRL_V = 0x40056,
  KEY_CTRL_W = 0x40057,
  KEY_E = 'E',
  KEY_O = 'O',
};

bool Orbiting() {
  return editor.orbitCheck && editor.orbitCheck->GetState();
}

// The eye position and distance 20 are defaults that stay when no model is selected; CentreOrbit
// replaces both when there is one, so it must run after them. The zero turn then applies the
// result to the view.
void StartOrbit() {
  editor.orbit.baseDistance = 20;
  editor.orbit.centre = editor.camera->transform.pos;
  CentreOrbit();
  OrbitView(0, 0);
}

void RunCommand(int i) {
  switch (i) {
    case EditorState::CMD_SELECT_TRACK:
      OpenTrack(qstring());
      break;
    case EditorState::CMD_RELOAD_TRACK:
      ReloadTrack();
      break;
    case EditorState::CMD_SAVE_TRACK:
      if (editor.track) SaveTrack();
      break;
    case EditorState::CMD_SPLITTER:
    case EditorState::CMD_CUT_ASE:
    case EditorState::CMD_CUT_MULTISUB:
    case EditorState::CMD_TEMPLATE_SHD:
    case EditorState::CMD_AUTO_ASE_TO_DOF:
    case EditorState::CMD_CONVERT_SCGT:
    case EditorState::CMD_IMPORT_DOF:
    case EditorState::CMD_ADD_LIGHTING:
    case EditorState::CMD_ASE_BATCH:
    case EditorState::CMD_OPTIMIZE_DOFS:
      RunToolCommand(i);
      break;
    default:
      // The import and conversion commands come with their own tools.
      break;
  }
}

// Returns true only when the click has just switched the orbit on. Other clicks are matched by
// window pointer against the button arrays, whose index is the command, mode or operation number.
bool HandleWidget(QEvent* e) {
  QWindow* w = e->win;
  if (w && w == editor.orbitCheck) {
    if (editor.orbitCheck->GetState()) {
      StartOrbit();
      return true;
    }
    return false;
  }
  bool command = false;
  for (int i = 0; i < EditorState::COMMANDS; i++)
    if (w == editor.commandButtons[i]) {
      RunCommand(i);
      command = true;
      break;
    }
  if (!command && (editor.mode == 6 || editor.mode == 4) && editor.modes[editor.mode])
    editor.modes[editor.mode]->Widget(w);
  for (int i = 0; i < EditorState::MODES; i++)
    if (w == editor.modeRadios[i]) SetMode(i);
  for (int i = 0; i < EditorState::OPERATIONS; i++)
    if (w == editor.operationButtons[i] && editor.mode >= 0 && editor.mode <= 5 && editor.modes[editor.mode])
      editor.modes[editor.mode]->Operation(i);
  return false;
}

// The button combinations are tested from most to least specific: both buttons move vertically,
// Shift with button 1 drags the pick line's end, button 1 alone slides over the ground, button 3
// turns. Testing a single button first would hide the two-button drag.
void HandleMotion(QEvent* e, int modifiers) {
  const int dx = e->x - editor.lastX, dy = e->y - editor.lastY;
  ViewTransform& v = editor.camera->transform;
  const bool ctrl = (modifiers & QK_CTRL) != 0;
  const unsigned b1 = 1, b3 = 4;
  if ((editor.buttons & (b1 | b3)) == (b1 | b3)) {
    if (Orbiting()) {
      const float d = editor.orbit.baseDistance != 0 ? editor.orbit.baseDistance : 1;
      // Scaled by the distance so that near and far objects move alike on screen: 72 pixels at
      // distance 30 give 50 units, at distance 15 they give 25.
      float step = float(dy) * 400.0f / 576.0f * d / 30.0f;
      if (ctrl) step *= 0.1f;
      editor.orbit.centre.y -= step;
      OrbitView(0, 0);
    } else {
      v.pos.y -= float(dy) * 400.0f / 576.0f;
    }
  } else if ((editor.buttons & b1) && (editor.pressModifiers & QK_SHIFT)) {
    int x = e->x, y = e->y;
    WindowToView(&x, &y);
    // UnProject counts y from the bottom of the window while events count it from the top, hence
    // the flip.
    PickScreen(x, app->GetShell()->GetHeight() - y, v.pos, &editor.pickEnd);
    if (RoadSplineLineSelectionActive()) RoadSplineSelectCrossed(editor.pickStart, editor.pickEnd);
  } else if (editor.buttons & b1) {
    const float h = v.heading / 57.29578f;
    // Both axes leave out the pitch, so a drag keeps its height even when the view looks steeply
    // down.
    const DVector3 right(std::cos(h), 0, std::sin(h));
    const DVector3 forward(-std::sin(h), 0, std::cos(h));
    const float sx = float(dx) * 200.0f / 720.0f, sy = float(dy) * 200.0f / 576.0f;
    if (Orbiting()) {
      // At distance 20 the factor is 1, so 36 pixels across shift the centre by 10 units. Ctrl
      // makes this drag ten times finer, whereas in the free view below it makes it five times
      // faster.
      float k = editor.orbit.baseDistance != 0 ? 0.05f * editor.orbit.baseDistance : 1.0f;
      if (ctrl) k *= 0.1f;
      editor.orbit.centre += forward * (-sy * k) + right * (-sx * k);
      OrbitView(0, 0);
    } else {
      const float k = ctrl ? 5.0f : 1.0f;
      v.pos += DVector3(forward.x * -sy, 0, forward.z * -sy) * k + right * (-sx * k);
    }
  } else if (editor.buttons & b3) {
    float sx = float(dx) * 200.0f / 720.0f, sy = float(dy) * 200.0f / 576.0f;
    if (Orbiting()) {
      if (ctrl) {
        sx /= 25;
        sy /= 25;
      }
      OrbitView(sx, sy);
    } else {
      v.pitch += float(dy) * 200.0f / 576.0f;
      // While the camera flies, Step turns the heading from the pointer position, so the drag adds
      // to the pitch alone.
      if (!editor.camera->IsMoving()) v.heading += float(dx) * 300.0f / 720.0f;
    }
  }
  // Updated on every motion, with or without a button, so that the next delta holds only the new
  // movement.
  editor.lastX = e->x;
  editor.lastY = e->y;
}

// Reached only with a track loaded, since eventFunc returns earlier without one; that is why
// saving needs no check here, unlike in RunCommand.
void HandleKey(int n) {
  ViewTransform& v = editor.camera->transform;
  const bool orbit = Orbiting();
  // The function key codes are consecutive, so the difference is the mode index: F3 is 0x72 and
  // gives 2.
  if (n >= KEY_F1 && n <= KEY_F7) {
    SetMode(n - KEY_F1);
    return;
  }
  switch (n) {
    case KEY_SHIFT_Q:
      app->Exit(0);
      break;
    case KEY_G:
      GotoPick();
      break;
    case KEY_M:
      SetMode((editor.mode + 1) % EditorState::MODES);
      break;
    case KEY_SHIFT_L:
      ReloadTrack();
      break;
    case KEY_SHIFT_S:
      SaveTrack();
      break;
    case KEY_ADD:
      if (orbit) {
        // The two zoom steps are not exact inverses: one of each leaves 0.95 * 1.05 = 0.9975 of
        // the zoom.
        editor.orbit.zoom *= 0.95f;
        OrbitView(0, 0);
      } else {
        editor.camera->fov += 1;
      }
      break;
    case KEY_SUBTRACT:
      if (orbit) {
        editor.orbit.zoom *= 1.05f;
        OrbitView(0, 0);
      } else {
        editor.camera->fov -= 1;
      }
      break;
    case KEY_NUMPAD7:
      v.roll -= 1;
      break;
    case KEY_NUMPAD8:
      v.roll = 0;
      break;
    case KEY_NUMPAD9:
      v.roll += 1;
      break;
    case KEY_CTRL_V:
      editor.overlayText = !editor.overlayText;
      break;
    case KEY_E:
      // Works with the orbit check off too, and resets the zoom to 2 even when no model is
      // selected.
      CentreOrbit();
      OrbitView(0, 0);
      break;
    case KEY_O:
      // Switching off changes only the check and leaves the view where it is; switching on starts
      // the orbit as a click on the check does.
      if (orbit) {
        editor.orbitCheck->SetState(0);
      } else {
        editor.orbitCheck->SetState(1);
        StartOrbit();
      }
      break;
    case KEY_I:
      RunModelKey(KEY_I);
      break;
    case KEY_CTRL_W:
      RunModelKey(KEY_CTRL_W);
      break;
    default:
      // F9 and Z (renderer switches) belong to the scene renderer.
      break;
  }
}

}  // namespace

bool eventFunc(QEvent* e) {
  const int modifiers = app ? app->GetModifiers() : 0;
  // The table is filled before any early return, so a release that another handler consumes still
  // clears its key; otherwise the camera would go on accelerating. The mask drops the modifier
  // bits: 0x10026 sets entry 0x26, the Up arrow.
  if (e->type == QEvent::KEYPRESS) HostKeyState[e->n & 0xFF] = 1;
  if (e->type == QEvent::KEYRELEASE) HostKeyState[e->n & 0xFF] = 0;
  if (editor.mode == 3 && editor.modes[3] && editor.modes[3]->PreEvent(e)) return true;
  // Clicks are handled ahead of the track check below, so the command buttons work with no track
  // loaded.
  if (e->type == QEvent::CLICK) return HandleWidget(e);
  // The projector warp or blend mask being edited takes its keys and mouse
  // first, so adjusting them does not also move the view.
  WorldScene* graph = editor.manager ? editor.manager->GetSceneGraph() : nullptr;
  if (graph && graph->ProcessEditEvent(e)) return true;
  if (!editor.track) return false;
  QWindow* shell = app ? app->GetShell() : nullptr;
  // The pointer that steers the flying camera, in the window's coordinates.
  if (e->type == QEvent::MOTIONNOTIFY && e->win == shell) {
    editor.mouseX = e->x;
    editor.mouseY = e->y;
  }
  switch (e->type) {
    case QEvent::WHEEL:
      if (Orbiting()) {
        // An e->x of 120 at distance 25 gives 0.024 * 5 = 0.12, taking the zoom from 2 to 1.88.
        // The floor of 0.01 keeps it from reaching zero or turning negative.
        float step = float(e->x) / 5000.0f * std::sqrt(std::fabs(editor.orbit.baseDistance));
        if (modifiers & QK_CTRL) step *= 0.1f;
        editor.orbit.zoom = std::fmax(editor.orbit.zoom - step, 0.01f);
        OrbitView(0, 0);
      }
      return false;
    case QEvent::BUTTONPRESS:
      if (e->win != shell) return false;
      editor.lastX = e->x;
      editor.lastY = e->y;
      // Button n sets bit n - 1, so button 3 gives 4, the b3 of HandleMotion. The mask keeps the
      // shift count within 0..31.
      editor.buttons |= 1u << ((e->n - 1) & 31);
      editor.pressModifiers = modifiers;
      if (e->n == 1 && (modifiers & QK_SHIFT)) {
        int x = e->x, y = e->y;
        WindowToView(&x, &y);
        PickScreen(x, shell->GetHeight() - y, editor.camera->transform.pos, &editor.pickStart);
        // The line starts with no length; dragging then moves only its end.
        editor.pickEnd = editor.pickStart;
      }
      // Holding Ctrl keeps the lines selected so far, so a further drag can add to them.
      if (RoadSplineLineSelectionActive() && !(modifiers & QK_CTRL)) RoadSplineClearLineSelection();
      return false;
    case QEvent::BUTTONRELEASE:
      // The window is not tested, so a drag that ends over a widget still lets go of its button.
      editor.buttons &= ~(1u << ((e->n - 1) & 31));
      return false;
    case QEvent::MOTIONNOTIFY:
      HandleMotion(e, modifiers);
      return true;
    case QEvent::KEYPRESS: {
      // Copied first, so the test after Key refers to the mode that received the key even if Key
      // switches modes.
      const int mode = editor.mode;
      if (mode >= 0 && mode < EditorState::MODES && editor.modes[mode]) {
        const bool consumed = editor.modes[mode]->Key(e->n);
        // Only mode 6 can keep a key from the editor; in the other modes a key the mode has used
        // still reaches both handlers below.
        if (mode == 6 && consumed) return true;
      }
      HandleKey(e->n);
      editor.camera->HandleKey(e->n);
      return false;
    }
    default:
      return false;
  }
}
