// Message dialogs without a display: the dialog base (modality, dragging),
// QTextDialog's layout and answers, QMessageDlg in its nested loop answered
// by input pushed from the idle procedure, nested dialogs handing the
// modality back, the recorder's "textDlg" state, the system's box and the
// non-interactive mode.
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcanvas.h>
#include <tessel/qdialog.h>
#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <tessel/qfont.h>
#include <tessel/qlabel.h>
#include <tessel/qshell.h>
#include <tessel/qstate.h>
#include <tessel/qstatemanager.h>
#include <tessel/qtextdialog.h>
#include <tessel/qtitlebar.h>
#include <tessel/qwindowmanager.h>
#include <testkit/tempdir.h>

#include "support/dialogscript.h"
#include "support/widgetfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {
using appfix::Button;
using appfix::Move;
using appfix::Push;
using appfix::Tap;
using dlgfix::Modal;
using dlgfix::Script;

constexpr int kTextDialogEnter = 13, kTextDialogEsc = 27;

class QTextDialogTest : public widgetfix::WidgetApp {
 protected:
  void TearDown() override {
    QDialog::SetAnswerProc(nullptr);
    WidgetApp::TearDown();
  }
  QWindowManager* WM() { return app->GetWindowManager(); }
  // The open dialog's OK and Cancel buttons.
  static QTextDialog* Open() { return dynamic_cast<QTextDialog*>(Modal()); }
  // A press and release of the left button at the window's centre (not
  // taken for the second half of a double click).
  static void ClickOn(QWindow* w) {
    appfix::Advance(1000);
    const QRect& r = w->GetRect();
    Button(1, true, r.x + r.wid / 2, r.y + r.hgt / 2);
    Button(1, false, r.x + r.wid / 2, r.y + r.hgt / 2);
  }
};

struct Answer {
  const char* what;
  int flags;
  std::function<void()> input;
  int result;
};
}  // namespace

TEST_F(QTextDialogTest, TheDialogBaseIsAModalRaisedPanelWithATitleBar) {
  QDialog d(app->GetShell(), QRect(50, 60, 300, 200), "Base", QDialog::MOVABLE | QDialog::MODAL);
  EXPECT_STREQ(d.ClassName(), "QDialog");
  EXPECT_TRUE(d.IsDialog());
  EXPECT_EQ(d.GetDialog(), &d);
  EXPECT_EQ(WM()->GetModal(), &d);
  ASSERT_NE(d.GetTitleBar(), nullptr);
  EXPECT_EQ(d.GetTitleBar()->GetRect(), QRect(52, 62, 296, widgetfix::kLineHeight + 4));
  EXPECT_STREQ(d.GetTitleBar()->GetTitle(), "Base");
  EXPECT_EQ(d.GetTitleBar()->GetDialog(), &d);
  EXPECT_EQ(d.Execute(), 0);
  d.Hide();
  EXPECT_TRUE(d.IsVisible());
  // A plain dialog takes no modality.
  {
    QDialog plain(app->GetShell(), QRect(0, 0, 100, 100), "Plain", 0);
    EXPECT_EQ(WM()->GetModal(), &d);
  }
  EXPECT_EQ(WM()->GetModal(), &d);
}

TEST_F(QTextDialogTest, ModalityPassesToAnInnerDialogAndBackWhenItEnds) {
  auto outer = std::make_unique<QDialog>(app->GetShell(), QRect(10, 10, 300, 200), "Outer", QDialog::MODAL);
  auto inner = std::make_unique<QDialog>(app->GetShell(), QRect(40, 40, 200, 100), "Inner", QDialog::MODAL);
  EXPECT_EQ(WM()->GetModal(), inner.get());
  EXPECT_EQ(inner->GetPreviousModal(), outer.get());
  EXPECT_EQ(WM()->GetWindow(0)->GetDialog(), inner.get());  // its windows on top
  inner.reset();
  EXPECT_EQ(WM()->GetModal(), outer.get());
  // A window made now stays below the modal dialog's.
  QButton b(app->GetShell(), QRect(0, 0, 10, 10), "x");
  EXPECT_EQ(WM()->GetWindow(0)->GetDialog(), outer.get());
  outer.reset();
  EXPECT_EQ(WM()->GetModal(), nullptr);

  // Out of order: the outer one ends first; the inner one keeps the
  // modality and, at its end, names no dead window.
  outer = std::make_unique<QDialog>(app->GetShell(), QRect(10, 10, 300, 200), "Outer", QDialog::MODAL);
  inner = std::make_unique<QDialog>(app->GetShell(), QRect(40, 40, 200, 100), "Inner", QDialog::MODAL);
  outer.reset();
  EXPECT_EQ(WM()->GetModal(), inner.get());
  inner.reset();
  EXPECT_EQ(WM()->GetModal(), nullptr);
}

