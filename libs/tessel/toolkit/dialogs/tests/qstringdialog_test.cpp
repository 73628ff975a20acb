// String dialogs without a display: the layout, one line (Enter is OK, Esc
// is Cancel), several lines (Enter breaks the line, Alt+O is OK), answers
// cut to the caller's buffer, a close that answers nothing, and the
// non-interactive mode.
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qedit.h>
#include <tessel/qevent.h>
#include <tessel/qlabel.h>
#include <tessel/qshell.h>
#include <tessel/qstringdialog.h>
#include <tessel/qwindowmanager.h>
#include <testkit/tempdir.h>

#include "support/dialogscript.h"
#include "support/widgetfixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
using appfix::Tap;
using dlgfix::Modal;
using dlgfix::Script;
using widgetfix::Chord;

// Key codes as Tap sends them; for a single line they are also the shortcuts of "OK" and "Cancel".
constexpr int kEnter = 13, kStringDialogEsc = 27;

class QStringDialogTest : public widgetfix::WidgetApp {
 protected:
  void TearDown() override {
    // The procedure is static; left in place it would answer the dialogs of the next test without
    // opening them.
    QDialog::SetAnswerProc(nullptr);
    WidgetApp::TearDown();
  }
  // Null when no string dialog is the modal window. The pointer is good while the dialog's loop
  // runs, so steps ask for it anew.
  static QStringDialog* Open() { return dynamic_cast<QStringDialog*>(Modal()); }
  // Types letters and digits (upper-case keys give lower-case letters).
  static void Type(const std::string& keys) {
    // Tap takes key codes: 'm' (109) is sent as 77. Digits pass unchanged.
    for (char c : keys) Tap(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
};
}  // namespace

TEST_F(QStringDialogTest, TheFieldThePromptAndTheButtonsSitAsAsked) {
  char buf[64] = "start";
  QStringDialog one(app->GetShell(), QRect(100, 150, 300, 176), "Name", "Track name:", buf, sizeof buf, 1);
  EXPECT_STREQ(one.ClassName(), "QDialog");
  // Both buttons stand 50 above the bottom edge (150 + 176 - 50 = 276) and 10 from the sides:
  // "Cancel" ends at 390, the dialog at 400.
  EXPECT_EQ(one.GetOKButton()->GetRect(), QRect(110, 276, 100, 40));
  EXPECT_EQ(one.GetCancelButton()->GetRect(), QRect(290, 276, 100, 40));
  EXPECT_EQ(one.GetOKButton()->GetShortcut(), kEnter);
  EXPECT_EQ(one.GetCancelButton()->GetShortcut(), kStringDialogEsc);
  EXPECT_STREQ(one.GetOKButton()->GetText(), "OK");
  EXPECT_STREQ(one.GetCancelButton()->GetText(), "Cancel");
  EXPECT_EQ(one.GetPrompt()->GetRelX(), 10);
  EXPECT_EQ(one.GetPrompt()->GetRelY(), 38);
  EXPECT_STREQ(one.GetPrompt()->GetText(), "Track name:");
  QEdit* e = one.GetEdit();
  EXPECT_EQ(e->GetRect(), QRect(110, 214, 280, widgetfix::kLineHeight + 8));
  EXPECT_FALSE(e->IsMultiLine());
  // The field's limit does not follow the caller's 64 bytes; a longer answer is cut when it is
  // copied back.
  EXPECT_EQ(e->GetMaxLength(), 100000);
  EXPECT_STREQ(e->GetText(), "start");

  QStringDialog three(app->GetShell(), QRect(0, 0, 300, 208), "Notes", "Notes:", buf, sizeof buf, 3);
  // With several lines Enter has to reach the field as a line break, so "OK" takes another
  // shortcut.
  EXPECT_EQ(three.GetOKButton()->GetShortcut(), QStringDialog::KEY_ALT_O);
  // Masking and comparing with the same value demands that all the bits of 0x85 are set, whatever
  // other flags there are.
  EXPECT_EQ(three.GetEdit()->GetEditFlags() & 0x85, 0x85);
}

TEST_F(QStringDialogTest, OneLineEnterTakesTheTextAndEscLeavesTheBufferAlone) {
  char buf[32] = "old";
  QRect seen;
  Script s;
  s.Then([&] {
    // Kept in a local, because the dialog no longer exists when QStringDlg has returned.
    seen = Open()->GetRect();
    EXPECT_EQ(app->GetWindowManager()->GetFocus(), Open()->GetEdit());
  });
  s.Then([&] {
    // The old text is selected when the dialog opens. Without that the keys would be added to
    // "old".
    Type("monza");  // replaces the selected "old"
    Tap(kEnter);
  });
  EXPECT_EQ(QStringDlg("Track", "Name:", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "monza");
  EXPECT_EQ(seen, QRect(100, 150, 300, widgetfix::kLineHeight + 160));

  s.Then([&] {
    Type("spa");
    Tap(kStringDialogEsc);
  });
  EXPECT_EQ(QStringDlg("Track", "Name:", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "monza");
  EXPECT_EQ(app->GetWindowManager()->GetModal(), nullptr);
}

TEST_F(QStringDialogTest, AnAnswerLongerThanTheBufferKeepsWhatFits) {
  char buf[256];
  // Filled with 'x' so that a missing end mark would show: 300 characters cut to a buffer of 256
  // leave 255 and the zero.
  std::memset(buf, 'x', sizeof buf);
  buf[0] = 0;
  const std::string answer(300, 'a');
  Script s;
  s.Then([&] {
    Open()->GetEdit()->SetText(answer.c_str());
    Tap(kEnter);
  });
  EXPECT_EQ(QStringDlg("Long", "Text:", buf, sizeof buf), 1);
  EXPECT_EQ(std::string(buf), std::string(255, 'a'));
}

TEST_F(QStringDialogTest, SeveralLinesBreakOnEnterAndAltOAnswersOK) {
  char buf[64] = "";
  Script s;
  QRect seen;
  bool fixed = false;
  s.Then([&] {
    seen = Open()->GetRect();
    fixed = Open()->GetEdit()->GetFont() == app->GetFixedFont();
    // Both lines are typed in one step; the first Enter must not close the dialog, or "cd" would
    // be lost.
    Type("ab");
    Tap(kEnter);
    Type("cd");
    Chord('O', QK_ALT);
  });
  EXPECT_EQ(QStringDlg("Notes", "Notes:", buf, sizeof buf, 3), 1);
  EXPECT_STREQ(buf, "ab\ncd");
  // The height grows by one line height for each line: 3 lines here, 1 in the test of a single
  // line, plus 160 in both.
  EXPECT_EQ(seen, QRect(100, 150, 300, 3 * widgetfix::kLineHeight + 160));
  EXPECT_TRUE(fixed);
}

TEST_F(QStringDialogTest, ClosingTheWindowAnswersNothingUntilAButtonIsClicked) {
  char buf[16] = "keep";
  int frames = 0;
  Script s;
  s.Then([&] {
    frames++;
    // Keeps the close of the shell from ending the program, so that the dialog's own reaction can
    // be seen.
    app->PreventExit();
    appfix::Close();
  });
  s.Then([&] {
    frames++;
    EXPECT_NE(Open(), nullptr);  // still open
    Tap(kStringDialogEsc);
  });
  EXPECT_EQ(QStringDlg("Close", "x", buf, sizeof buf), 0);
  // The second step ran, so the loop survived the close; the 0 above comes from Esc.
  EXPECT_EQ(frames, 2);
  EXPECT_STREQ(buf, "keep");
}

TEST_F(QStringDialogTest, TheNonInteractiveModeAnswersWithTheProceduresText) {
  char buf[8] = "ab";
  QDialog::SetAnswerProc([](QDialogRequest* r) {
    EXPECT_EQ(r->kind, QDialogRequest::STRING);
    EXPECT_STREQ(r->title, "Car");
    EXPECT_STREQ(r->text, "Car name:");
    EXPECT_STREQ(r->answer.cstr(), "ab");  // what the field held
    // The answer goes in and out through the same string. It is longer than the buffer on purpose:
    // of its text, 7 characters and the zero fit into 8 bytes, which gives "a long ".
    r->answer = "a long car name";
    return 1;
  });
  Script s;
  EXPECT_EQ(QStringDlg("Car", "Car name:", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "a long ");
  // Made before the batch procedure is set, so that its log is written to the scratch folder.
  testkit::TempDir dir(true);  // the batch answers are logged
  QDialog::SetAnswerProc(QDialog::BatchAnswer);
  EXPECT_EQ(QStringDlg("Car", "Car name:", buf, sizeof buf), 0);
  // The batch answer is Cancel, so the text of the earlier call stays.
  EXPECT_STREQ(buf, "a long ");
  EXPECT_EQ(s.Frames(), 0);

  // Without a shell only the procedure can answer.
  QDialog::SetAnswerProc([](QDialogRequest* r) {
    r->answer = "xyz";
    return 1;
  });
  delete app;
  // The procedure is asked before a shell is needed, so it works even with the application gone.
  EXPECT_EQ(QStringDlg("Car", "Car name:", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "xyz");
  QDialog::SetAnswerProc(nullptr);
  // With neither a shell nor a procedure the call does not fail; it counts as Cancel.
  EXPECT_EQ(QStringDlg("Car", "Car name:", buf, sizeof buf), 0);
}
