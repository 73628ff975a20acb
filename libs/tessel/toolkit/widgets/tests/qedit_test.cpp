// Edit fields without a display: typing, the full buffer, overwrite with
// protected separators, selection by keys and by dragging, word and
// code-line jumps, the clipboard through the window layer, password mode,
// Find, the scroll bar and what is drawn. Keys and the pointer go through
// the window procedure and the frame, as in a running program.
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qedit.h>
#include <tessel/qprop.h>
#include <tessel/qscrollbar.h>
#include <tessel/qshell.h>
#include <tessel/qwindowmanager.h>

#include "support/widgetfixture.h"

#include <platform/window_clipboard.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
using appfix::Button;
using appfix::Move;
using widgetfix::Chord;

enum {
  kBackspace = 8,
  kTab = 9,
  kEditEnter = 13,
  kPageUp = 33,
  kPageDown = 34,
  kEnd = 35,
  kHome = 36,
  kLeft = 37,
  kUp = 38,
  kRight = 39,
  kDown = 40,
  kDelete = 46,
};

class QEditTest : public widgetfix::WidgetApp {
 protected:
  QWindowManager* WM() { return app->GetWindowManager(); }
  // An edit at (100, 100) in the shell with the focus.
  std::unique_ptr<QEdit> Make(int w, int h, int maxLength, const char* text, int flags) {
    auto e = std::make_unique<QEdit>(app->GetShell(), QRect(100, 100, w, h), maxLength, text, flags);
    WM()->SetFocus(e.get());
    Run();
    Posted();
    return e;
  }
  // Types the text as key presses (letters, digits, space and . : - _ and
  // line breaks).
  void Type(const char* s) {
    for (; *s; s++) {
      const char c = *s;
      if (c >= 'a' && c <= 'z')
        Chord(c - 32);
      else if ((c >= 'A' && c <= 'Z'))
        Chord(c, QK_SHIFT);
      else if ((c >= '0' && c <= '9') || c == ' ')
        Chord(c);
      else if (c == '.')
        Chord(0xBE);
      else if (c == ':')
        Chord(0xBA, QK_SHIFT);
      else if (c == '-')
        Chord(0xBD);
      else if (c == '_')
        Chord(0xBD, QK_SHIFT);
      else if (c == '\n')
        Chord(kEditEnter);
      else
        ADD_FAILURE() << "no key for " << c;
    }
    Run();
  }
  void Keys(int vk, int mods = 0, int times = 1) {
    for (int i = 0; i < times; i++) Chord(vk, mods);
    Run();
  }
  static std::string Selected(const QEdit& e) {
    int s = 0, t = 0;
    if (!e.GetSelection(&s, &t)) return "<none>";
    return std::string(e.GetText() + s, size_t(t - s));
  }
};

TEST_F(QEditTest, AFullBufferDropsTheCharacterWithoutMarkingTheFieldModified) {
  auto e = Make(200, 30, 10, nullptr, 0);
  Type("abcdefghi");
  EXPECT_STREQ(e->GetText(), "abcdefghi");
  EXPECT_TRUE(e->IsModified());
  EXPECT_EQ(e->GetCursorColumn(), 9);
  e->ClearModified();
  Type("j");
  EXPECT_STREQ(e->GetText(), "abcdefghi");
  EXPECT_FALSE(e->IsModified());
  EXPECT_EQ(e->GetCursorColumn(), 9);
  // In the middle the cursor stays put as well.
  Keys(kHome);
  Type("z");
  EXPECT_STREQ(e->GetText(), "abcdefghi");
  EXPECT_EQ(e->GetCursorColumn(), 0);
  EXPECT_FALSE(e->IsModified());
  // Room again: typing inserts and marks.
  Keys(kDelete);
  Type("z");
  EXPECT_STREQ(e->GetText(), "zbcdefghi");
  EXPECT_TRUE(e->IsModified());
}

