// Progress dialogs without a display: a job's loop cancelled by Esc, by the
// "Cancel" button and (without one) by Esc alone, the bar and its text,
// modality during the job, and the non-interactive mode.
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <tessel/qlabel.h>
#include <tessel/qprogress.h>
#include <tessel/qprogressdialog.h>
#include <tessel/qshell.h>
#include <tessel/qwindowmanager.h>
#include <testkit/tempdir.h>

#include "support/widgetfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
using appfix::Button;
using appfix::Tap;

// The code of Esc, both as the key that Tap sends and as the shortcut expected on the button.
constexpr int kProgressDialogEsc = 27;

class QProgressDialogTest : public widgetfix::WidgetApp {
 protected:
  void TearDown() override {
    // The procedure is static and would otherwise answer the dialogs of the next test.
    QDialog::SetAnswerProc(nullptr);
    WidgetApp::TearDown();
  }
  // Create is part of this helper, so the dialog returned is already modal. The caller owns it,
  // and destroying it gives the modality back.
  std::unique_ptr<QProgressDialog> Make(int flags = 0) {
    auto d = std::make_unique<QProgressDialog>(app->GetShell(), QRect(100, 100, 300, 130), "Loading",
                                               "Reading models", flags);
    d->Create();
    return d;
  }
  // A job of n steps that polls after each; input(i) runs before poll i.
  // The number of steps done.
  static int Job(QProgressDialog* d, int n, const std::function<void(int)>& input) {
    // Counts the steps whose poll said to go on. The step whose poll sees the cancel is not
    // counted, so input at i = 4 gives 4: steps 0 to 3.
    int done = 0;
    for (int i = 0; i < n; i++) {
      d->SetProgress(i, n);
      input(i);
      if (!d->Poll()) break;
      done++;
    }
    return done;
  }
  // Just pushes the events, after enough time to rule out a double click. They take effect in the
  // next Poll or Run.
  static void ClickOn(QWindow* w) {
    appfix::Advance(1000);
    const QRect& r = w->GetRect();
    Button(1, true, r.x + r.wid / 2, r.y + r.hgt / 2);
    Button(1, false, r.x + r.wid / 2, r.y + r.hgt / 2);
  }
};
}  // namespace

TEST_F(QProgressDialogTest, ItShowsTheTextABarAndACancelButtonThatHasTheFocus) {
  auto d = Make();
  EXPECT_STREQ(d->ClassName(), "QDialog");
  EXPECT_EQ(app->GetWindowManager()->GetModal(), d.get());
  ASSERT_NE(d->GetCancelButton(), nullptr);
  // Centred in the dialog, 100 + (300 - 100) / 2 = 200, and 50 above its bottom edge: 100 + 130 -
  // 50 = 180.
  EXPECT_EQ(d->GetCancelButton()->GetRect(), QRect(200, 180, 100, 40));
  EXPECT_STREQ(d->GetCancelButton()->GetText(), "Cancel");
  EXPECT_EQ(d->GetCancelButton()->GetShortcut(), kProgressDialogEsc);
  EXPECT_TRUE(d->GetCancelButton()->GetButtonFlags() & QButton::PASS_KEY);
  EXPECT_EQ(d->GetLabel()->GetRelX(), 10);
  EXPECT_EQ(d->GetLabel()->GetRelY(), 38);
  EXPECT_STREQ(d->GetLabel()->GetText(), "Reading models");
  EXPECT_EQ(d->GetBar()->GetRect(), QRect(110, 168, 280, 25));
  EXPECT_STREQ(d->GetBar()->GetText(), "");
  // Create processed the focus change at once.
  EXPECT_EQ(app->GetWindowManager()->GetFocus(), d->GetCancelButton());
  EXPECT_EQ(QEventCount(), 0);

  d->SetProgress(5000, 20000);  // the bar scales large values down
  // The bar may hold smaller numbers than it was given, so the ratio is compared: 5000 of 20000 is
  // a quarter.
  EXPECT_EQ(d->GetBar()->GetCurrent() * 4, d->GetBar()->GetTotal());
  d->SetText("12 of 40");
  EXPECT_STREQ(d->GetBar()->GetText(), "12 of 40");
  EXPECT_TRUE(d->Poll());
}

