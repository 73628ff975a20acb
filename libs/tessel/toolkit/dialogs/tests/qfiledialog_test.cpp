// File dialogs without a display, in a scratch folder: the browser's
// layout, walking folders by list clicks, "..", "Parent" and the folder
// field, choosing by "Open", Enter and double clicks, Cancel and close;
// QFileDialogRun's results; QFileDlg opening and saving (with the question
// before an existing file is replaced), remembering folder and file in the
// ini tree, and leaving tree, result and working folder alone on Cancel;
// the filter list and the non-interactive mode.
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qedit.h>
#include <tessel/qevent.h>
#include <tessel/qfiledialog.h>
#include <tessel/qinfo.h>
#include <tessel/qlabel.h>
#include <tessel/qlistbox.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <tessel/qtextdialog.h>
#include <tessel/qwindowmanager.h>
#include <testkit/tempdir.h>

#include "support/dialogscript.h"
#include "support/widgetfixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {
using appfix::Button;
using appfix::Tap;
using dlgfix::Modal;
using dlgfix::Script;

// Key codes as Tap sends them. 13 chooses from the file field, reads the folder from the folder
// field and says OK to a message; 27 cancels the question about replacing a file.
constexpr int kFileDialogEnter = 13, kEsc = 27;

// Copies the working folder into a std::string, so that it can be joined and compared. It is read
// again at each call, which lets a test check that a dialog has left the working folder where it
// was.
std::string Cwd() {
  qstring d;
  QGetCurrentDir(d);
  return d.cstr();
}