TEST_F(QEditTest, ConstructionCutsTheTextAndSizesTheField) {
  QEdit single(app->GetShell(), QRect(10, 10, 150, 90), 5, "abcdefgh", 0);
  EXPECT_STREQ(single.GetText(), "abcd");
  EXPECT_EQ(single.GetWidth(), 150);
  EXPECT_EQ(single.GetHeight(), widgetfix::kLineHeight + 8);
  EXPECT_EQ(single.GetVisibleRows(), 1);
  EXPECT_EQ(single.GetEventMask(), 0);
  EXPECT_GE(single.GetTabOrder(), 0);
  QEdit multi(app->GetShell(), QRect(10, 50, 150, 8 + 5 * 16 + 3), 100, nullptr,
              QEdit::MULTILINE | QEdit::SCROLLBAR);
  EXPECT_STREQ(multi.GetText(), "");
  EXPECT_EQ(multi.GetWidth(), 150 - 17);
  EXPECT_EQ(multi.GetVisibleRows(), 5);
  ASSERT_NE(multi.GetScrollBar(), nullptr);
  EXPECT_EQ(multi.GetScrollBar()->GetRelX(), 150 - 19);
  EXPECT_EQ(multi.GetScrollBar()->GetHeight(), 8 + 5 * 16 + 3 - 4);
  EXPECT_FALSE(multi.GetScrollBar()->IsVisible());  // one line of five
  EXPECT_EQ(multi.GetTabOrder(), single.GetTabOrder() + 1);
  QEdit tall(app->GetShell(), QRect(10, 10, 150, 5000), 100, nullptr, QEdit::MULTILINE);
  EXPECT_EQ(tall.GetVisibleRows(), QEdit::MAX_ROWS);
  QEdit low(app->GetShell(), QRect(10, 10, 150, 4), 100, nullptr, QEdit::MULTILINE);
  EXPECT_EQ(low.GetVisibleRows(), 1);
  single.SetText("12+3");
  EXPECT_EQ(single.GetInt(), 15);
}

