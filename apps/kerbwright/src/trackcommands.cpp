// The track commands: "Select track", "Reload track (Shift-L)" and "Save
// track (Shift-S)", with the progress dialogs and the last-track setting.
#include <cstdio>
#include <string>

#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <marl/dglobal.h>
#include <marl/dtexturepool.h>
#include <tessel/qapp.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qprogressdialog.h>
#include <tessel/qshell.h>
#include <tessel/qstringdialog.h>
#include <tessel/qtextdialog.h>

#include "editor.h"
#include "editormodecontext.h"
#include "edittrack.h"
#include "splinemodes.h"
#include "tracksave.h"

namespace {

constexpr int kKeyPageDown = 0x22;
// Objects that did not load named in the message; the rest are counted.
constexpr int kFailuresShown = 12;

void Notice(const char* title, const char* text) {
  QMessageDlg(title, text, 1);
}

}  // namespace

qstring LastTrackSetting(const QInfo& settings) {
  qstring last;
  settings.GetString("track.lasttrack", last, "");
  return last.IsEmpty() || VTrack::IsValidName(last.cstr()) ? last : qstring();
}

bool CheckLastTrackSetting(const QInfo& settings) {
  qstring last;
  settings.GetString("track.lasttrack", last, "");
  if (last.IsEmpty() || VTrack::IsValidName(last.cstr())) return true;
  qwarn("Kerbwright: track.lasttrack (%s) is not a plain track name; ignored", last.cstr());
  return false;
}

const char* RefuseTrackName(const char* name) {
  if (!name || !*name) return "Track not found";
  if (!VTrack::IsValidName(name)) return VTrack::NameRule();
  if (!VTrack::Exists(name)) return "Track not found";
  return nullptr;
}

bool OpenTrack(const qstring& name) {
  qstring chosen = name;
  bool ask = chosen.IsEmpty();
  for (;;) {
    if (ask) {
      char buffer[81];
      std::snprintf(buffer, sizeof buffer, "%s", editor.track ? editor.track->name.cstr() : "");
      if (!QStringDlg("Select track", "Enter the track name", buffer, sizeof buffer)) return false;
      chosen = buffer;
    }
    const char* refused = RefuseTrackName(chosen.cstr());
    if (!refused) break;
    Notice("Error", refused);
    ask = true;
  }
  // The name goes to the track as it is; the settings only remember it.
  editor.trackName = chosen;
  editor.settings->SetString("track.lasttrack", chosen.cstr());
  editor.settings->Write();
  SelectTrack(chosen.cstr());
  ResetView();
  ReloadTrack();
  return true;
}

void ReloadTrack() {
  editor.paintEnabled = false;
  editor.progress =
      new QProgressDialog(app->GetShell(), QRect(100, 100, 400, 150), "Loading", "Loading models.");
  editor.progress->Create();
  NewTrack();
  editor.track->SetProgress(LoadProgress);
  if (!editor.track->Load()) {
    Notice("Error", "Can't load track!");
    DeleteTrack();
  }
  if (editor.track) {
    editor.track->SetProgress(nullptr);
    // Again with what was loaded (the track cameras of the scene).
    if (VScene* scene = editor.manager ? editor.manager->GetScene() : nullptr) scene->SetTrack(editor.track);
  }
  delete editor.progress;
  editor.progress = nullptr;
  editor.modified = false;
  if (editor.track) {
    for (int i = 0; i < editor.track->GetNodeCount(); i++)
      if (!editor.track->IsNodeValid(i))
        qwarn("Track node %d (%s) is bad!", i, editor.track->GetNode(i)->file.cstr());
    if (editor.modes[6]) editor.modes[6]->Key(kKeyPageDown);
    editor.paintEnabled = true;
  }
  editor.camera->Stop();
  // Models that did not load are missing from the view: the user hears of
  // it here, not only in the log.
  const std::string missing = editor.track ? editor.track->DescribeLoadFailures(kFailuresShown) : "";
  if (!missing.empty()) ShowMessage("Warning", missing.c_str());
}

bool LoadProgress(int done, int total, const char* text) {
  if (!editor.progress) return true;
  editor.progress->SetText(text);
  editor.progress->SetProgress(done, total);
  PaintFrame();
  return editor.progress->Poll();
}

void NewTrack() {
  DeleteTrack();
  editor.track = new EditTrack();
  // The track reaches the engine (settings, time of day, scene graph)
  // through the manager it is handed.
  if (editor.manager && editor.manager->IsValid()) editor.track->SetEngine(editor.manager);
  // The scene paints and looks at the open track.
  if (VScene* scene = editor.manager ? editor.manager->GetScene() : nullptr) scene->SetTrack(editor.track);
  editor.pickStart.SetToZero();
  editor.pickEnd.SetToZero();
  editor.selectedSplineLine = -1;
  ResetModeSelections();
  ResetSplineModeSelections();
  SelectTrack(editor.trackName.cstr());
}

void DeleteTrack() {
  VScene* scene = editor.manager ? editor.manager->GetScene() : nullptr;
  if (scene && scene->GetTrack() == editor.track) scene->SetTrack(nullptr);
  delete editor.track;
  editor.track = nullptr;
  if (DTexturePool* pool = marlGetDGlobal()->GetTexturePool()) pool->Clear();
}

bool SaveTrack() {
  switch (GetTrackSavePolicy(editor.track)) {
    case TrackSavePolicy::REFUSE:
      if (editor.track) Notice("Error", "No track is loaded; nothing was saved.");
      return false;
    case TrackSavePolicy::ASK:
      if (QMessageDlg("Save track",
                      "The track was only partly loaded (loading was cancelled).\n"
                      "Saving it replaces the track's files with the part that was loaded.\n"
                      "Save anyway?",
                      0) != 1)
        return false;
      break;
    case TrackSavePolicy::SAVE:
      break;
  }
  QProgressDialog* d = new QProgressDialog(app->GetShell(), QRect(100, 100, 400, 100), "Saving",
                                           "Saving track definition.", QProgressDialog::NO_CANCEL);
  d->Create();
  const bool ok = WriteTrack(editor.track, &editor.modified);
  delete d;
  if (ok)
    Notice("Notice", "Track saved");
  else
    Notice("Error", "Can't save track!");
  return ok;
}