// Gives each test its own scratch tree under root. Tests of the browser itself build one with Make
// and run it by Execute; tests of QFileDlg and QFileDialogRun, which build their own, reach it
// through Open from a script step.
class QFileDialogTest : public widgetfix::WidgetApp {
 protected:
  // The order matters: root is read after the scratch folder is made, and the tree is then built
  // below root. The tests rely on relative names such as "models" being found from there.
  void SetUp() override {
    WidgetApp::SetUp();
    dir = std::make_unique<testkit::TempDir>(true);
    root = Cwd();
    std::filesystem::create_directories(root + "/models/sub");
    Touch("models/a.dof");
    Touch("models/b.txt");
    Touch("models/sub/c.dof");
    Touch("models/locked");
    // Taking all permissions away gives the list an entry that cannot be opened for reading, so a
    // click on it shows how a folder is told from a file.
    chmod((root + "/models/locked").c_str(), 0);
  }
  // The answer procedure is static and would carry over into the next test, so it is cleared. The
  // browser goes while the application still exists, and the scratch folder goes last.
  void TearDown() override {
    QDialog::SetAnswerProc(nullptr);
    dlg.reset();
    WidgetApp::TearDown();
    dir.reset();
  }
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  // The folder must exist already, because ofstream creates none and a failure here is not
  // reported.
  void Touch(const std::string& name) { std::ofstream(root + "/" + name) << "x"; }
  // The fixture keeps ownership; the pointer is valid until the next Make or TearDown. On a second
  // call the new browser is built before the assignment destroys the old one, so both exist for a
  // moment.
  QFileDialog* Make() {
    dlg = std::make_unique<QFileDialog>(app->GetShell(), QRect(100, 150, 400, 510), "Open model");
    return dlg.get();
  }
  // Null when the modal window is not a file browser, for example while a message lies over it.
  // Steps use that to tell which of the two is open.
  static QFileDialog* Open() { return dynamic_cast<QFileDialog*>(Modal()); }
  // Keeps the list's own order, so a comparison with the result checks the order of the names as
  // well as the names.
  static std::vector<std::string> Items(QFileDialog* d) {
    std::vector<std::string> v;
    for (int i = 0; i < d->GetList()->GetItemCount(); i++) v.push_back(d->GetList()->GetItemText(i));
    return v;
  }
  // A press and release on the item (a second one soon after is a double
  // click).
  static void PressItem(QFileDialog* d, const char* name) {
    // Time is not advanced here, unlike in ClickOn: two calls in a row make a double click, and a
    // caller that wants two single clicks must call Advance between them.
    QListBox* l = d->GetList();
    int i = 0;
    while (i < l->GetItemCount() && std::string(l->GetItemText(i)) != name) i++;
    // A failed ASSERT leaves just this helper, not the calling test, which goes on without the
    // press.
    ASSERT_LT(i, l->GetItemCount()) << name;
    // The row is counted from the first visible item, so a scrolled list works too: with item 5
    // and a top of 3 the press lands in the third visible row, 4 pixels below its upper edge. The
    // item has to be in view.
    const int x = l->GetX() + 20, y = l->GetY() + 4 + (i - l->GetTop()) * widgetfix::kLineHeight + 4;
    Button(1, true, x, y);
    Button(1, false, x, y);
  }
  // The second that passes first keeps this press from joining an earlier one into a double click.
  // The events are just pushed here; the dialog's loop handles them after the step has returned.
  static void ClickOn(QWindow* w) {
    appfix::Advance(1000);
    const QRect& r = w->GetRect();
    Button(1, true, r.x + r.wid / 2, r.y + r.hgt / 2);
    Button(1, false, r.x + r.wid / 2, r.y + r.hgt / 2);
  }
  // Tap takes key codes, not characters: 'a' (97) is sent as 65, and '.' as 0xBE. Other characters
  // pass unchanged, so this is meant for lower-case letters, digits and dots.
  static void Type(const std::string& keys) {
    for (char c : keys) {
      if (c == '.')
        Tap(0xBE);
      else
        Tap(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
  }

  std::unique_ptr<testkit::TempDir> dir;
  // Has no "/" at its end; the tests add one when they join names to it.
  std::string root;
  std::unique_ptr<QFileDialog> dlg;
};
}  // namespace

TEST_F(QFileDialogTest, TheBrowserHasAListThreeButtonsAndThreeFields) {
  Make();
  EXPECT_STREQ(dlg->ClassName(), "QDialog");
  // The list has equal margins left and right: 12 + 376 + 12 is the dialog's width of 400.
  EXPECT_EQ(dlg->GetList()->GetRelX(), 12);
  EXPECT_EQ(dlg->GetList()->GetRelY(), 35);
  EXPECT_EQ(dlg->GetList()->GetWidth(), 376);
  // Asked at (100, 150); 510 high, it starts at the top of the 480-pixel
  // shell.
  EXPECT_EQ(dlg->GetRect(), QRect(100, 0, 400, 510));
  // The buttons stand 50 above the dialog's bottom edge (510 - 50 = 460), with margins of 10 at
  // both sides: 110 is 100 + 10, and 390 + 100 is 10 short of the right edge at 500.
  EXPECT_EQ(dlg->GetOpenButton()->GetRect(), QRect(110, 460, 100, 40));
  EXPECT_EQ(dlg->GetParentButton()->GetRect(), QRect(250, 460, 100, 40));
  EXPECT_EQ(dlg->GetCancelButton()->GetRect(), QRect(390, 460, 100, 40));
  EXPECT_STREQ(dlg->GetOpenButton()->GetText(), "Open");
  EXPECT_STREQ(dlg->GetParentButton()->GetText(), "Parent");
  EXPECT_STREQ(dlg->GetCancelButton()->GetText(), "Cancel");
  // Folder, filter and file from top to bottom, in rows 26 apart; ys has to follow the same order.
  const QEdit* fields[3] = {dlg->GetDirEdit(), dlg->GetFilterEdit(), dlg->GetFileEdit()};
  const int ys[3] = {365, 391, 417};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(fields[i]->GetRelX(), 105);
    EXPECT_EQ(fields[i]->GetRelY(), ys[i]);
    EXPECT_EQ(fields[i]->GetWidth(), 286);
    EXPECT_EQ(fields[i]->GetMaxLength(), 256);
    EXPECT_FALSE(fields[i]->IsMultiLine());
  }
  EXPECT_STREQ(dlg->GetFilter(), "*");
  // "." and "" are the working folder; trailing "/" go.
  dlg->SetDir(".");
  EXPECT_EQ(std::string(dlg->GetDir()), root);
  dlg->SetDir("");
  EXPECT_EQ(std::string(dlg->GetDir()), root);
  dlg->SetDir("models/");
  // With the "/" cut off here, GetPath can put exactly one between folder and file, as in
  // "models/a.dof" below.
  EXPECT_STREQ(dlg->GetDir(), "models");
  dlg->SetFile("a.dof");
  EXPECT_EQ(std::string(dlg->GetPath().cstr()), "models/a.dof");
  // Reading the folder fills the list and also copies folder, file and filter into the three
  // fields.
  dlg->ReadDir("models");
  EXPECT_EQ(Items(dlg.get()), (std::vector<std::string>{"..", "a.dof", "b.txt", "locked", "sub"}));
  EXPECT_STREQ(dlg->GetDirEdit()->GetText(), "models");
  EXPECT_STREQ(dlg->GetFileEdit()->GetText(), "a.dof");
  EXPECT_STREQ(dlg->GetFilterEdit()->GetText(), "*");
}