TEST_F(QEditTest, OverwriteModeKeepsItsProtectedSeparators) {
  struct Row {
    const char* what;
    int flags;
    const char* text;
    int column;
    const char* typed;
    const char* result;
  };
  const int time = QEdit::OVERWRITE | QEdit::KEEP_DOT | QEdit::KEEP_COLON | QEdit::NO_SELECTION;
  const Row rows[] = {
      {"a digit replaces a digit", time, "12:30", 0, "5", "52:30"},
      {"a digit before a kept colon is inserted", time, "12:30", 2, "4", "124:30"},
      {"a typed colon never overwrites", time, "12:30", 3, ":", "12::30"},
      {"a dot is kept", time, "1.5", 1, "7", "17.5"},
      {"without protection the colon goes", QEdit::OVERWRITE, "12:30", 2, "4", "12430"},
      {"the dash is kept with its flag", QEdit::OVERWRITE | QEdit::KEEP_DASH, "1-2", 1, "9", "19-2"},
      {"at the end overwrite appends", QEdit::OVERWRITE, "12", 2, "3", "123"},
      {"insert mode inserts", 0, "12:30", 0, "5", "512:30"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto e = Make(200, 30, 20, r.text, r.flags);
    Keys(kHome);
    Keys(kRight, 0, r.column);
    Type(r.typed);
    EXPECT_STREQ(e->GetText(), r.result);
  }
  // 0x1700 never keeps a selection: focus-in and Shift+arrows leave none.
  auto e = Make(200, 30, 20, "12:30", time);
  EXPECT_EQ(Selected(*e), "<none>");
  Keys(kRight, QK_SHIFT, 2);
  EXPECT_EQ(Selected(*e), "<none>");
  EXPECT_EQ(e->GetCursorColumn(), 2);
}

TEST_F(QEditTest, ShiftArrowsSelectAndAPlainArrowClears) {
  auto e = Make(200, 30, 50, "abcdef", 0);
  // Focus-in selected everything in this single-line field; Home clears.
  EXPECT_EQ(Selected(*e), "abcdef");
  Keys(kHome);
  EXPECT_EQ(Selected(*e), "<none>");
  Keys(kRight, QK_SHIFT, 3);
  EXPECT_EQ(Selected(*e), "abc");
  Keys(kLeft);
  EXPECT_EQ(Selected(*e), "<none>");
  EXPECT_EQ(e->GetCursorColumn(), 2);
  // The anchor stays where the selection began, in both directions.
  struct Row {
    int key;
    const char* selected;
  };
  Keys(kRight);  // column 3
  const Row walk[] = {{kLeft, "c"},  {kLeft, "bc"},  {kRight, "c"}, {kRight, ""},
                      {kRight, "d"}, {kRight, "de"}, {kEnd, "def"}, {kHome, "abc"}};
  for (const Row& r : walk) {
    Keys(r.key, QK_SHIFT);
    EXPECT_EQ(Selected(*e), r.selected) << "after key " << r.key;
  }
  // Typing replaces the selection.
  Type("X");
  EXPECT_STREQ(e->GetText(), "Xdef");
  Keys(kEnd);
  Keys(kLeft, QK_SHIFT, 2);
  Keys(kBackspace);
  EXPECT_STREQ(e->GetText(), "Xd");
  // Backspace at the start deletes nothing.
  Keys(kHome);
  Keys(kBackspace);
  EXPECT_STREQ(e->GetText(), "Xd");
  Keys(kDelete);
  EXPECT_STREQ(e->GetText(), "d");
}

TEST_F(QEditTest, EnterBreaksLinesOnlyWhileTheRowsHaveRoom) {
  // Two visible rows, no scrolling.
  auto e = Make(200, 8 + 2 * 16, 50, nullptr, QEdit::MULTILINE);
  ASSERT_EQ(e->GetVisibleRows(), 2);
  Type("ab\ncd");
  EXPECT_STREQ(e->GetText(), "ab\ncd");
  e->ClearModified();
  Type("\n");
  EXPECT_STREQ(e->GetText(), "ab\ncd");
  EXPECT_FALSE(e->IsModified());
  // With scrolling the view moves down and the cursor stays on the last row.
  auto s = Make(200, 8 + 2 * 16, 50, nullptr, QEdit::MULTILINE | QEdit::SCROLLS);
  Type("ab\ncd\nef");
  EXPECT_STREQ(s->GetText(), "ab\ncd\nef");
  EXPECT_EQ(s->GetCursorRow(), 1);
  EXPECT_EQ(s->GetTopLine(), 1);
  EXPECT_EQ(s->GetCursorLine(), 2);
}

TEST_F(QEditTest, EnterInASingleLineFieldPostsAClickAndGoesOnUnlessHandled) {
  auto e = Make(200, 30, 50, "x", 0);
  Keys(kEditEnter);
  auto ev = Posted();
  auto clicks = OfType(ev, QEvent::CLICK, e.get());
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].n, kEditEnter);
  EXPECT_EQ(OfType(ev, QEvent::KEYPRESS).size(), 1u);  // not handled: the program sees it
  EXPECT_STREQ(e->GetText(), "x");
  e->SetEnterHandled();
  Keys(kEditEnter);
  ev = Posted();
  EXPECT_EQ(OfType(ev, QEvent::CLICK, e.get()).size(), 1u);
  EXPECT_TRUE(OfType(ev, QEvent::KEYPRESS).empty());
  // PageUp and PageDown are not a single-line field's.
  Keys(kPageDown);
  EXPECT_EQ(OfType(Posted(), QEvent::KEYPRESS).size(), 1u);
}

TEST_F(QEditTest, UpAndDownKeepTheWantedColumnAndEndWantsTheLineEnd) {
  auto e = Make(300, 8 + 5 * 16, 100, "abcdef\nab\nabcdefgh\n", QEdit::MULTILINE);
  struct Row {
    int key, mods;
    int line, column;
  };
  const Row rows[] = {
      {kRight, 0, 0, 1}, {kRight, 0, 0, 2}, {kRight, 0, 0, 3}, {kRight, 0, 0, 4}, {kRight, 0, 0, 5},
      {kDown, 0, 1, 2},  {kDown, 0, 2, 5},  {kDown, 0, 3, 0},  {kDown, 0, 3, 0},  {kUp, 0, 2, 5},
      {kEnd, 0, 2, 8},   {kUp, 0, 1, 2},    {kUp, 0, 0, 6},    {kUp, 0, 0, 6},    {kHome, 0, 0, 0},
      {kLeft, 0, 0, 0},  {kEnd, 0, 0, 6},   {kRight, 0, 1, 0}, {kLeft, 0, 0, 6},
  };
  Keys(kHome, QK_CTRL);
  for (const Row& r : rows) {
    Keys(r.key, r.mods);
    EXPECT_EQ(e->GetCursorLine(), r.line) << "key " << r.key;
    EXPECT_EQ(e->GetCursorColumn(), r.column) << "key " << r.key;
  }
}