TEST_F(QProgressDialogTest, EscOrTheCancelButtonStopsTheJobForGood) {
  struct Case {
    const char* what;
    int flags;
    std::function<void(QProgressDialog*)> cancel;
  } cases[] = {
      {"Esc", 0, [](QProgressDialog*) { Tap(kProgressDialogEsc); }},
      {"a click on Cancel", 0, [](QProgressDialog* d) { ClickOn(d->GetCancelButton()); }},
      {"Esc without a Cancel button", QProgressDialog::NO_CANCEL,
       [](QProgressDialog*) { Tap(kProgressDialogEsc); }},
  };
  for (const Case& c : cases) {
    auto d = Make(c.flags);
    // Without the button there is nothing that could own the Esc shortcut, so the dialog has to
    // notice the key itself.
    EXPECT_EQ(d->GetCancelButton() == nullptr, c.flags == QProgressDialog::NO_CANCEL) << c.what;
    const int done = Job(d.get(), 10, [&](int i) {
      if (i == 4) c.cancel(d.get());
    });
    EXPECT_EQ(done, 4) << c.what;
    EXPECT_TRUE(d->IsCancelled()) << c.what;
    // No new input has come since the cancel: the answer is remembered, and a job that polls again
    // is still told to stop.
    EXPECT_FALSE(d->Poll()) << c.what;
    EXPECT_FALSE(d->Poll()) << c.what;
    d.reset();
    EXPECT_EQ(app->GetWindowManager()->GetModal(), nullptr) << c.what;
    // Clears what is left in the queue, so that the next case does not start with a stale key or
    // click.
    Run();
  }
}

TEST_F(QProgressDialogTest, TheCallersCancelledBitIsIgnored) {
  // The flag word also has a bit for the cancelled state. If the caller's value were kept, the job
  // would stop at its first poll.
  auto d = Make(QProgressDialog::CANCELLED);
  EXPECT_FALSE(d->IsCancelled());
  EXPECT_NE(d->GetCancelButton(), nullptr);
  EXPECT_TRUE(d->Poll());
}

TEST_F(QProgressDialogTest, DuringTheJobOnlyTheDialogTakesInput) {
  QButton outside(app->GetShell(), QRect(500, 400, 80, 30), "Outside");
  auto d = Make();
  // Drops the events recorded so far, so that the count below covers the job alone.
  Posted();
  const int done = Job(d.get(), 3, [&](int i) {
    // The point clicked, (540, 415), lies outside the dialog, which ends at x 400 and y 230.
    if (i == 1) ClickOn(&outside);
  });
  EXPECT_EQ(done, 3);
  EXPECT_EQ(OfType(Posted(), QEvent::CLICK, &outside).size(), 0u);
  d.reset();
  // The same click works once the dialog is gone, which shows that the modality blocked it before
  // and not a wrong position.
  ClickOn(&outside);
  Run();
  EXPECT_EQ(OfType(Posted(), QEvent::CLICK, &outside).size(), 1u);
}

TEST_F(QProgressDialogTest, DraggingStillWorksAndOtherEventsAreLeftAlone) {
  auto d = Make();
  QEvent press;
  press.type = QEvent::BUTTONPRESS;
  press.n = 1;
  press.win = d.get();
  press.xRoot = 150;
  press.yRoot = 105;
  // The events are handed over directly, without the queue. True means that the dialog has used
  // the event; false leaves it to others, as with the letter key below.
  EXPECT_TRUE(d->EvProcess(&press));
  EXPECT_TRUE(d->IsDragging());
  QEvent key;
  key.type = QEvent::KEYPRESS;
  key.n = 'A';
  key.win = d.get();
  EXPECT_FALSE(d->EvProcess(&key));
  EXPECT_FALSE(d->IsCancelled());
}

TEST_F(QProgressDialogTest, TheNonInteractiveModeIsAskedOnEveryPoll) {
  // Static because the procedure is a lambda without captures; reset for a repeated run.
  static int polls;
  polls = 0;
  QDialog::SetAnswerProc([](QDialogRequest* r) {
    EXPECT_EQ(r->kind, QDialogRequest::PROGRESS);
    EXPECT_STREQ(r->title, "Loading");
    EXPECT_STREQ(r->text, "Reading models");
    // 0 lets the job go on and 1 stops it. The third poll stops it, so two steps are counted from
    // three polls.
    return ++polls == 3 ? 1 : 0;
  });
  auto d = Make();
  EXPECT_EQ(Job(d.get(), 10, [](int) {}), 2);
  EXPECT_EQ(polls, 3);
  EXPECT_FALSE(d->Poll());
  EXPECT_EQ(polls, 3);         // not asked once stopped
  testkit::TempDir dir(true);  // the batch answers are logged
  QDialog::SetAnswerProc(QDialog::BatchAnswer);
  auto e = Make();
  // The batch answer never cancels here: all five steps are done.
  EXPECT_EQ(Job(e.get(), 5, [](int) {}), 5);
}