TEST_F(QFileDialogTest, ListClicksWalkIntoFoldersAndUpAndPutFileNamesIntoTheField) {
  Make();
  dlg->SetDir((root + "/models").c_str());
  // The steps run one after another inside the loop of Execute. Input pushed by one step is
  // handled after that step returns, so its effect is checked in the step that follows.
  Script s;
  s.Then([&] {
    // The file field has the focus from the start, so typing needs no click first.
    EXPECT_EQ(app->GetWindowManager()->GetFocus(), dlg->GetFileEdit());
    PressItem(dlg.get(), "b.txt");
  });
  s.Then([&] {
    EXPECT_STREQ(dlg->GetFileEdit()->GetText(), "b.txt");
    // An unreadable file is a file, not a folder.
    appfix::Advance(1000);
    PressItem(dlg.get(), "locked");
  });
  s.Then([&] {
    EXPECT_STREQ(dlg->GetFileEdit()->GetText(), "locked");
    EXPECT_EQ(std::string(dlg->GetDir()), root + "/models");
    appfix::Advance(1000);
    PressItem(dlg.get(), "sub");
  });
  // A single click was enough to enter the folder. The list and the folder field have both
  // followed, not just GetDir.
  s.Then([&] {
    EXPECT_EQ(std::string(dlg->GetDir()), root + "/models/sub");
    EXPECT_EQ(Items(dlg.get()), (std::vector<std::string>{"..", "c.dof"}));
    EXPECT_EQ(std::string(dlg->GetDirEdit()->GetText()), root + "/models/sub");
    appfix::Advance(1000);
    PressItem(dlg.get(), "..");
  });
  s.Then([&] {
    EXPECT_EQ(std::string(dlg->GetDir()), root + "/models");
    ClickOn(dlg->GetParentButton());
  });
  s.Then([&] {
    EXPECT_EQ(std::string(dlg->GetDir()), root);
    ClickOn(dlg->GetCancelButton());
  });
  // Returns after the last step's click on Cancel. The steps refer to local state by reference, so
  // the script must be filled before this call and live through it.
  EXPECT_EQ(dlg->Execute(), QFileDialog::RESULT_CANCEL);
}

TEST_F(QFileDialogTest, GoingUpCutsTheLastPartAndStopsAtTheRootOrTheWorkingFolder) {
  Make();
  struct Case {
    const char* from;
    // The folder expected after one click on "Parent". The cut works on the text: "a/b/c" is not
    // in the scratch tree and still becomes "a/b". "models" has no "/" and becomes "", while
    // "/models" keeps its "/" so that it does not turn into a relative name.
    const char* to;
  } cases[] = {{"models/sub", "models"}, {"models", ""}, {"/models", "/"}, {"/", "/"}, {"a/b/c", "a/b"}};
  for (const Case& c : cases) {
    dlg->SetDir(c.from);
    Script s;
    s.Then([&] { ClickOn(dlg->GetParentButton()); });
    s.Then([&] {
      EXPECT_STREQ(dlg->GetDir(), c.to) << c.from;
      ClickOn(dlg->GetCancelButton());
    });
    dlg->Execute();
  }
  // "" lists the working folder, and its names join without a "/".
  dlg->SetDir("models");
  Script s;
  s.Then([&] { ClickOn(dlg->GetParentButton()); });
  s.Then([&] {
    // Here the folder is "". A join that always added a "/" would turn the click on "models" into
    // "/models", a different folder at the root of the file system.
    EXPECT_EQ(Items(dlg.get()), (std::vector<std::string>{"..", "models"}));
    appfix::Advance(1000);
    PressItem(dlg.get(), "models");
  });
  s.Then([&] {
    EXPECT_STREQ(dlg->GetDir(), "models");
    ClickOn(dlg->GetCancelButton());
  });
  dlg->Execute();
}