TEST_F(QEditTest, CtrlArrowsJumpByWordsAndCodeLines) {
  auto e = Make(400, 8 + 10 * 16, 200, "foo_bar  baz(qux1) end", 0 | QEdit::MULTILINE);
  Keys(kHome, QK_CTRL);
  const int right[] = {9, 13, 19, 22};
  for (int col : right) {
    Keys(kRight, QK_CTRL);
    EXPECT_EQ(e->GetCursorColumn(), col);
  }
  const int left[] = {19, 13, 9, 0, 0};
  for (int col : left) {
    Keys(kLeft, QK_CTRL);
    EXPECT_EQ(e->GetCursorColumn(), col);
  }
  e->SetText("int a;\n// note\n  indented\n#if X\nqdbg(\"x\");\nDEBUG_X;\n{\nb = 2;\nc\n");
  Keys(kHome, QK_CTRL);
  Keys(kRight);
  Keys(kDown, QK_CTRL);
  EXPECT_EQ(e->GetCursorLine(), 7);
  EXPECT_EQ(e->GetCursorColumn(), 0);
  Keys(kDown, QK_CTRL);
  EXPECT_EQ(e->GetCursorLine(), 8);
  Keys(kUp, QK_CTRL);
  EXPECT_EQ(e->GetCursorLine(), 7);
  Keys(kUp, QK_CTRL);
  EXPECT_EQ(e->GetCursorLine(), 0);
  // Ctrl+End: the last row of the text at column 0; Ctrl+Home back.
  Keys(kEnd, QK_CTRL);
  EXPECT_EQ(e->GetCursorLine(), 9);
  Keys(kHome, QK_CTRL);
  EXPECT_EQ(e->GetCursorLine(), 0);
}

TEST_F(QEditTest, PagesMoveByTheVisibleRows) {
  std::string t;
  for (int i = 0; i < 30; i++) t += "line " + std::to_string(i) + "\n";
  auto e = Make(300, 8 + 5 * 16, 1000, t.c_str(), QEdit::MULTILINE | QEdit::SCROLLS);
  Keys(kPageDown);
  EXPECT_EQ(e->GetCursorRow(), 4);
  EXPECT_EQ(e->GetCursorLine(), 4);
  Keys(kPageDown);
  EXPECT_EQ(e->GetCursorLine(), 7);
  EXPECT_EQ(e->GetTopLine(), 3);
  Keys(kPageUp);
  EXPECT_EQ(e->GetCursorRow(), 0);
  EXPECT_EQ(e->GetCursorLine(), 3);
  Keys(kPageDown, QK_SHIFT);
  EXPECT_EQ(Selected(*e), "line 3\nline 4\nline 5\nline 6\n");
}

