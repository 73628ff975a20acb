/*
 * Lets the user browse folders and choose a file, and remembers the choice in a settings tree.
 * Browsing changes dir, then ReadDir fills the list and copies dir, file and filter into the
 * fields. Execute either takes a path from the answer procedure or installs EventProc and steps
 * the application until result is set. EventProc is static and finds its dialog through g_running,
 * which Execute saves and restores so that runs can nest. QFileDlg adds the question before
 * replacing a file, completes the path and stores its folder and name.
 */
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qdebug.h>
#include <tessel/qedit.h>
#include <tessel/qevent.h>
#include <tessel/qfiledialog.h>
#include <tessel/qinfo.h>
#include <tessel/qlabel.h>
#include <tessel/qlistbox.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <tessel/qtextdialog.h>
#include <tessel/qtitlebar.h>
#include <tessel/qwindowmanager.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
QFileDialog* g_running = nullptr;

// The working folder, cut to the folder length the dialog keeps.
qstring WorkingFolder() {
  // One byte more than the 259 characters, for the closing 0.
  char buf[QFileDialog::MAX_DIR_CHARS + 1];
  QGetCurrentDir(buf, int(sizeof buf));
  return qstring(buf);
}

// folder and name joined; "" stands for the working folder.
qstring Join(const qstring& folder, const char* name) {
  std::string out = folder.cstr();
  if (out.empty()) return qstring(name);
  // The root already ends in "/": "/" and "a" give "/a", while "/home" and "a" give "/home/a".
  if (out.back() != '/') out += '/';
  out += name;
  return qstring(out.c_str());
}

// Trailing "/" go, the root stays.
qstring Tidy(const char* folder) {
  // Up depends on this: from "/a/" it would cut only the last "/" and stay in the same folder.
  // Null gives "".
  std::string f = folder ? folder : "";
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return qstring(f.c_str());
}

// One folder up: the part after the last "/" is cut ("/x" gives "/", a
// name without "/" gives "").
qstring Up(const qstring& folder) {
  std::string f = folder.cstr();
  const size_t slash = f.rfind('/');
  if (slash == std::string::npos) return qstring("");
  if (slash == 0) return qstring("/");
  return qstring(f.substr(0, slash).c_str());
}

// A folder is a name that exists as one; a file that cannot be read is no
// folder.
bool IsFolder(const qstring& path) {
  // Testing "" as "." lets Choose accept a bare name when the folder is the working folder.
  return QIsDirectory(path.IsEmpty() ? "." : path.cstr());
}
}  // namespace

QFileDialog::QFileDialog(QWindow* parent, const QRect& r, const char* title)
    : QDialog(parent, r, title, MOVABLE | MODAL),
      openButton(nullptr),
      cancelButton(nullptr),
      parentButton(nullptr),
      list(nullptr),
      dirLabel(nullptr),
      filterLabel(nullptr),
      fileLabel(nullptr),
      dirEdit(nullptr),
      filterEdit(nullptr),
      fileEdit(nullptr),
      filter("*"),
      result(-1) {
  // The list and the fields have fixed places, while the buttons follow the size. At 400 by 510
  // the buttons start at x 10, 150 and 290, all at y 460, below the file field at 417; a much
  // lower rectangle would put them over the fields.
  const int w = r.wid, h = r.hgt;
  list = new QListBox(this, QRect(12, 35, 376, 320), 0);
  openButton = new QButton(this, QRect(10, h - 50, 100, 40), "Open");
  parentButton = new QButton(this, QRect(w / 2 - 50, h - 50, 100, 40), "Parent");
  cancelButton = new QButton(this, QRect(w - 110, h - 50, 100, 40), "Cancel");
  dirLabel = new QLabel(this, QRect(12, 367, 0, 0), "Directory");
  dirEdit = new QEdit(this, QRect(105, 365, 286, 0), FIELD_LENGTH, nullptr, 0);
  filterLabel = new QLabel(this, QRect(12, 393, 0, 0), "Filter");
  filterEdit = new QEdit(this, QRect(105, 391, 286, 0), FIELD_LENGTH, nullptr, 0);
  fileLabel = new QLabel(this, QRect(12, 419, 0, 0), "File");
  fileEdit = new QEdit(this, QRect(105, 417, 286, 0), FIELD_LENGTH, nullptr, 0);
}