TEST_F(QTextDialogTest, DraggingTheTitleBarMovesTheDialogAndEverythingInIt) {
  QTextDialog d(app->GetShell(), QRect(100, 150, 300, 140), "Drag", "Move me", 0);
  QTitleBar* bar = d.GetTitleBar();
  const QRect ok = d.GetOKButton()->GetRect(), label = d.GetLabel()->GetRect();
  Button(1, true, 150, 155);  // on the title bar
  Run();
  EXPECT_TRUE(d.IsDragging());
  EXPECT_EQ(WM()->GetCapture(), &d);
  Move(160, 150);
  Run();
  Move(170, 145);
  Run();
  Button(1, false, 170, 145);
  Run();
  EXPECT_FALSE(d.IsDragging());
  EXPECT_EQ(WM()->GetCapture(), nullptr);
  EXPECT_EQ(d.GetRect(), QRect(120, 140, 300, 140));
  EXPECT_EQ(bar->GetRect().x, 122);
  EXPECT_EQ(bar->GetRect().y, 142);
  EXPECT_EQ(d.GetOKButton()->GetRect(), QRect(ok.x + 20, ok.y - 10, ok.wid, ok.hgt));
  EXPECT_EQ(d.GetLabel()->GetRect(), QRect(label.x + 20, label.y - 10, label.wid, label.hgt));

  // The body drags too; the right button and a fixed dialog do not.
  Button(3, true, 200, 200);
  Button(3, false, 200, 200);
  Run();
  EXPECT_FALSE(d.IsDragging());
  QDialog fixed(app->GetShell(), QRect(400, 300, 100, 100), "Fixed", QDialog::MODAL);
  Button(1, true, 450, 350);
  Run();
  EXPECT_FALSE(fixed.IsDragging());
  Button(1, false, 450, 350);
  Run();
  EXPECT_EQ(fixed.GetRect(), QRect(400, 300, 100, 100));
}

TEST_F(QTextDialogTest, ADragGivesTheCaptureBackToTheWindowThatHadIt) {
  QButton held(app->GetShell(), QRect(0, 0, 20, 20), "h");
  QDialog d(app->GetShell(), QRect(100, 100, 200, 100), "Drag", QDialog::MOVABLE);
  WM()->SetCapture(&held);
  QEvent press;
  press.type = QEvent::BUTTONPRESS;
  press.n = 1;
  press.win = &d;
  press.xRoot = 150;
  press.yRoot = 110;
  EXPECT_TRUE(d.EvProcess(&press));
  EXPECT_EQ(WM()->GetCapture(), &d);
  QEvent release = press;
  release.type = QEvent::BUTTONRELEASE;
  EXPECT_TRUE(d.EvProcess(&release));
  EXPECT_EQ(WM()->GetCapture(), &held);
  // Not dragging: presses of other windows and other events are left alone.
  press.win = &held;
  EXPECT_FALSE(d.EvProcess(&press));
  QEvent motion = press;
  motion.type = QEvent::MOTIONNOTIFY;
  motion.win = &d;
  EXPECT_FALSE(d.EvProcess(&motion));
}

TEST_F(QTextDialogTest, AnExposeMakesAModalDialogTheModalWindowAgain) {
  QDialog d(app->GetShell(), QRect(100, 100, 200, 100), "Expose", QDialog::MODAL);
  WM()->SetModal(nullptr);
  QEvent ex;
  ex.type = QEvent::EXPOSE;
  ex.win = &d;
  EXPECT_FALSE(d.EvProcess(&ex));
  EXPECT_EQ(WM()->GetModal(), &d);
}

