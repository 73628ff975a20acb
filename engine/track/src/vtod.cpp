/*
 * Holds curves of light and sky values over the hours of a day and lets them be edited while the
 * track runs. LoadBatch() reads the curves and RegenerateTables() turns them into the lookup
 * tables that GetValue() reads. The editor works on the same curve objects: a change sets its
 * CHANGED flag, and EditorApply() then rebuilds the tables and sets the sun's time again so that
 * the new values show.
 */
#include <engine/track/vtod.h>

#include <engine/track/pcurved.h>
#include <engine/track/vsun.h>

#include <dynel/plut.h>
#include <tessel/qcomm.h>
#include <tessel/qevent.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <tessel/qcurve.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>

namespace {

const char* const kNames[VTOD::MAX_CURVE] = {
    "exposure",      "exposure_factor",   "rayleigh",      "mie",           "sun_diffuse_r",
    "sun_diffuse_g", "sun_diffuse_b",     "sun_ambient_r", "sun_ambient_g", "sun_ambient_b",
    "sun_intensity", "extinction_factor", "night"};

// The editor's message channel: each line to the host's print.
class TodEditorComm : public QComm {
 public:
  explicit TodEditorComm(std::function<void(const char*)> p) : QComm(int(CALLBACK)), print(std::move(p)) {}
  int OutLine(const char* text) override {
    if (print) print(text);
    return 0;
  }

 private:
  std::function<void(const char*)> print;
};

}  // namespace

VTOD::VTOD() = default;

VTOD::~VTOD() {
  // The editor was given pointers to the curves, so it has to go before they are freed.
  CloseEditor();
  for (int n = 0; n < MAX_CURVE; n++) Free(n);
}

const char* VTOD::GetCurveName(int n) {
  return n >= 0 && n < MAX_CURVE ? kNames[n] : "";
}

void VTOD::Free(int n) {
  delete curve[n];
  curve[n] = nullptr;
  delete lut[n];
  lut[n] = nullptr;
}

// Replaces all curves and tables. A curve without a file gets an empty curve and a warning, and
// the result is true even then.
bool VTOD::LoadBatch(const char* folderName, const char* fallbackFolder) {
  qdbg("VTOD:LoadBatch(%s)\n", folderName ? folderName : "");
  folder = folderName ? folderName : "";
  for (int n = 0; n < MAX_CURVE; n++) {
    Free(n);
    LoadCurve(folderName, fallbackFolder, kNames[n], &curve[n], &lut[n]);
  }
  qdbg("VTOD:LoadBatch(); generating luts\n");
  RegenerateTables();
  return true;
}

// Tries the folder first, then the fallback. Both outputs are overwritten with new objects that
// the caller owns, even when the result is false, so old ones must be freed beforehand. The table
// stays unfilled until RegenerateTables().
bool VTOD::LoadCurve(const char* folder, const char* fallbackFolder, const char* name, QCurve** outCurve,
                     PLut** outLut) {
  qstring path = folder ? folder : "";
  path += "/";
  path += name;
  path += ".crv";
  if (!QFileExists(path.cstr()) && fallbackFolder) {
    path = fallbackFolder;
    path += "/";
    path += name;
    path += ".crv";
  }
  const bool found = QFileExists(path.cstr());
  if (!found) qwarn("VTOD:LoadCurve: can't find '%s'", path.cstr());
  QInfo* info = new QInfo(path.cstr(), found ? 0 : QInfo::QUIET);  // missing: an empty tree
  *outCurve = new QCurve();
  (*outCurve)->Load(info, "curve");
  delete info;
  *outLut = new PLut(LUT_SIZE);
  return found;
}

void VTOD::RegenerateTables() {
  for (int n = 0; n < MAX_CURVE; n++)
    if (curve[n] && lut[n]) lut[n]->FromCurve(curve[n]);
}

// Returns 0 without a table, which looks like a real value. Callers that need to tell the
// difference check GetLut() first, as VSun does.
float VTOD::GetValue(int n, float hours) const {
  const PLut* l = GetLut(n);
  return l ? l->GetValue(hours) : 0.0f;
}

