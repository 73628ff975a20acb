// The model-tool commands of the command band: "Splitter", "Cut ASE apart",
// "Cut Multisub ASE", "Make track_template.shd" and "Auto - Ase To Dof",
// over the frame's dialogs.
#include <kerbwright_tools/batchcommands.h>
#include <kerbwright_tools/modelconvert.h>
#include <kerbwright_tools/toolprogress.h>
#include <kerbwright_tools/tracksplitter.h>

#include <engine/session/vmanager.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qeval.h>
#include <tessel/qfiledialog.h>
#include <tessel/qos.h>
#include <tessel/qprogressdialog.h>
#include <tessel/qshell.h>
#include <tessel/qtextdialog.h>

#include <cstdio>
#include <memory>

#include "editor.h"
#include "edittrack.h"

namespace {

// The tools' progress dialog at (100, 100), 400 by 150, repainting the
// editor while it runs.
class FrameProgress : public ToolProgress {
 public:
  void Open(const char* title, const char* text) override {
    // Opening again replaces the dialog: the new one is built before the old one is destroyed.
    dialog = std::make_unique<QProgressDialog>(app->GetShell(), QRect(100, 100, 400, 150), title, text);
    dialog->Create();
  }
  void SetText(const char* text) override {
    // Text and progress that arrive before Open or after Close are dropped.
    if (dialog) dialog->SetText(text);
  }
  void SetProgress(int done, int total) override {
    if (dialog) dialog->SetProgress(done, total);
  }
  bool Poll() override {
    // The sense is the reverse of the dialog's own Poll: true here means the dialog returned
    // false. Without a dialog the answer is false as well.
    if (!dialog) return false;
    PaintFrame();
    return !dialog->Poll();
  }
  void Close() override { dialog.reset(); }

 private:
  std::unique_ptr<QProgressDialog> dialog;
};

// The conversion commands' host: the frame's dialogs, the loaded track and
// the engine's scene graph.
class FrameConvertHost : public ModelConvertHost {
 public:
  bool Confirm(const char* title, const char* text) override { return QMessageDlg(title, text) == 1; }
  void Message(const char* title, const char* text) override { ShowMessage(title, text); }
  bool AskString(const char* title, const char* question, const char* initial, int maxLength,
                 qstring& result) override {
    char answer[ModelConvert::MAX_FILTER + 1];
    // The size counts the terminating zero and never exceeds the buffer: a maxLength of 10 gives
    // 11, while one above MAX_FILTER is held to MAX_FILTER + 1.
    const int size = maxLength + 1 < int(sizeof answer) ? maxLength + 1 : int(sizeof answer);
    // The :: is needed because this method hides the frame's function of the same name. On a
    // cancelled prompt, result keeps its old value.
    if (!::AskString(title, question, initial, answer, size)) return false;
    result = answer;
    return true;
  }
  bool OpenViewer(const char* path) override { return QNotePad(path); }
  VTrackVRML* GetTrack() override { return editor.track; }
  // Null until the editor has a manager, so the converter can be built before the engine is up.
  WorldScene* GetScene() override { return editor.manager ? editor.manager->GetSceneGraph() : nullptr; }
  ToolProgress* GetProgress() override { return &progress; }
  void MakeContextCurrent() override {
    // Does nothing while the application, its shell or the canvas is still missing.
    if (app && app->GetShell() && app->GetShell()->GetCanvas()) app->GetShell()->GetCanvas()->Select();
  }