QFileDialog::~QFileDialog() {
  delete openButton;
  delete cancelButton;
  delete parentButton;
  delete list;
  delete dirLabel;
  delete filterLabel;
  delete fileLabel;
  delete dirEdit;
  delete filterEdit;
  delete fileEdit;
}

// The working folder is stored by its name and not as "", so that "Parent" has a part to cut. The
// fields don't change until ReadDir or UpdateFields runs.
void QFileDialog::SetDir(const char* d) {
  if (!d || !*d || std::strcmp(d, ".") == 0)
    dir = WorkingFolder();
  else
    dir = Tidy(d);
}

void QFileDialog::SetFile(const char* f) {
  file = f ? f : "";
}

void QFileDialog::SetFilter(const char* f) {
  filter = f ? f : "";
}

qstring QFileDialog::GetPath() const {
  return Join(dir, file.cstr());
}

// The argument is only listed, not stored, so callers set dir first. Text typed into the fields
// and not yet taken over is replaced by the stored strings.
void QFileDialog::ReadDir(const char* d) {
  list->ReadDirectory(d && *d ? d : ".");
  UpdateFields();
}

void QFileDialog::UpdateFields() {
  dirEdit->SetText(dir.cstr());
  fileEdit->SetText(file.cstr());
  filterEdit->SetText(filter.cstr());
}

void QFileDialog::GoUp() {
  dir = Up(dir);
  ReadDir(dir.cstr());
}

// Sets result only when a file is accepted; on every other way out it stays as it was and
// Execute's loop goes on.
void QFileDialog::Choose() {
  const char* name = fileEdit->GetText();
  if (!*name) return;
  // An absolute path is taken as it is; any other name lies in the folder.
  const qstring path = name[0] == '/' ? Tidy(name) : Join(dir, name);
  if (IsFolder(path)) {
    // A folder's name opens the folder: only files are chosen.
    file = "";
    // ".." goes through GoUp because joining would give "/a/b/.." and lengthen the folder with
    // each step up. The name is compared before ReadDir sets the field anew.
    if (std::strcmp(name, "..") == 0) {
      GoUp();
    } else {
      dir = Tidy(path.cstr());
      ReadDir(dir.cstr());
    }
    return;
  }
  // A file is chosen only in a folder that exists: the folder is what the
  // caller remembers for the next time.
  const char* slash = std::strrchr(path.cstr(), '/');
  // The three cases: "x.txt" gives "", "/x.txt" gives "/" and "/a/x.txt" gives "/a".
  const qstring folder = !slash ? qstring("")
                         : slash == path.cstr()
                             ? qstring("/")
                             : qstring(std::string(path.cstr(), size_t(slash - path.cstr())).c_str());
  // Only the folder must exist, not the file; this is what lets a save dialog accept a new name.
  if (!IsFolder(folder)) {
    char text[MAX_DIR_CHARS + 64];
    std::snprintf(text, sizeof text, "There is no folder\n%s", folder.cstr());
    QMessageDlg("File", text, 1);
    return;
  }
  if (name[0] == '/') {
    // An absolute path's folder becomes the dialog's folder.
    dir = folder;
    file = slash + 1;
  } else {
    // A relative name keeps its folder part: with dir "/home", "a/b.txt" is stored whole, dir
    // stays, and GetPath joins them to "/home/a/b.txt".
    file = name;
  }
  result = RESULT_CHOSEN;
}

// Clicks on a list item return true; button and field events are acted on but return false.
bool QFileDialog::EventProc(QEvent* e) {
  QFileDialog* d = g_running;
  if (!d || !e || !e->win) return false;
  if (e->win == d->list && (e->type == QEvent::CLICK || e->type == QEvent::DOUBLECLICK)) {
    const int i = d->list->GetSelection();
    if (i < 0) return false;
    const char* name = d->list->GetItemText(i);
    const qstring path = Join(d->dir, name);
    if (IsFolder(path)) {
      // A double click on a folder is swallowed. If it opened folders too, a double click that
      // also brings a CLICK would go down two levels.
      if (e->type == QEvent::CLICK) {
        if (std::strcmp(name, "..") == 0)
          d->GoUp();
        else {
          d->dir = Tidy(path.cstr());
          d->ReadDir(d->dir.cstr());
        }
      }
      return true;
    }
    // Only the field changes here; file follows when Choose accepts the name.
    d->fileEdit->SetText(name);
    if (e->type == QEvent::DOUBLECLICK) d->Choose();
    return true;
  }
  if (e->type == QEvent::CLICK) {
    if (e->win == d->parentButton) {
      d->GoUp();
    } else if (e->win == d->openButton || e->win == d->fileEdit) {
      d->Choose();
    } else if (e->win == d->dirEdit) {
      // The typed folder is not tested here. If it doesn't exist, Choose reports that once a name
      // in it is to be opened.
      d->dir = Tidy(d->dirEdit->GetText());
      d->ReadDir(d->dir.cstr());
      if (app && app->GetWindowManager()) app->GetWindowManager()->SetFocus(d->fileEdit);
    } else if (e->win == d->cancelButton) {
      d->result = RESULT_CANCEL;
    }
    return false;
  }
  if (e->type == QEvent::CLOSE) d->result = RESULT_CANCEL;
  return false;
}