// Each way of choosing is a single step that has to end the loop by itself. "new.dof" and
// "typed.dof" do not exist, so the browser hands back a name without asking for the file to be
// there.
TEST_F(QFileDialogTest, AFileIsChosenByOpenByEnterAndByADoubleClick) {
  struct Case {
    const char* what;
    std::function<void(QFileDialog*)> input;
    const char* file;
  } cases[] = {
      {"Open with a typed name",
       [](QFileDialog* d) {
         d->GetFileEdit()->SetText("new.dof");
         ClickOn(d->GetOpenButton());
       },
       "new.dof"},
      {"Enter in the file field",
       [](QFileDialog*) {
         // The keys arrive in the file field because it has the focus when the browser opens.
         Type("typed.dof");
         Tap(kFileDialogEnter);
       },
       "typed.dof"},
      {"a double click on a file",
       [](QFileDialog* d) {
         appfix::Advance(1000);
         // No time passes between the two presses, so the second makes a double click.
         PressItem(d, "a.dof");
         PressItem(d, "a.dof");
       },
       "a.dof"},
  };
  for (const Case& c : cases) {
    Make();
    dlg->SetDir("models");
    // An empty field to begin with, so that the typed name stands alone.
    dlg->SetFile("");
    Script s;
    s.Then([&] { c.input(dlg.get()); });
    EXPECT_EQ(dlg->Execute(), QFileDialog::RESULT_CHOSEN) << c.what;
    EXPECT_STREQ(dlg->GetFile(), c.file) << c.what;
    EXPECT_EQ(std::string(dlg->GetPath().cstr()), std::string("models/") + c.file) << c.what;
    // Works off events left from this dialog before the next case opens another.
    Run();
  }
}

TEST_F(QFileDialogTest, FoldersAreNeverChosenAndAnEmptyNameChoosesNothing) {
  Make();
  dlg->SetDir("models");
  Script s;
  s.Then([&] {
    // A double click on a folder opens it and does nothing further.
    appfix::Advance(1000);
    // Both presses are aimed before either is handled, so both find "sub" in the old list. By the
    // second one the list may show the new folder, whose two rows end above that spot.
    PressItem(dlg.get(), "sub");
    PressItem(dlg.get(), "sub");
  });
  s.Then([&] {
    EXPECT_STREQ(dlg->GetDir(), "models/sub");
    ClickOn(dlg->GetOpenButton());  // nothing typed
  });
  s.Then([&] {
    // The result is -1 as long as nothing has been decided: "Open" with an empty name has left the
    // browser running.
    EXPECT_EQ(dlg->GetResult(), -1);
    dlg->GetFileEdit()->SetText("..");  // a folder's name opens it
    ClickOn(dlg->GetOpenButton());
  });
  s.Then([&] {
    // The ".." was resolved against "models/sub" and the folder name stays short, rather than
    // growing to "models/sub/..".
    EXPECT_STREQ(dlg->GetDir(), "models");
    // Enter in the folder field reads the typed folder.
    dlg->GetDirEdit()->SetText("models/sub");
    // Setting the text does not read the folder yet. Enter follows in a step of its own, after the
    // change of focus has been handled; otherwise the key could still go to the file field.
    app->GetWindowManager()->SetFocus(dlg->GetDirEdit());
  });
  s.Then([&] { Tap(kFileDialogEnter); });
  s.Then([&] {
    EXPECT_STREQ(dlg->GetDir(), "models/sub");
    EXPECT_EQ(Items(dlg.get()), (std::vector<std::string>{"..", "c.dof"}));
    // Reading a folder hands the focus back to the file field, ready for a name.
    EXPECT_EQ(app->GetWindowManager()->GetFocus(), dlg->GetFileEdit());
    // Must come before Close, because closing the shell would otherwise end the program instead of
    // just cancelling the dialog.
    app->PreventExit();
    appfix::Close();
  });
  EXPECT_EQ(dlg->Execute(), QFileDialog::RESULT_CANCEL);
}