TEST_F(QTextDialogTest, TheButtonsSitAsAskedAndTakeTheLanguagesTexts) {
  {
    QTextDialog alone(app->GetShell(), QRect(100, 150, 300, 140), "T", "Hello", QTextDialog::OK_ONLY);
    EXPECT_EQ(alone.GetOKButton()->GetRect(), QRect(200, 250, 100, 35));  // x 100 in the dialog
    EXPECT_EQ(alone.GetCancelButton(), nullptr);
    EXPECT_STREQ(alone.GetOKButton()->GetText(), "OK");
    EXPECT_EQ(alone.GetOKButton()->GetShortcut(), kTextDialogEnter);
    EXPECT_EQ(alone.GetLabel()->GetRelX(), 10);
    EXPECT_EQ(alone.GetLabel()->GetRelY(), 48);
    EXPECT_STREQ(alone.GetLabel()->GetText(), "Hello");
    EXPECT_STREQ(alone.ClassName(), "QDialog");
  }
  testkit::TempDir dir;
  const std::string lang = dir.file("texts.ini");
  std::ofstream(lang) << "misc\n{\n  ok=Jawohl\n  cancel=Lieber nicht\n}\n";
  app->SetLanguage(lang.c_str());
  QTextDialog both(app->GetShell(), QRect(100, 150, 300, 140), "T", "Sure?", 0);
  EXPECT_EQ(both.GetOKButton()->GetRect(), QRect(112, 250, 100, 35));
  ASSERT_NE(both.GetCancelButton(), nullptr);
  EXPECT_EQ(both.GetCancelButton()->GetRect(), QRect(290, 250, 100, 35));
  EXPECT_EQ(both.GetCancelButton()->GetShortcut(), kTextDialogEsc);
  EXPECT_STREQ(both.GetOKButton()->GetText(), "Jawohl");
  EXPECT_STREQ(both.GetCancelButton()->GetText(), "Lieber nicht");
  both.SetButtonTexts("Yes", "No");
  EXPECT_STREQ(both.GetOKButton()->GetText(), "Yes");
  EXPECT_STREQ(both.GetCancelButton()->GetText(), "No");
  both.SetButtonTexts("Sure", nullptr);
  EXPECT_STREQ(both.GetCancelButton()->GetText(), "No");
}

TEST_F(QTextDialogTest, MessageDialogsAnswerTheirKeysClicksAndClose) {
  const Answer answers[] = {
      {"Esc, OK alone", QTextDialog::OK_ONLY, [] { Tap(kTextDialogEsc); }, 1},
      {"Enter, OK alone", QTextDialog::OK_ONLY, [] { Tap(kTextDialogEnter); }, 1},
      {"Esc with Cancel", 0, [] { Tap(kTextDialogEsc); }, 2},
      {"Enter with Cancel", 0, [] { Tap(kTextDialogEnter); }, 1},
      {"a click on OK", 0, [] { ClickOn(Open()->GetOKButton()); }, 1},
      {"a click on Cancel", 0, [] { ClickOn(Open()->GetCancelButton()); }, 2},
      {"closing the window", 0, [] { appfix::Close(); }, 2},
      {"the second Enter key code", QTextDialog::OK_ONLY, [] { Push(QEvent::KEYPRESS, nullptr, 300); }, 1},
  };
  for (const Answer& a : answers) {
    app->SetEventProc(nullptr);
    Script s;
    int frames = 0;
    s.Then([&] {
      frames++;
      ASSERT_NE(Open(), nullptr);
      EXPECT_EQ(WM()->GetFocus(), Open()->GetOKButton());
      a.input();
    });
    app->PreventExit();  // the close of the shell would end the program
    EXPECT_EQ(QMessageDlg("Question", "Go on?", a.flags), a.result) << a.what;
    EXPECT_EQ(frames, 1) << a.what;
    EXPECT_EQ(Modal(), nullptr) << a.what;
    EXPECT_EQ(app->GetEventProc(), nullptr) << a.what;  // put back
    Run();
  }
}