// With an answer procedure no event loop runs and the list is not read. The request carries the
// current file as its answer, so a procedure that changes nothing confirms that file.
int QFileDialog::Execute() {
  QDialogRequest q;
  q.kind = QDialogRequest::FILE;
  q.title = titleBar ? titleBar->GetTitle() : "";
  q.text = dir.cstr();
  q.answer = file;
  int answer = 0;
  if (Answer(&q, &answer)) {
    if (answer != RESULT_CHOSEN) return result = RESULT_CANCEL;
    // The answer is a path: a name alone stays in the folder.
    const char* a = q.answer.cstr();
    const char* slash = std::strrchr(a, '/');
    if (slash) {
      // "/data/a.txt" gives the folder "/data" and the file "a.txt"; "/data/" leaves the file
      // empty, which counts as Cancel below.
      dir = slash == a ? qstring("/") : qstring(std::string(a, size_t(slash - a)).c_str());
      file = slash + 1;
    } else {
      file = a;
    }
    return result = file.IsEmpty() ? RESULT_CANCEL : RESULT_CHOSEN;
  }
  if (!app) return result = RESULT_CANCEL;
  ReadDir(dir.cstr());
  // A file dialog run from inside this loop replaces g_running and the event procedure; both are
  // put back in the end so that the outer dialog receives its events again.
  QFileDialog* outer = g_running;
  g_running = this;
  const QApp::EventProc oldProc = app->GetEventProc();
  app->SetEventProc(EventProc);
  if (QWindowManager* wm = app->GetWindowManager()) wm->SetFocus(fileEdit);
  // Reset on each run, because QFileDlg runs the same dialog again after a refused replacement and
  // the old 0 would end the loop at once.
  result = -1;
  while (result == -1) app->Step();
  app->SetEventProc(oldProc);
  g_running = outer;
  return result;
}

bool QFileDialogRun(const char* title, const char* folder, const char* file, qstring* path,
                    qstring* outFolder, qstring* outFile, qstring* outFilter, int x, int y) {
  QWindow* shell = app ? app->GetShell() : nullptr;
  if (!shell) return false;
  QFileDialog* d = new QFileDialog(shell, QRect(x, y, 400, 510), title);
  d->SetDir(folder);
  d->SetFile(file);
  const bool chosen = d->Execute() == QFileDialog::RESULT_CHOSEN;
  // The results are copied before the delete, since the getters point into the dialog's own
  // strings. After Cancel they keep their old values.
  if (chosen) {
    if (outFolder) *outFolder = d->GetDir();
    if (outFile) *outFile = d->GetFile();
    if (outFilter) *outFilter = d->GetFilter();
    if (path) *path = d->GetPath();
  }
  delete d;
  return chosen;
}

bool QFileDialogRun(const char* title, const char* folder, const char* file, qstring* path,
                    qstring* outFolder, qstring* outFile, int x, int y) {
  return QFileDialogRun(title, folder, file, path, outFolder, outFile, nullptr, x, y);
}

bool QFileDialogRun(const char* title, const char* folder, const char* file, qstring* path,
                    qstring* outFolder, qstring* outFile) {
  return QFileDialogRun(title, folder, file, path, outFolder, outFile, nullptr, 100, 150);
}

std::string QFileDlgFilterList(const char* stored) {
  std::string list;
  if (stored && std::strncmp(stored, "*.", 2) == 0) {
    const std::string ext = stored + 2;
    // The zeros are added as single characters, because a 0 inside a literal would end it. "*.trk"
    // gives "trk files (*.trk)", "*.trk", "All files (*.*)" and "*.*", each closed by a 0, and one
    // more 0.
    list = ext + " files (" + stored + ")" + '\0' + stored + '\0' + "All files (*.*)" + '\0' + "*.*" + '\0' +
           '\0';
    // Counts characters of the whole list, not of the extension: "*.c" becomes "C Files (*.c)".
    // The cast keeps negative char values away from toupper.
    for (size_t i = 0; i < 3 && i < list.size(); i++) list[i] = char(std::toupper((unsigned char)list[i]));
  } else {
    list = std::string("All Files (*.*)") + '\0' + "*.*" + '\0' + '\0';
  }
  return list;
}