bool VTOD::OpenEditor(std::function<void(const char*)> print, int windowWidth, int windowHeight) {
  if (editor) return false;
  editorOutput = std::make_unique<TodEditorComm>(std::move(print));
  editor = windowWidth > 0 && windowHeight > 0 ? std::make_unique<PCurved>(windowWidth, windowHeight)
                                               : std::make_unique<PCurved>();
  for (int n = 0; n < MAX_CURVE; n++)
    if (curve[n]) editor->AddGhostCurve(curve[n]);
  editor->SelectCurve(editor->GetCurve(0));
  editor->SetOutput(editorOutput.get());
  // The track's folder takes every saved curve; without one a curve goes
  // back to its own file.
  editor->SetSavePath([this](const QCurve* c) -> qstring {
    if (folder.IsEmpty()) return qstring();
    for (int n = 0; n < MAX_CURVE; n++)
      if (curve[n] == c) return folder + "/" + kNames[n] + ".crv";
    return qstring();
  });
  return true;
}

void VTOD::CloseEditor() {
  // The editor holds a plain pointer to the output, so it is destroyed first.
  editor.reset();
  editorOutput.reset();
}

void VTOD::EditorPrint(const char* text) {
  if (editorOutput) editorOutput->OutLine(text);
}

// The editor sees each event first. True is returned only for the exit and time step keys; an
// event the editor handles itself, and the N key, give false.
bool VTOD::EditorEvent(QEvent* e) {
  if (!editor || !e) return false;
  if (editor->HandleEvent(e) || e->type != QEvent::KEYPRESS) return false;
  switch (e->n) {
    case KEY_ESCAPE:
      EditorPrint("Exiting TOD editor\n");
      CloseEditor();
      return true;
    case KEY_N: {
      QCurve* c = editor->GetCurrent();
      const int h = editor->highlighted;
      if (!c || h < 0 || h >= c->GetCount() || !numericPrompt) return false;
      char buf[256];
      std::snprintf(buf, sizeof(buf), "%f", double(c->GetPoint(h)->y));
      if (!numericPrompt(buf, int(sizeof(buf)))) return false;
      // The answer must be a number; it is held to the range dragging
      // keeps to.
      char* end = nullptr;
      const double v = std::strtod(buf, &end);
      while (end && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) end++;
      if (end == buf || !end || *end || !std::isfinite(v)) {
        EditorPrint("Not a number; the point is unchanged\n");
        return false;
      }
      // The curve may have changed under the dialog (it runs the frame).
      if (editor && editor->GetCurrent() == c && h < c->GetCount()) {
        float y = float(v);
        // The limits apply only if the curve has a real range.
        if (c->GetYMax() > c->GetYMin()) {
          if (y < c->GetYMin()) y = c->GetYMin();
          if (y > c->GetYMax()) y = c->GetYMax();
        }
        c->GetPoint(h)->y = y;
        // Makes the next EditorApply() rebuild the tables.
        editor->flags |= PCurved::CHANGED;
      }
      return false;
    }
    case KEY_BRACKET_OPEN:
      StepTime(-STEP_SECONDS);
      return true;
    case KEY_BRACKET_CLOSE:
      StepTime(STEP_SECONDS);
      return true;
    case KEY_BRACKET_OPEN | QK_SHIFT:
      StepTime(-FAST_STEP_SECONDS);
      return true;
    case KEY_BRACKET_CLOSE | QK_SHIFT:
      StepTime(FAST_STEP_SECONDS);
      return true;
    default:
      return false;
  }
}

void VTOD::StepTime(int d) {
  VSun* sun = GetSun();
  if (!sun) return;
  // Any step wraps into the day (a step of more than a day too).
  int t = (sun->GetTimeOfDay() + d) % 86400;
  if (t < 0) t += 86400;
  sun->SetTimeOfDay(t, true);
}

void VTOD::EditorApply() {
  if (!editor) return;
  VSun* sun = GetSun();
  // The editor's hour follows the sun on every call, even when no curve has changed.
  if (sun) editor->currentHour = float(sun->GetTimeOfDay()) / 3600.0f;
  if (!(editor->flags & PCurved::CHANGED)) return;
  RegenerateTables();
  if (sun) {
    int t = sun->GetTimeOfDay();
    QCurve* c = editor->GetCurrent();
    if (c && editor->dragged >= 0 && editor->dragged < c->GetCount()) {
      // The dragged point's hour, held to the day.
      const float x = c->GetPoint(editor->dragged)->x * 3600.0f;
      // While a point is dragged the sun moves to its hour, so the edit is seen in its own light:
      // x = 13.5 gives 48600 seconds. The negated test sends NaN to 0.
      t = !(x > 0) ? 0 : x >= 86399.0f ? 86399 : int(x);
    }
    sun->SetTimeOfDay(t, true);
  }
  editor->flags &= ~PCurved::CHANGED;
}