TEST_F(QEditTest, ThePasteKeepsAtMost4095CharactersFromTheWindowLayer) {
  auto e = Make(200, 30, 8000, nullptr, 0);
  platform::ClipboardSetText(std::string(5000, 'k').c_str());
  Keys('V', QK_CTRL);
  EXPECT_EQ(std::string(e->GetText()), std::string(4095, 'k'));
  EXPECT_EQ(e->GetCursorColumn(), 4095);
  // UTF-8 on the system clipboard arrives as Windows-1252, with "?" for
  // what that code page cannot hold; the selection is replaced.
  e->SelectAll();
  platform::ClipboardSetUtf8("caf\xC3\xA9 \xE2\x82\xAC \xCF\x80\r\n2nd line");
  Keys('V', QK_CTRL);
  EXPECT_STREQ(e->GetText(), "caf\xE9 \x80 ?");
  EXPECT_EQ(e->GetCursorColumn(), 8);
  // A small buffer keeps what fits.
  auto small = Make(200, 30, 6, "ab", 0);
  Keys(kEnd);
  platform::ClipboardSetText("12345");
  Keys('V', QK_CTRL);
  EXPECT_STREQ(small->GetText(), "ab123");
  // A multi-line field keeps the line breaks, without carriage returns.
  auto multi = Make(200, 8 + 5 * 16, 100, nullptr, QEdit::MULTILINE);
  platform::ClipboardSetText("one\r\ntwo\r\nthree");
  Keys('V', QK_CTRL);
  EXPECT_STREQ(multi->GetText(), "one\ntwo\nthree");
  EXPECT_EQ(multi->GetCursorLine(), 2);
  EXPECT_EQ(multi->GetCursorColumn(), 5);
}

TEST_F(QEditTest, CopyAndCutPutTheSelectionOnTheClipboardAsUtf8) {
  auto e = Make(200, 30, 100, "gr\xFC\xDF Gott", 0);
  platform::ClipboardSetText("old");
  Keys('C', QK_CTRL);  // the whole text is selected after the focus-in
  EXPECT_EQ(platform::ClipboardGetUtf8(), "gr\xC3\xBC\xC3\x9F Gott");
  EXPECT_STREQ(e->GetText(), "gr\xFC\xDF Gott");
  Keys(kHome);
  Keys(kRight, QK_SHIFT, 4);
  Keys('X', QK_CTRL);
  EXPECT_EQ(platform::ClipboardGetUtf8(), "gr\xC3\xBC\xC3\x9F");
  EXPECT_STREQ(e->GetText(), " Gott");
  // Nothing selected: the clipboard stays.
  Keys('C', QK_CTRL);
  EXPECT_EQ(platform::ClipboardGetUtf8(), "gr\xC3\xBC\xC3\x9F");
  Keys(kEnd);
  Keys('V', QK_CTRL);
  EXPECT_STREQ(e->GetText(), " Gottgr\xFC\xDF");
}

TEST_F(QEditTest, APasswordNeverReachesTheClipboardAndShowsAsStars) {
  auto e = Make(200, 30, 50, "s3cret", QEdit::PASSWORD);
  EXPECT_EQ(Selected(*e), "s3cret");
  platform::ClipboardSetText("untouched");
  Keys('C', QK_CTRL);
  EXPECT_EQ(platform::ClipboardGetUtf8(), "untouched");
  Keys('X', QK_CTRL);
  EXPECT_EQ(platform::ClipboardGetUtf8(), "untouched");
  EXPECT_STREQ(e->GetText(), "s3cret");
  Drawn();
  e->Paint();
  auto d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, "******");
  // Pasting into it works.
  Keys(kEnd);
  Keys('V', QK_CTRL);
  EXPECT_STREQ(e->GetText(), "s3cretuntouched");
}

TEST_F(QEditTest, ReadOnlyFieldsTakeNoTextButCanBeSelectedAndCopied) {
  auto e = Make(200, 30, 50, "fixed", QEdit::READONLY);
  Type("x");
  Keys(kBackspace);
  Keys(kDelete);
  Keys('X', QK_CTRL);
  platform::ClipboardSetText("p");
  Keys('V', QK_CTRL);
  EXPECT_STREQ(e->GetText(), "fixed");
  EXPECT_FALSE(e->IsModified());
  Keys(kHome);
  Keys(kRight, QK_SHIFT, 3);
  Keys('C', QK_CTRL);
  EXPECT_EQ(platform::ClipboardGetUtf8(), "fix");
}