bool QFileDlg(const char* title, QInfo* settings, const char* key, char* result) {
  qstring before;
  // Needed twice: to complete a relative path and to restore the working folder at the end.
  QGetCurrentDir(before);
  if (!key) key = "";
  const std::string base = std::string("qfiledlg.") + key;
  qstring storedDir, storedFile, storedFilter;
  if (settings) {
    settings->GetString((base + ".dir").c_str(), storedDir, "");
    settings->GetString((base + ".file").c_str(), storedFile, "");
    settings->GetString((base + ".filter").c_str(), storedFilter, "");
  }
  // At most 259 characters of the stored name start the dialog.
  if (storedFile.Length() > QFileDialog::MAX_DIR_CHARS)
    storedFile = qstring(std::string(storedFile.cstr(), QFileDialog::MAX_DIR_CHARS).c_str());
  const char* t = title ? title : "";
  // Leaving out the first letter makes "Export" and "export", "Save" and "save" match alike.
  const bool save = std::strstr(t, "xport") || std::strstr(t, "ave");
  // Must outlive firstPattern, which points into it: for "*.trk" the description has 17
  // characters, so the pattern starts at offset 18.
  const std::string filters = QFileDlgFilterList(storedFilter.cstr());
  // The first entry's pattern follows its description.
  const char* firstPattern = filters.c_str() + std::strlen(filters.c_str()) + 1;

  bool chosen = false;
  qstring path;
  QWindow* shell = app ? app->GetShell() : nullptr;
  if (shell) {
    QFileDialog* d = new QFileDialog(shell, QRect(100, 150, 400, 510), t);
    d->SetDir(storedDir.cstr());
    d->SetFile(storedFile.cstr());
    d->SetFilter(firstPattern);
    // The same dialog serves each round, so after a refused replacement it opens again with the
    // folder and name just chosen.
    for (;;) {
      if (d->Execute() != QFileDialog::RESULT_CHOSEN) break;
      path = d->GetPath();
      if (!save || !QFileExists(path.cstr())) {
        chosen = true;
        break;
      }
      char question[600];
      std::snprintf(question, sizeof question, "%s already exists.\nDo you want to replace it?",
                    d->GetFile());
      if (QMessageDlg(t, question, 0) == 1) {
        chosen = true;
        break;
      }
      // Answered by a procedure: asking again would give the same answer.
      if (QDialog::GetAnswerProc()) break;
    }
    delete d;
  }
  // The split into folder and name further down relies on a "/" in the path, which joining with
  // the working folder supplies: "a.txt" in "/home" becomes "/home/a.txt".
  if (chosen) {
    // The full path.
    if (path.IsEmpty() || path.cstr()[0] != '/') path = Join(before, path.cstr());
    qdbg("You chose: '%s'\n", path.cstr());
    if (result) {
      // Must come before the strcpy, which knows no size: 259 characters and the 0 fill the 260
      // bytes asked of the caller. A refused path leaves both result and the tree untouched.
      if (path.Length() > QFileDialog::MAX_DIR_CHARS) {
        qwarn("QFileDlg: the path of the chosen file is longer than %d characters",
              QFileDialog::MAX_DIR_CHARS);
        chosen = false;
      } else {
        std::strcpy(result, path.cstr());
        if (settings) {
          // The chosen file's folder and name (the browser leaves the
          // working folder where it was).
          const char* slash = std::strrchr(path.cstr(), '/');
          const std::string folder =
              slash == path.cstr() ? "/" : std::string(path.cstr(), size_t(slash - path.cstr()));
          settings->SetString((base + ".dir").c_str(), folder.c_str());
          settings->SetString((base + ".file").c_str(), slash + 1);
          // A failed write only warns; the file still counts as chosen.
          if (!settings->Write()) qwarn("QFileDlg: can't save settings for '%s'", key);
        }
      }
    }
  }
  if (app) app->ClearModifiers();
  // Cancelled and refused choices come through here as well, so the working folder is put back for
  // them too.
  QSetCurrentDir(before);
  return chosen;
}