TEST_F(QFileDialogTest, AnAbsolutePathIsTakenAsItIsAndAMissingFolderIsRefused) {
  QInfo ini("settings.ini");
  // The tree keeps one branch for each name passed to QFileDlg: "out" reads and writes
  // "qfiledlg.out.dir", ".file" and ".filter".
  ini.SetString("qfiledlg.out.dir", "models");
  char result[260] = "";
  const std::string abs = root + "/models/sub/new.txt";
  Script s;
  s.Then([&] {
    Open()->GetFileEdit()->SetText(abs.c_str());
    ClickOn(Open()->GetOpenButton());
  });
  // The typed path replaces the browser's folder instead of being joined to it, and is split again
  // for the tree: the part before the last "/" becomes the folder, the rest the file.
  EXPECT_TRUE(QFileDlg("Export table", &ini, "out", result));
  EXPECT_EQ(std::string(result), abs);
  EXPECT_EQ(std::string(ini.GetStringDirect("qfiledlg.out.dir")), root + "/models/sub");
  EXPECT_STREQ(ini.GetStringDirect("qfiledlg.out.file"), "new.txt");

  // A file in a folder that does not exist: a message, and the browser
  // stays open until something else is chosen.
  const std::string nowhere = root + "/models/nosuch/new.txt";
  std::string told;
  s.Then([&] {
    Open()->GetFileEdit()->SetText(nowhere.c_str());
    ClickOn(Open()->GetOpenButton());
  });
  s.Then([&] {
    // The message is now the modal window, above the browser. Its text is kept in a local, since
    // the dialog will be gone when the text is compared.
    QTextDialog* q = dynamic_cast<QTextDialog*>(Modal());
    ASSERT_NE(q, nullptr);
    told = q->GetLabel()->GetText();
    Tap(kFileDialogEnter);
  });
  s.Then([&] {
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Open()->GetResult(), -1);
    // The refused path has changed nothing: the folder is still the one remembered by the first
    // call.
    EXPECT_EQ(std::string(Open()->GetDir()), root + "/models/sub");
    Open()->GetFileEdit()->SetText("../other.txt");  // relative to the folder
    ClickOn(Open()->GetOpenButton());
  });
  EXPECT_TRUE(QFileDlg("Export table", &ini, "out", result));
  EXPECT_EQ(told, "There is no folder\n" + root + "/models/nosuch");
  // The folder and the typed name are joined as they are, so ".." stays in the path.
  EXPECT_EQ(std::string(result), root + "/models/sub/../other.txt");
  // Checks inside steps count only if the steps ran; none left means that the message and the
  // second choice both took place.
  EXPECT_EQ(s.Left(), 0);
}

// Asked at y 40 with a height of 510, the browser is moved to y 0 like the one in the layout test.
TEST_F(QFileDialogTest, QFileDialogRunHandsBackFolderFileFilterAndPath) {
  qstring path, folder, file, filter;
  Script s;
  s.Then([&] {
    EXPECT_EQ(Open()->GetRect(), QRect(30, 0, 400, 510));  // moved up into the shell
    EXPECT_STREQ(Open()->GetFileEdit()->GetText(), "b.txt");
    ClickOn(Open()->GetOpenButton());
  });
  EXPECT_TRUE(QFileDialogRun("Pick", "models", "b.txt", &path, &folder, &file, &filter, 30, 40));
  EXPECT_STREQ(path.cstr(), "models/b.txt");
  EXPECT_STREQ(folder.cstr(), "models");
  EXPECT_STREQ(file.cstr(), "b.txt");
  EXPECT_STREQ(filter.cstr(), "*");
  s.Then([&] {
    EXPECT_EQ(Open()->GetRect(), QRect(100, 0, 400, 510));
    ClickOn(Open()->GetCancelButton());
  });
  path = "kept";
  // Outputs that are not wanted may be null, and the position may be left out. On Cancel the
  // outputs keep their old values.
  EXPECT_FALSE(QFileDialogRun("Pick", "models", "", &path, nullptr, nullptr));
  EXPECT_STREQ(path.cstr(), "kept");
}