TEST_F(QEditTest, IsReadOnlyAnswersTheMarkFlagWhileTheLockFlagKeepsTheText) {
  struct Case {
    int flags;
    bool setReadOnly, answers, takesText;
  } cases[] = {
      {0, false, false, true},
      {QEdit::READONLY, false, false, false},     // locked, not marked
      {QEdit::READONLY_MARK, false, true, true},  // marked only: stored and reported
      {QEdit::READONLY | QEdit::READONLY_MARK, false, true, false},
      {0, true, true, false},  // SetReadOnly locks and marks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    auto e = Make(200, 30, 50, "ab", c.flags);
    if (c.setReadOnly) e->SetReadOnly();
    EXPECT_EQ(e->IsReadOnly(), c.answers);
    Keys(kEnd);
    Type("c");
    EXPECT_STREQ(e->GetText(), c.takesText ? "abc" : "ab");
  }
}

TEST_F(QEditTest, ThePointerPlacesTheCursorAndDragsASelection) {
  auto e = Make(300, 8 + 5 * 16, 100, "hello world\nsecond", QEdit::MULTILINE);
  // Text starts at x 104; a character is 8 wide; rows are 16 high from 102.
  Button(1, true, 100 + 2 + 8 * 3, 100 + 5);
  appfix::Advance(1000);
  Run();
  EXPECT_EQ(e->GetCursorLine(), 0);
  EXPECT_EQ(e->GetCursorColumn(), 3);
  EXPECT_EQ(WM()->GetCapture(), e.get());
  EXPECT_EQ(WM()->GetFocus(), e.get());
  Move(100 + 2 + 8 * 2, 100 + 2 + 16 + 3);
  Run();
  EXPECT_EQ(Selected(*e), "lo world\nse");
  // Back before the anchor: the selection runs backward from it.
  Move(100 + 2 + 8 * 1, 100 + 5);
  Run();
  EXPECT_EQ(Selected(*e), "el");
  Button(1, false, 100 + 2 + 8 * 1, 100 + 5);
  Run();
  EXPECT_EQ(WM()->GetCapture(), nullptr);
  // Motion after the release selects nothing more.
  Move(200, 110);
  Run();
  EXPECT_EQ(Selected(*e), "el");
  // A click below the text puts the cursor at its end.
  Button(1, true, 110, 100 + 2 + 16 * 4);
  Button(1, false, 110, 100 + 2 + 16 * 4);
  Run();
  EXPECT_EQ(e->GetCursorPos(), int(std::strlen(e->GetText())));
  EXPECT_EQ(Selected(*e), "<none>");
}

TEST_F(QEditTest, FocusInSelectsASingleLineFieldAndFocusOutClearsTheSelection) {
  auto a = Make(200, 30, 50, "first", 0);
  EXPECT_TRUE(a->HasEditFocus());
  EXPECT_EQ(Selected(*a), "first");
  EXPECT_EQ(a->GetCursorColumn(), 0);  // the cursor stays where it was
  auto b = std::make_unique<QEdit>(app->GetShell(), QRect(100, 200, 200, 30), 50, "second", 0);
  Chord(kTab);
  Run();
  EXPECT_EQ(WM()->GetFocus(), b.get());
  EXPECT_FALSE(a->HasEditFocus());
  EXPECT_EQ(Selected(*a), "<none>");
  EXPECT_EQ(Selected(*b), "second");
  // Keys reach only the field with the focus.
  Type("x");
  EXPECT_STREQ(a->GetText(), "first");
  EXPECT_STREQ(b->GetText(), "x");
  // A multi-line field selects nothing on focus-in.
  auto m = Make(200, 60, 50, "multi", QEdit::MULTILINE);
  EXPECT_EQ(Selected(*m), "<none>");
}

TEST_F(QEditTest, RowsShowTheirFirst255CharactersCutAt248ColumnsWithTabStops) {
  std::string longLine(300, 'w');
  auto e = Make(3000, 8 + 3 * 16, 1000, (longLine + "\na\tb\t\tc").c_str(), QEdit::MULTILINE);
  Drawn();
  e->Paint();
  auto d = Drawn();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].text, std::string(248, 'w'));
  EXPECT_EQ(d[1].text, "a       b               c");
  EXPECT_EQ(d[1].y, 100 + 4 + 16);
  EXPECT_EQ(d[1].x, 100 + 4);
  // 255 characters: tabs past them do not count.
  e->SetText((std::string(250, 'v') + "\t\t\tx").c_str());
  e->Paint();
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, std::string(248, 'v'));
}