TEST_F(QTextDialogTest, TheDefaultMessageRectangleAndTheCallersOne) {
  QRect seen, given(20, 30, 400, 200);
  Script s;
  s.Then([&] {
    seen = Open()->GetRect();
    Tap(kTextDialogEnter);
  });
  s.Then([&] {
    seen = Open()->GetRect();
    Tap(kTextDialogEnter);
  });
  EXPECT_EQ(QMessageDlg("T", "x", 1), 1);
  EXPECT_EQ(seen, QRect(100, 150, 300, 140));
  EXPECT_EQ(QMessageDlg("T", "x", 1, &given), 1);
  EXPECT_EQ(seen, given);
}

TEST_F(QTextDialogTest, ALongMessageGrowsTheDialogWithinTheShellAndNeverReachesTheButtons) {
  std::string ten;
  for (int i = 0; i < 10; i++) ten += "Line " + std::to_string(i) + " of the gathered errors\n";
  const std::string wide(150, 'W');
  std::string tall;
  for (int i = 0; i < 200; i++) tall += "row " + std::to_string(i) + "\n";
  std::string long8;  // the viewer's gathered errors: eight long lines
  for (int i = 0; i < 8; i++)
    long8 += "Warning: VTireModel:Load(); data/cars/x/car.ini: wheel0.pacejka.b" + std::to_string(i) +
             "='abc' is not a number; read as 0\n";
  struct Case {
    std::string text;
    bool grows, cut;
  } cases[] = {{"Short", false, false},
               {ten, true, false},
               {wide, true, false},  // wrapped
               {tall, true, true},
               {long8 + long8, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    QTextDialog d(app->GetShell(), QRect(100, 100, 500, 150), "Error", c.text.c_str(), 0);
    const QRect r = d.GetRect(), label = d.GetLabel()->GetRect(), ok = d.GetOKButton()->GetRect();
    // Inside the 640 x 480 shell, never smaller than asked.
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.wid, 640);
    EXPECT_LE(r.y + r.hgt, 480);
    EXPECT_GE(r.wid, 500);
    EXPECT_GE(r.hgt, 150);
    EXPECT_EQ(r.wid > 500 || r.hgt > 150, c.grows);
    // The text ends above the buttons, which sit at the dialog's bottom.
    EXPECT_LE(label.y + label.hgt, ok.y) << label.y << "+" << label.hgt << " vs " << ok.y;
    EXPECT_EQ(ok.y + 40, r.y + r.hgt);
    EXPECT_EQ(d.GetCancelButton()->GetRect().x + 110, r.x + r.wid);
    const std::string shown = d.GetLabel()->GetText();
    if (c.cut) {
      EXPECT_EQ(shown.substr(shown.size() - 3), "...");
      EXPECT_LE(label.x + label.wid, r.x + r.wid);
    } else {
      // Every character is shown; a line too wide is wrapped.
      std::string joined = shown;
      if (c.text.find('\n') == std::string::npos)
        joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
      EXPECT_EQ(joined, c.text);
      EXPECT_LE(label.x + label.wid, r.x + r.wid - 10);
    }
    // All of it is drawn: the canvas takes a text of fewer than 1024
    // characters and 29 lines.
    EXPECT_LT(shown.size(), size_t(QCanvas::TEXTML_MAX_CHARS));
    EXPECT_LE(std::count(shown.begin(), shown.end(), '\n'), QCanvas::TEXTML_MAX_LINES);
  }
  EXPECT_EQ(reports->Total(), 0) << reports->All();
}