TEST_F(QFileDialogTest, TheFilterListOffersTheStoredExtensionThenAllFiles) {
  using namespace std::string_literals;
  // The list is made of pairs, label and pattern, each ended by a zero, with one more zero at the
  // end. The s suffix keeps these inner zeros in the string; a plain literal would be compared up
  // to the first one.
  EXPECT_EQ(QFileDlgFilterList("*.dof"), "DOF files (*.dof)\0*.dof\0All files (*.*)\0*.*\0\0"s);
  // Three characters are put into upper case, not the whole extension: "jpeg" gives "JPEg".
  EXPECT_EQ(QFileDlgFilterList("*.jpeg"), "JPEg files (*.jpeg)\0*.jpeg\0All files (*.*)\0*.*\0\0"s);
  EXPECT_EQ(QFileDlgFilterList(""), "All Files (*.*)\0*.*\0\0"s);
  EXPECT_EQ(QFileDlgFilterList("dof"), "All Files (*.*)\0*.*\0\0"s);
  EXPECT_EQ(QFileDlgFilterList(nullptr), "All Files (*.*)\0*.*\0\0"s);
  // With an empty extension the label starts as " files", and its first three characters in upper
  // case give " FIles".
  EXPECT_EQ(QFileDlgFilterList("*."), " FIles (*.)\0*.\0All files (*.*)\0*.*\0\0"s);
}

TEST_F(QFileDialogTest, QFileDlgOpensAFileAndRemembersItsFolderAndName) {
  QInfo ini("settings.ini");
  ini.SetString("qfiledlg.model.dir", "models");
  ini.SetString("qfiledlg.model.filter", "*.dof");
  char result[260] = "";
  Script s;
  s.Then([&] {
    QFileDialog* d = Open();
    EXPECT_STREQ(d->GetDir(), "models");
    EXPECT_STREQ(d->GetFilter(), "*.dof");
    // "sub" is listed although it does not match "*.dof": the filter does not hide folders.
    PressItem(d, "sub");
  });
  s.Then([&] {
    appfix::Advance(1000);
    PressItem(Open(), "c.dof");
  });
  s.Then([&] { ClickOn(Open()->GetOpenButton()); });
  EXPECT_TRUE(QFileDlg("Load model", &ini, "model", result));
  // The stored folder was relative, but both the result and the folder written back are absolute,
  // so they hold even if the working folder changes later.
  EXPECT_EQ(std::string(result), root + "/models/sub/c.dof");
  EXPECT_EQ(std::string(ini.GetStringDirect("qfiledlg.model.dir")), root + "/models/sub");
  EXPECT_STREQ(ini.GetStringDirect("qfiledlg.model.file"), "c.dof");
  EXPECT_STREQ(ini.GetStringDirect("qfiledlg.model.filter"), "*.dof");
  EXPECT_EQ(Cwd(), root);
  // The tree was written.
  QInfo reread("settings.ini");
  EXPECT_STREQ(reread.GetStringDirect("qfiledlg.model.file"), "c.dof");

  // The next time it starts there, with that name.
  s.Then([&] {
    // One click on "Open" is enough this time, because folder and name both come from the tree.
    EXPECT_EQ(std::string(Open()->GetDir()), root + "/models/sub");
    EXPECT_STREQ(Open()->GetFileEdit()->GetText(), "c.dof");
    ClickOn(Open()->GetOpenButton());
  });
  EXPECT_TRUE(QFileDlg("Load model", &ini, "model", result));
}

TEST_F(QFileDialogTest, ACancelledQFileDlgChangesNeitherTreeNorResultNorWorkingFolder) {
  QInfo ini("settings.ini");
  ini.SetString("qfiledlg.track.dir", "models");
  ini.SetString("qfiledlg.track.file", "a.dof");
  ini.Write();
  const std::string before = Cwd();
  char result[260] = "unchanged";
  Script s;
  s.Then([&] {
    PressItem(Open(), "sub");  // wander off first
  });
  s.Then([&] { ClickOn(Open()->GetCancelButton()); });
  EXPECT_FALSE(QFileDlg("Load track", &ini, "track", result));
  EXPECT_STREQ(result, "unchanged");
  EXPECT_STREQ(ini.GetStringDirect("qfiledlg.track.dir"), "models");
  EXPECT_STREQ(ini.GetStringDirect("qfiledlg.track.file"), "a.dof");
  EXPECT_EQ(Cwd(), before);
  // A chosen file without a result buffer touches nothing either.
  s.Then([&] { ClickOn(Open()->GetOpenButton()); });
  // With a null result the call still reports a choice, but the folder stays "models" and does not
  // become the absolute path that a normal choice stores.
  EXPECT_TRUE(QFileDlg("Load track", &ini, "track", nullptr));
  EXPECT_STREQ(ini.GetStringDirect("qfiledlg.track.dir"), "models");
}

