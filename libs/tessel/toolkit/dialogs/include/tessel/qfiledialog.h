// QFileDialog: the toolkit's own file browser inside the application
// window: a list of the current folder, "Open", "Parent" and "Cancel", and
// fields for the folder, a filter (shown and returned, not applied) and
// the file name. QFileDialogRun builds, runs and deletes one; QFileDlg is
// the programs' open and save dialog on top of it, remembering per use the
// last folder and file in the caller's ini tree.
//
// Execute runs it modally (its procedure in the place of the program's
// event procedure, the file field focused). The procedure sees only events
// that no window handled:
//
//   event                              | effect
//   -----------------------------------+------------------------------------------------
//   CLICK of the list, item selected   | a folder ("..": one up) becomes the folder and
//                                      | is read; a file's name goes into the file field
//   DOUBLECLICK of the list on a file  | chooses it
//   CLICK of "Parent"                  | one folder up
//   CLICK of "Open", Enter in the file | chooses the file field's name; an empty name
//   field                              | does nothing, a folder's name opens the folder
//   Enter in the folder field          | its text becomes the folder, read; the file
//                                      | field gets the focus
//   CLICK of "Cancel", CLOSE           | result 1
//
// A folder is a name that exists as a folder. "" stands for the working
// folder; going up from a name without "/" gives "", from "/x" gives "/".
//
// Main thread only.
#pragma once

#include <tessel/qdialog.h>
#include <tessel/qstring.h>

#include <cstdint>
#include <string>

class QButton;
class QEdit;
class QInfo;
class QLabel;
class QListBox;

class QFileDialog : public QDialog {
 public:
  enum Result { RESULT_CHOSEN = 0, RESULT_CANCEL = 1 };
  static constexpr int FIELD_LENGTH = 256;
  static constexpr int MAX_DIR_CHARS = 259;  // characters of a folder or a path

  // A movable, modal dialog; w, h the rectangle's size: the list at (12, 35),
  // 376 by 320; "Open" at (10, h - 50), "Parent" at (w/2 - 50, h - 50),
  // "Cancel" at (w - 110, h - 50), 100 by 40; "Directory", "Filter" and
  // "File" at x 12 with their fields at x 105 (y 365, 391, 417), 286 wide.
  QFileDialog(QWindow* parent, const QRect& r, const char* title);
  ~QFileDialog() override;

  // "." or "" mean the working folder.
  void SetDir(const char* dir);
  void SetFile(const char* file);
  void SetFilter(const char* filter);
  const char* GetDir() const { return dir.cstr(); }
  const char* GetFile() const { return file.cstr(); }
  const char* GetFilter() const { return filter.cstr(); }
  // The folder and file joined ("%s/%s", the file alone for the folder "").
  qstring GetPath() const;

  // The list shows the folder's entries; the fields show the strings.
  void ReadDir(const char* dir);
  void UpdateFields();
  // 0 for a chosen file, 1 for Cancel or close.
  int Execute() override;

  QListBox* GetList() const { return list; }
  QButton* GetOpenButton() const { return openButton; }
  QButton* GetParentButton() const { return parentButton; }
  QButton* GetCancelButton() const { return cancelButton; }
  QEdit* GetDirEdit() const { return dirEdit; }
  QEdit* GetFilterEdit() const { return filterEdit; }
  QEdit* GetFileEdit() const { return fileEdit; }
  int GetResult() const { return result; }

 private:
  static bool EventProc(QEvent* e);
  void GoUp();
  // The file field's name: a folder opens, a name chooses.
  void Choose();

  QButton* openButton;    // owned
  QButton* cancelButton;  // owned
  QButton* parentButton;  // owned
  QListBox* list;         // owned
  QLabel* dirLabel;       // owned
  QLabel* filterLabel;    // owned
  QLabel* fileLabel;      // owned
  QEdit* dirEdit;         // owned
  QEdit* filterEdit;      // owned
  QEdit* fileEdit;        // owned
  qstring dir, file, filter;
  int32_t result;
};

// Builds a QFileDialog at (x, y), 400 by 510, on the shell, starting in the
// folder with the file name, and runs it. For a chosen file: the folder,
// the file name and the filter into the results that are not null and the
// joined path into path; true.
bool QFileDialogRun(const char* title, const char* folder, const char* file, qstring* path,
                    qstring* outFolder, qstring* outFile, qstring* outFilter, int x, int y);
bool QFileDialogRun(const char* title, const char* folder, const char* file, qstring* path,
                    qstring* outFolder, qstring* outFile, int x, int y);
bool QFileDialogRun(const char* title, const char* folder, const char* file, qstring* path,
                    qstring* outFolder, qstring* outFile);

// The filter list of a stored filter: for "*.ext" two entries, "EXT files
// (*.ext)" with the pattern "*.ext" (the first three characters upper-cased)
// and "All files (*.*)" with "*.*"; for anything else "All Files (*.*)"
// with "*.*". Descriptions and patterns end in a 0 each, the list in a
// second 0.
std::string QFileDlgFilterList(const char* storedFilter);

// The programs' open or save dialog. A title with "xport" or "ave" asks
// for a file to write (and asks before an existing file is replaced),
// anything else for a file to read. It starts in the folder
// "qfiledlg.<key>.dir" with the file name "qfiledlg.<key>.file" of the
// settings tree and shows the first pattern of "qfiledlg.<key>.filter".
// For a chosen file: its full path into result (at least 260 bytes; a path
// of more than 259 characters is refused), the file's folder and name into
// the tree, which is written. With a null result nothing is copied and the
// tree is not touched. The working folder is the same afterwards. True when
// a file was chosen.
bool QFileDlg(const char* title, QInfo* settings, const char* key, char* result);