// A small program window (Gripscope's or the run analyser's at 400 by 300)
// and the programs' own message rectangles, one wider than the window: the
// dialog stays in the window and every line of its text in the dialog,
// measured in the font it is drawn with. A long path without spaces and a
// long word are wrapped, whole; too many lines end in "...".
TEST_F(QTextDialogTest, InASmallWindowEveryLineOfALongMessageStaysInsideTheDialog) {
  app->GetShell()->SetSize(400, 300);
  const std::string path = "/home/driver/vorta/data/cars/a_very_long_car_folder_name/tyres/pacejka_front.ini";
  const std::string longPath = "Can't open " + path + " (no such file)";
  const std::string word(120, 'W');
  std::string lines;
  for (int i = 0; i < 40; i++) lines += "Warning " + std::to_string(i) + "\n";
  const std::string dirs = "C:\\Users\\driver\\" + std::string(70, 'x') + "\\run.vtd";
  struct Case {
    std::string text;
    QRect given;
    bool whole;  // every character shown (only line ends added)
  } cases[] = {{longPath, QRect(100, 100, 500, 150), true},
               {longPath, QRect(100, 150, 300, 140), true},
               {word, QRect(100, 100, 500, 150), true},
               {dirs, QRect(100, 150, 300, 140), true},
               {lines, QRect(100, 150, 300, 140), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30));
    QTextDialog d(app->GetShell(), c.given, "Error", c.text.c_str(), 0);
    const QRect r = d.GetRect(), label = d.GetLabel()->GetRect(), ok = d.GetOKButton()->GetRect();
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.wid, 400);
    EXPECT_LE(r.y + r.hgt, 300);
    EXPECT_LE(label.x + label.wid, r.x + r.wid - 10);
    EXPECT_LE(label.y + label.hgt, ok.y);
    const std::string shown = d.GetLabel()->GetText();
    size_t from = 0;
    for (;;) {
      const size_t nl = shown.find('\n', from);
      const std::string line = shown.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
      EXPECT_LE(label.x - r.x + font->GetWidth(line.c_str(), int(line.size())), r.wid - 10) << line;
      if (nl == std::string::npos) break;
      from = nl + 1;
    }
    if (c.whole) {
      // (A space the text was wrapped at is left out.)
      auto bare = [](std::string t) {
        t.erase(std::remove_if(t.begin(), t.end(), [](char ch) { return ch == '\n' || ch == ' '; }), t.end());
        return t;
      };
      EXPECT_EQ(bare(shown), bare(c.text));
    } else {
      EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    }
  }
  // The path breaks after a separator, not inside a folder's name.
  QTextDialog d(app->GetShell(), QRect(100, 150, 300, 140), "Error", longPath.c_str(), 0);
  const std::string shown = d.GetLabel()->GetText();
  ASSERT_NE(shown.find('\n'), std::string::npos);
  const char before = shown[shown.find('\n') - 1];
  EXPECT_TRUE(before == '/' || before == ' ') << shown;
  EXPECT_EQ(reports->Total(), 0) << reports->All();
}

TEST_F(QTextDialogTest, WhileAMessageIsOpenOtherWidgetsAreDeafAndAfterwardsTheyWork) {
  QButton outside(app->GetShell(), QRect(500, 400, 80, 30), "Outside");
  Script s;
  s.Then([&] { ClickOn(&outside); });
  s.Then([&] {
    EXPECT_EQ(OfType(Posted(), QEvent::CLICK, &outside).size(), 0u);
    EXPECT_EQ(outside.GetState(), QButton::IDLE);
    ClickOn(Open()->GetOKButton());
  });
  EXPECT_EQ(QMessageDlg("Modal", "Nothing else", 1), 1);
  Posted();
  ClickOn(&outside);
  Run();
  EXPECT_EQ(OfType(Posted(), QEvent::CLICK, &outside).size(), 1u);
}

TEST_F(QTextDialogTest, AMessageOpenedInsideAnotherHandsTheModalityBack) {
  QTextDialog* outer = nullptr;
  int inner = 0;
  Script s;
  s.Then([&] {
    outer = Open();
    // The outer dialog's loop is running: a second message opens in it.
    s.Then([&] {
      EXPECT_NE(Open(), outer);
      EXPECT_EQ(Open()->GetPreviousModal(), outer);
      Tap(kTextDialogEsc);
    });
    inner = QMessageDlg("Inner", "Really?", 0);
    EXPECT_EQ(Modal(), outer);
    ClickOn(outer->GetCancelButton());
  });
  EXPECT_EQ(QMessageDlg("Outer", "Sure?", 0), 2);
  EXPECT_EQ(inner, 2);
  EXPECT_EQ(Modal(), nullptr);
}