TEST_F(QFileDialogTest, SavingAsksBeforeAnExistingFileIsReplaced) {
  QInfo ini("settings.ini");
  ini.SetString("qfiledlg.out.dir", "models");
  char result[260] = "";
  // A new name: no question.
  Script s;
  s.Then([&] {
    // The title alone makes the difference between saving and opening: "Export table" and "Save
    // report" lead to the question below, while "Load track" with the same arguments does not.
    Open()->GetFileEdit()->SetText("fresh.txt");
    ClickOn(Open()->GetOpenButton());
  });
  EXPECT_TRUE(QFileDlg("Export table", &ini, "out", result));
  EXPECT_EQ(std::string(result), root + "/models/fresh.txt");
  EXPECT_EQ(s.Left(), 0);

  // An existing one: the question; Cancel goes back to the browser, OK
  // replaces.
  std::string asked;
  s.Then([&] {
    Open()->GetFileEdit()->SetText("b.txt");
    ClickOn(Open()->GetOpenButton());
  });
  s.Then([&] {
    QTextDialog* q = dynamic_cast<QTextDialog*>(Modal());
    ASSERT_NE(q, nullptr);
    asked = q->GetLabel()->GetText();
    // Cancelling the question does not end QFileDlg. The browser comes back with the name still in
    // its field, so the next step just clicks "Open" again.
    Tap(kEsc);
  });
  s.Then([&] {
    ASSERT_NE(Open(), nullptr);  // the browser again
    ClickOn(Open()->GetOpenButton());
  });
  // Answers the second question with OK, which lets the existing name through.
  s.Then([&] { Tap(kFileDialogEnter); });
  EXPECT_TRUE(QFileDlg("Save report", &ini, "out", result));
  EXPECT_EQ(asked, "b.txt already exists.\nDo you want to replace it?");
  EXPECT_EQ(std::string(result), root + "/models/b.txt");
  EXPECT_EQ(s.Left(), 0);

  // An open dialog never asks.
  s.Then([&] { ClickOn(Open()->GetOpenButton()); });
  // The tree now holds the folder and "b.txt", an existing file. One step is enough, and a
  // question would need a second one.
  EXPECT_TRUE(QFileDlg("Load track", &ini, "out", result));
  EXPECT_EQ(s.Left(), 0);
}

