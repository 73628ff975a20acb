/*
 * Runs the batch jobs behind the tool's commands: cutting ASE files, writing shader templates,
 * turning an ASE into DOF files in one go and deleting a cached collision file. Questions,
 * messages and the track itself go through the shared host, while ASECutter does the cutting.
 * AutoAseToDof() chains the others: it cuts into a temporary folder through CutMultisubAse(), has
 * the host convert the pieces, then cleans the folder up whether or not that worked.
 */
#include <kerbwright_tools/asecutter.h>
#include <kerbwright_tools/batchcommands.h>
#include <kerbwright_tools/toolviewer.h>

#include <engine/track/vtrackvrml.h>
#include <tessel/qdebug.h>
#include <tessel/qdirectory.h>
#include <tessel/qfile.h>
#include <tessel/qos.h>

#include <cstring>
#include <string>

void BatchCommands::CutAseApartCommand() {
  qstring path;
  if (!host.ChooseFile("Cut ASE apart", "cutase", path)) return;
  ASECutter cutter(host.GetProgress());
  cutter.SetMessageHandler([this](const char* t, const char* x) { host.Message(t, x); });
  if (!cutter.ASECut(path.cstr())) {
    host.ErrorBox("Failed to cut ASE apart");
    return;
  }
  qstring cwd;
  QGetCurrentDir(cwd);
  qstring text("Split ASE files are in ");
  text += cwd;
  // ASECut() is given no output folder, so the place is put together here from the working folder.
  text += "/output";
  host.Message("Done", text.cstr());
}

bool BatchCommands::CutMultisubAse(const char* input, const char* outFolder, bool showSummary) {
  qstring in(input ? input : "");
  // A null or empty input means asking the user. A cancelled dialog returns false without an error
  // box, unlike a cut that fails.
  if (in.IsEmpty() && !host.ChooseFile("Cut ASE-MultiSub apart", "cutase_ms", in)) return false;
  qstring out(outFolder ? outFolder : "");
  if (out.IsEmpty()) {
    // Without a track: the working folder's "output" (never the root of
    // the file system).
    if (VTrackVRML* t = host.GetTrack()) {
      out = t->GetDir();
      out += "/ase";
    } else {
      out = "output";
    }
  }
  // Warnings and errors of the cut are collected for the user.
  const bool logOpened = QLogLastOpen(MULTISUB_LOG);
  ASECutter cutter(host.GetProgress());
  cutter.SetMessageHandler([this](const char* t, const char* x) { host.Message(t, x); });
  const bool ok = cutter.ASECutMultiSub(in.cstr(), out.cstr(), showSummary);
  if (!ok) qerr("Failed to cut ASE apart");
  if (logOpened) {
    // The log is asked whether it got any text while it is still open. One with text is shown to
    // the user, an empty one is removed.
    const bool written = QLogLastWritten();
    QLogLastClose();
    if (written)
      OpenOrSayWhere(host, "warnings of the cut", MULTISUB_LOG);
    else
      QRemoveFile(MULTISUB_LOG);
  }
  if (!ok) host.ErrorBox("Failed to cut ASE apart");
  return ok;
}

void BatchCommands::MakeTrackTemplateShd() {
  VTrackVRML* track = host.GetTrack();
  if (!track) {
    host.Message("Error", "There is no track yet.");
    return;
  }
  qstring path("data/tracks/");
  path += host.GetTrackName();
  path += "/track_template.shd";
  {
    // The inner block ends the QFile's life before the path is handed to a viewer below.
    QFile f(path.cstr(), QFile::WRITE);
    if (!f.IsOpen()) {
      qstring text("Can't write ");
      text += path;
      host.ErrorBox(text.cstr());
      return;
    }
    track->GenerateShaderFile(&f);
  }
  qstring text("Shader templates written in ");
  text += path;
  host.Message("Info", text.cstr());
  // The path is opened as it is: '\' separators would not name it here.
  OpenOrSayWhere(host, "shader templates", path.cstr());
}

void BatchCommands::AutoAseToDof() {
  qstring file;
  if (!host.ChooseFile("Auto - Ase to Dof", "cutase_ms", file)) return;
  qstring folder(file);
  // A name without a folder part leaves nothing to cut off, so the working folder is used.
  if (!folder.CutFile()) folder = ".";
  // A fresh folder of our own: only what this run cut is removed from it.
  qstring temp;
  if (!QMakeTempDir(folder.cstr(), "TEMPDELETEASES", temp)) {
    host.Message("Error", "Automatic Ase to Dof failed.");
    return;
  }
  const bool optimize = host.Confirm("Optimize resulting DOF files?",
                                     "Conversion is faster without optimizations but draws slower.");
  bool ok = CutMultisubAse(file.cstr(), temp.cstr(), false);
  // Conversion is skipped after a failed cut, but the cleanup below runs in both cases because the
  // cut may have left pieces behind.
  if (ok) ok = host.ConvertAseBatch(temp.cstr(), optimize);
  QDirectory dir(temp.cstr());
  qstring name;
  while (dir.ReadFile(name)) {
    if (std::strstr(name.cstr(), ".ase") || std::strstr(name.cstr(), ".ASE")) {
      qstring p(temp);
      p += "/";
      p += name;
      QRemoveFile(p.cstr());
    }
  }
  dir.Close();
  // A folder that can't be removed gives only a warning; it doesn't turn a finished conversion
  // into a failure.
  if (!QRemoveDir(temp.cstr())) qwarn("AutoAseToDof(); can't remove folder '%s'", temp.cstr());
  if (ok)
    host.Message("Done", "Automatic Ase to Dof finished.");
  else
    host.Message("Error", "Automatic Ase to Dof failed.");
}

bool BatchCommands::DeleteCollisionCache() {
  VTrackVRML* track = host.GetTrack();
  if (!track) return false;
  qstring path(track->GetDir());
  path += "/cache/trackcollision.bin";
  // True means that a cache file was there and is now gone. No track, no file and a failed removal
  // all give false.
  return QFileExists(path.cstr()) && QRemoveFile(path.cstr());
}