TEST_F(QTextDialogTest, WithARecorderTheLoopIsAStateAndNestedDialogsGetTheirOwnNames) {
  // A frame with the state recorder, in a scratch folder for its tape.
  testkit::TempDir dir(true);
  delete app;
  QApp* withRecorder = new QApp("dlgtest");
  withRecorder->SetWindowRect(QRect(0, 0, kWidth, kHeight));
  withRecorder->PrefNoBC();
  withRecorder->PrefStateManager();
  withRecorder->Create();
  QFont f("fixed8x16");
  f.Create();
  app->SetFont(&f);
  QStateManager* sm = app->GetStateManager();
  ASSERT_NE(sm, nullptr);
  auto program = std::make_unique<QState>("program");
  sm->GotoState(program.get());
  ASSERT_EQ(sm->GetRecordCount(), 1);

  std::vector<std::string> names;
  Script s;
  s.Then([&] {
    names.push_back(sm->GetCurrentState()->GetStateName());
    s.Then([&] {
      names.push_back(sm->GetCurrentState()->GetStateName());
      Tap(kTextDialogEnter);
    });
    EXPECT_EQ(QMessageDlg("Inner", "?", 1), 1);
    names.push_back(sm->GetCurrentState()->GetStateName());
    EXPECT_EQ(sm->FindState("textDlg2"), nullptr);
    Tap(kTextDialogEnter);
  });
  EXPECT_EQ(QMessageDlg("Outer", "?", 1), 1);
  EXPECT_EQ(names, (std::vector<std::string>{"textDlg", "textDlg2", "textDlg"}));
  EXPECT_EQ(sm->GetCurrentState(), program.get());
  EXPECT_EQ(sm->GetStateCount(), 1);
  EXPECT_EQ(sm->GetRecordCount(), 1);  // the dialogs' states are not on the tape
  EXPECT_EQ(app->GetEventProc(), nullptr);
  program.reset();
  app->SetFont(nullptr);
  delete app;
}

TEST_F(QTextDialogTest, TheNonInteractiveModeAnswersWithoutALoop) {
  std::vector<std::string> asked;
  static std::vector<std::string>* g_asked;
  g_asked = &asked;
  QDialog::SetAnswerProc([](QDialogRequest* r) {
    g_asked->push_back(std::string(r->title) + "|" + r->text + "|" + std::to_string(r->flags));
    return r->flags ? 1 : 2;
  });
  Script s;  // no steps: a loop would fail the test
  EXPECT_EQ(QMessageDlg("Save", "Overwrite?", 0), 2);
  EXPECT_EQ(QMessageDlg("Note", "Done.", 1), 1);
  EXPECT_TRUE(QMessageBoxWin32("System", "Cancel?", 0));
  EXPECT_EQ(asked, (std::vector<std::string>{"Save|Overwrite?|0", "Note|Done.|1", "System|Cancel?|0"}));
  EXPECT_EQ(s.Frames(), 0);
  EXPECT_EQ(Modal(), nullptr);

  // The batch answer: OK, logged (in a scratch folder's log).
  testkit::TempDir dir(true);
  QDialog::SetAnswerProc(QDialog::BatchAnswer);
  EXPECT_EQ(QMessageDlg("Save", "Overwrite?", 0), 1);
  EXPECT_FALSE(QMessageBoxWin32("System", "Go?", 0));
}

TEST_F(QTextDialogTest, TheSystemBoxWithoutADisplayWritesToStandardErrorAndAnswersOK) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(QMessageBoxWin32("Caption", "The text", 0));
  EXPECT_FALSE(QMessageBoxWin32("Caption", "Only OK\n", 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Caption] The text\n[Caption] Only OK\n");
  // Without a shell a message dialog asks the system's box.
  delete app;
  testing::internal::CaptureStderr();
  EXPECT_EQ(QMessageDlg("No shell", "Asked anyway", 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[No shell] Asked anyway\n");
}