TEST_F(QFileDialogTest, ReportsWhenTheTreeCannotBeWrittenAndRefusesOverlongPaths) {
  // The folder does not exist, so the tree works in memory but cannot be saved.
  QInfo ini("no/such/folder/settings.ini");
  ini.SetString("qfiledlg.k.dir", "models");
  char result[260] = "";
  Script s;
  s.Then([&] {
    Open()->GetFileEdit()->SetText("a.dof");
    ClickOn(Open()->GetOpenButton());
  });
  reports->Clear();
  // A failed save is just a warning; the file was chosen and the call still succeeds.
  EXPECT_TRUE(QFileDlg("Load", &ini, "k", result));
  EXPECT_TRUE(reports->Warned("QFileDlg: can't save settings for 'k'"));

  // "/" + 240 + "/x.dof" makes 247 characters after root, so the path passes 259 as soon as root
  // has 13 characters or more.
  const std::string deep(240, 'd');
  std::filesystem::create_directories(root + "/" + deep);
  ini.SetString("qfiledlg.k.dir", deep.c_str());
  s.Then([&] {
    Open()->GetFileEdit()->SetText("x.dof");
    ClickOn(Open()->GetOpenButton());
  });
  std::strcpy(result, "unchanged");
  EXPECT_FALSE(QFileDlg("Load", &ini, "k", result));
  EXPECT_STREQ(result, "unchanged");
  EXPECT_TRUE(reports->Warned("QFileDlg: the path of the chosen file is longer than 259 characters"));

  // The limit exactly: a path of 259 characters fits the 260-byte result
  // with its end; one of 260 does not.
  for (const size_t want : {size_t(259), size_t(260)}) {
    // Solves for the folder's length. With a root of 20 characters and 259 wanted: 259 - 20 - 1 -
    // 6 = 232.
    const size_t dirChars = want - root.size() - std::strlen("/") - std::strlen("/x.dof");
    const std::string folder(dirChars, want == 259 ? 'a' : 'b');
    std::filesystem::create_directories(root + "/" + folder);
    ini.SetString("qfiledlg.k.dir", folder.c_str());
    s.Then([&] {
      Open()->GetFileEdit()->SetText("x.dof");
      ClickOn(Open()->GetOpenButton());
    });
    std::strcpy(result, "unchanged");
    reports->Clear();
    const std::string path = root + "/" + folder + "/x.dof";
    // Guards the sum above, so that a wrong length is not mistaken for a wrong limit.
    ASSERT_EQ(path.size(), want);
    if (want == 259) {
      EXPECT_TRUE(QFileDlg("Load", &ini, "k", result));
      EXPECT_EQ(std::string(result), path);
    } else {
      EXPECT_FALSE(QFileDlg("Load", &ini, "k", result));
      EXPECT_STREQ(result, "unchanged");
      EXPECT_TRUE(reports->Warned("longer than 259 characters"));
    }
  }
}

TEST_F(QFileDialogTest, ShiftAndAltAreForgottenAfterTheDialog) {
  // The key goes down and is never released, so just the dialog can clear the modifier.
  appfix::Key(16, QK_SHIFT, true);
  Run();
  ASSERT_EQ(app->GetModifiers() & QK_SHIFT, QK_SHIFT);
  char result[260];
  Script s;
  s.Then([&] { ClickOn(Open()->GetCancelButton()); });
  // The tree may be null: the browser then runs without remembered settings.
  EXPECT_FALSE(QFileDlg("Load", nullptr, "k", result));
  EXPECT_EQ(app->GetModifiers() & QK_SHIFT, 0);
}

TEST_F(QFileDialogTest, TheNonInteractiveModeAnswersWithAPath) {
  QInfo ini("settings.ini");
  ini.SetString("qfiledlg.k.dir", "models");
  ini.SetString("qfiledlg.k.file", "a.dof");
  // The procedure is a lambda without captures, to be passed as a plain function, so it can reach
  // just static variables. These outlive a run of the test and are cleared first.
  static std::vector<std::string> asked;
  asked.clear();
  QDialog::SetAnswerProc([](QDialogRequest* r) {
    if (r->kind == QDialogRequest::FILE) {
      asked.push_back(std::string("file:") + r->title + "|" + r->text + "|" + r->answer.cstr());
      // For a file request the answer holds the current file name on entry and takes the chosen
      // path on return; 0 counts as chosen.
      r->answer = "models/b.txt";
      return 0;
    }
    asked.push_back(std::string("message:") + r->text);
    return 2;  // do not replace
  });
  Script s;
  char result[260] = "";
  EXPECT_TRUE(QFileDlg("Load", &ini, "k", result));
  EXPECT_EQ(std::string(result), root + "/models/b.txt");
  // Saving over it: the refusal ends the dialog instead of asking again.
  EXPECT_FALSE(QFileDlg("Save", &ini, "k", result));
  // The second request already shows the folder and file stored by the first call. After the
  // refusal there is no third file request.
  EXPECT_EQ(asked, (std::vector<std::string>{"file:Load|models|a.dof", "file:Save|" + root + "/models|b.txt",
                                             "message:b.txt already exists.\nDo you want to replace it?"}));
  // The script has no steps; zero frames show that no dialog loop ran.
  EXPECT_EQ(s.Frames(), 0);
  QDialog::SetAnswerProc(QDialog::BatchAnswer);
  EXPECT_FALSE(QFileDlg("Load", &ini, "k", result));  // the batch answer is Cancel
}
