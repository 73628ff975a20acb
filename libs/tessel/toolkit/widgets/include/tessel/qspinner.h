// QSpinner: a numeric field of one to three numbers separated by ":" with
// "$UP" and "$DOWN" buttons beside it. Field 0 is written last (rightmost):
// with three fields the text reads field 2, ":", field 1, ":", field 0.
//
// Each number is written with as many decimals as its step shows (step 1:
// none, step 0.25: two) and, with PAD, padded with leading zeros to the
// width of its maximum minus 1. A field keeps to [minimum, maximum - step]:
// the maximum itself is never shown. Leaving the range clamps, or with
// CARRY wraps and steps the next field by 1 (a carry past field 2 is lost).
//
// Input from its children:
//   event                     | effect
//   --------------------------+--------------------------------------------------
//   CLICK of "$UP" / "$DOWN"  | the field under the edit's cursor up / down one click step
//   DOUBLECLICK of them       | the same by two click steps; becomes a CLICK
//   key release in the edit   | the text is read back into the fields (normalised and
//                             | rewritten); after Enter the focus moves on; becomes a CLICK
// and the event goes on as the spinner's, so its parent sees a click of the
// spinner. The field under the cursor is the number of ":" from the cursor
// to the end of the text.
//
// The minimum, the flags and the field count are plain fields that the
// owner sets right after construction. The class name answers "QWindow".
//
// Main thread only.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qwindow.h>

#include <cstdint>

class QButton;
class QEdit;
class qstring;

class QSpinner : public QWindow {
 public:
  enum SpinnerFlags : int32_t {
    PAD = 0x1,         // leading zeros to the width of maximum - 1
    CARRY = 0x2,       // a field that leaves its range wraps and steps the next one
    CLICK_STEP = 0x4,  // the buttons step by the separate click step
  };
  static constexpr int MAX_FIELDS = 3;
  static constexpr int BUTTON_WIDTH = 17;

  struct Field {
    float value = 0;
    float max = 100;
    float step = 1;
    float clickStep = 1;
  };

  // Shared by every field.
  float min = 0;
  int32_t spinFlags = 0;
  Field fields[MAX_FIELDS];
  // Fields in use, 1 to 3.
  int32_t fieldCount = 1;

  QSpinner(QWindow* parent, const QRect& r);
  ~QSpinner() override;

  // i = 0..2; other indices are ignored.
  void SetValue(int i, float value);
  float GetValue(int i) const { return i >= 0 && i < MAX_FIELDS ? fields[i].value : 0; }
  void SetMax(int i, float max);
  // Also the click step unless CLICK_STEP is set.
  void SetStep(int i, float step);
  // Only while CLICK_STEP is set.
  void SetClickStep(int i, float step);
  // 0 for other indices.
  float GetStep(int i) const;
  // i = -1: every field in use.
  void Normalize(int i);
  // The edit's cursor into field i (0 <= i < field count).
  void SetCursorField(int i);
  // The field under the edit's cursor.
  int GetCursorField() const;
  // Value i changes by |count| click steps, then normalised and rewritten.
  void Up(int i, int count = 1);
  void Down(int i, int count = 1);
  // The text from the values, into the edit field.
  void UpdateText();
  // The text the values give.
  qstring FormatText() const;

  QEdit* GetEdit() const { return edit; }
  QButton* GetUpButton() const { return up; }
  QButton* GetDownButton() const { return down; }

  void Hide() override;
  void Show() override;
  void Paint(QRect* r = nullptr) override;
  bool EvProcess(QEvent* e) override;

 private:
  // The text read back into the fields.
  void ParseText();
  // Field i by delta (the carry of field i - 1).
  void StepField(int i, float delta);

  QButton* up;    // owned
  QButton* down;  // owned
  QEdit* edit;    // owned
};