 private:
  FrameProgress progress;
};

// The editor keeps one converter: its import filter lasts as long as the
// editor.
ModelConvert& Converter() {
  // Both are built on the first call. The host comes first because the converter is constructed
  // with it; statics are destroyed in reverse order, so the host also outlives the converter.
  static FrameConvertHost host;
  static ModelConvert convert(host);
  return convert;
}

// Answers the batch commands with the frame's dialogs and the open track, and passes ASE
// conversion on to the shared converter. RunToolCommand makes a new one for each command, so
// nothing kept here lasts into the next command; the converter's state does.
class FrameBatchHost : public BatchHost {
 public:
  bool ChooseFile(const char* title, const char* key, qstring& path) override {
    char result[1024] = "";
    // The path is assigned only after a file was chosen; a cancelled dialog leaves the caller's
    // string alone.
    if (!QFileDlg(title, editor.settings, key, result)) return false;
    path = result;
    return true;
  }
  void Message(const char* title, const char* text) override { ShowMessage(title, text); }
  void ErrorBox(const char* text) override { ::ErrorBox(text); }
  bool Confirm(const char* title, const char* text) override { return QMessageDlg(title, text) == 1; }
  bool OpenViewer(const char* path) override { return QNotePad(path); }
  VTrackVRML* GetTrack() override { return editor.track; }
  const char* GetTrackName() override { return editor.trackName.cstr(); }
  ToolProgress* GetProgress() override { return &progress; }
  // Into the track folder, without asking.
  bool ConvertAseBatch(const char* sourceFolder, bool optimize) override {
    // Progress of this conversion shows through the converter's own host, not through the progress
    // member below. The direct CMD_ASE_BATCH command differs in passing true as the second
    // argument.
    return Converter().ConvertAseBatch("", false, optimize, sourceFolder);
  }

 private:
  FrameProgress progress;
};

}  // namespace

// Asks for a cell size, splits the open track and reports the outcome. It checks for a track
// itself, so RunToolCommand calls it unconditionally.
void SplitTrackCommand() {
  if (!editor.track) {
    ShowMessage("Error", "There is no track yet.");
    return;
  }
  // Declared before the splitter, which is given its address, so that it is destroyed after it.
  FrameProgress progress;
  TrackSplitter splitter(editor.track, nullptr, &progress);
  char answer[64];
  // The buffer serves as both the proposed text and the place for the answer, so the default must
  // be in it before the prompt opens.
  std::snprintf(answer, sizeof answer, "%d", int(TrackSplitter::DEFAULT_CELL_SIZE));
  if (!AskString("Split track", "Enter cellsize in meters", answer, answer, sizeof answer)) return;
  splitter.SetCellSize(float(Eval(answer)));
  // Success and failure each get a message, but a cancelled split ends silently, since the user
  // already knows.
  if (splitter.Split()) {
    ShowMessage("Success", "Track has been split succesfully; check output/*.dof");
  } else if (!splitter.WasCancelled()) {
    char text[160];
    std::snprintf(text, sizeof text, "%d models written, %d could not be written; see the log.",
                  splitter.GetWritten(), splitter.GetFailures());
    ::ErrorBox(text);
  }
}

void RunToolCommand(int command) {
  // The host must exist before the commands that are constructed on it, and both last until the
  // command returns.
  FrameBatchHost host;
  BatchCommands commands(host);
  switch (command) {
    case EditorState::CMD_SPLITTER:
      SplitTrackCommand();
      break;
    case EditorState::CMD_CUT_ASE:
      commands.CutAseApartCommand();
      break;
    case EditorState::CMD_CUT_MULTISUB:
      commands.CutMultisubAse("", "", true);
      break;
    case EditorState::CMD_TEMPLATE_SHD:
      commands.MakeTrackTemplateShd();
      break;
    case EditorState::CMD_AUTO_ASE_TO_DOF:
      commands.AutoAseToDof();
      break;
    // The import and conversion commands run only with a track.
    case EditorState::CMD_CONVERT_SCGT:
      if (editor.track) Converter().ConvertScgtWrl();
      break;
    case EditorState::CMD_IMPORT_DOF:
      // The order of the test matters: without a track no import starts, and only a successful
      // import removes the collision cache and marks the track modified.
      if (editor.track && Converter().ImportDOFs("", false, "")) {
        commands.DeleteCollisionCache();
        SetModified();
      }
      break;
    case EditorState::CMD_ADD_LIGHTING:
      if (editor.track) Converter().AddLightingToAll();
      break;
    case EditorState::CMD_ASE_BATCH:
      if (editor.track) Converter().ConvertAseBatch("", true, true, "");
      break;
    case EditorState::CMD_OPTIMIZE_DOFS:
      if (editor.track) Converter().OptimizeAllDofs();
      break;
    default:
      break;
  }
}

// Runs the import or export bound to a key, and ignores other keys. Only the import can mark the
// track modified; the export leaves the flag alone.
void RunModelKey(int key) {
  if (!editor.track) return;
  if (key == 'I') {
    // The collision cache stays: only the command button removes it.
    if (Converter().ImportDOFs("", false, "")) SetModified();
  } else if (key == 0x40057) {
    Converter().ExportTrackWrl();
  }
}