TEST_F(QEditTest, FindIgnoresCaseSearchesBothWaysAndRefusesLongTexts) {
  auto e = Make(400, 8 + 5 * 16, 400, "Alpha beta\nGAMMA alpha\nbeta", QEdit::MULTILINE);
  Keys(kHome, QK_CTRL);
  EXPECT_TRUE(e->Find("ALPHA"));  // starts one after the cursor
  EXPECT_EQ(e->GetCursorLine(), 1);
  EXPECT_EQ(e->GetCursorColumn(), 6);
  EXPECT_TRUE(e->Find("beta"));
  EXPECT_EQ(e->GetCursorLine(), 2);
  EXPECT_FALSE(e->Find("beta"));
  EXPECT_TRUE(e->Find("alpha", QEdit::FIND_BACKWARD));
  EXPECT_EQ(e->GetCursorLine(), 1);
  EXPECT_EQ(e->GetCursorColumn(), 6);
  EXPECT_TRUE(e->Find("alpha", QEdit::FIND_BACKWARD));
  EXPECT_EQ(e->GetCursorPos(), 0);
  EXPECT_FALSE(e->Find(""));
  reports->Clear();
  EXPECT_FALSE(e->Find(std::string(79, 'q').c_str()));
  EXPECT_EQ(reports->Total(), 0);
  EXPECT_FALSE(e->Find(std::string(80, 'q').c_str()));
  EXPECT_TRUE(reports->Warned("QEdit:Find(); find string too big"));
  EXPECT_FALSE(e->Find("beta", QEdit::FIND_MATCH_CASE));
  EXPECT_TRUE(reports->Warned("QEdit: Find case dependent NYI"));
  e->Goto(-1);
  EXPECT_TRUE(reports->Erred("QEdit:Goto() internal error; p<text"));
}

TEST_F(QEditTest, TheScrollBarFollowsTheTextAndScrollsTheView) {
  std::string t;
  for (int i = 0; i < 30; i++) t += "row " + std::to_string(i) + (i < 29 ? "\n" : "");
  auto e = Make(300, 8 + 5 * 16, 1000, t.c_str(), QEdit::MULTILINE | QEdit::SCROLLS | QEdit::SCROLLBAR);
  QScrollBar* sb = e->GetScrollBar();
  ASSERT_NE(sb, nullptr);
  EXPECT_TRUE(sb->IsVisible());
  EXPECT_EQ(sb->GetProp()->GetMax(), 30 - 5);
  EXPECT_EQ(sb->GetProp()->GetKnobSize(), 5 * 100 / 30);
  Keys(kEnd, QK_CTRL);
  EXPECT_EQ(e->GetTopLine(), 25);
  EXPECT_EQ(sb->GetProp()->GetValue(), 25);
  // The up arrow of the bar scrolls one line; the field keeps taking keys.
  const int ax = sb->GetX() + 3, ay = sb->GetY() + 3;
  Button(1, true, ax, ay);
  Button(1, false, ax, ay);
  Run();
  EXPECT_EQ(sb->GetProp()->GetValue(), 24);
  EXPECT_EQ(e->GetTopLine(), 24);
  EXPECT_TRUE(e->HasEditFocus());
  Type("x");
  // The cursor kept its row (the last), which now shows line 28.
  EXPECT_NE(std::string(e->GetText()).find("\nxrow 28\n"), std::string::npos);
  // Deleting lines shrinks the range; with fewer lines than rows it hides.
  e->SetText("a\nb");
  EXPECT_FALSE(sb->IsVisible());
}

TEST_F(QEditTest, TypedTextIsDrawnInItsRowsWithTheCursorAfterIt) {
  auto e = Make(200, 30, 50, nullptr, 0);
  Drawn();
  Type("Hi");
  auto d = Drawn();
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d.back().text, "Hi");
  EXPECT_EQ(d.back().x, 104);
  EXPECT_EQ(d.back().y, 104);
  e->SetTextColor(QColor(0, 0, 255, 255));
  e->Paint();
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].rgba, QColor(0, 0, 255, 255).GetRGBA());
}
}  // namespace
