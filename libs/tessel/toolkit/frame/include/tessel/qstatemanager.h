// QStateManager: the state recorder. It knows the program's states (QState)
// and the current one, records every state change on a tape file together
// with the data the program writes, and plays the tape back one state at a
// time, forward and backward; tapes can be saved and loaded. Four buttons
// in the shell (rewind, reverse, play, forward) and the keys Ctrl+S (save
// as "bc.vcr") and Ctrl+L (load "bc.vcr") drive it. The frame creates it
// only when asked to (QApp::PREF_NO_STATE_MANAGER clear) and offers it every
// event that nobody else handled.
//
// Tape ("temptape.vcr" while working, "bc.vcr" when saved; in the working
// folder), little-endian, a sequence of records:
//
//   offset     size  content
//   0          32    state name, at most 31 characters, zero-padded
//   32         any   the program's data (write procedure; no length stored)
//   end - 4    4     signed 32-bit file offset of the start of this record
//
// The trailing offsets let the tape be walked backward from any record
// boundary. An offset that does not lead back to an earlier record boundary
// (at least one record's fixed part before) marks a damaged tape: walking
// stops there with a warning.
//
// Main thread only.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qwindow.h>

#include <cstdint>

class QButton;
class QFile;
class QState;

class QStateManager : public QWindow {
 public:
  static constexpr int MAX_STATES = 100;
  static constexpr int NAME_SIZE = 32;  // bytes of a record's name field
  // The fixed part of a record: name and trailing offset.
  static constexpr int RECORD_OVERHEAD = NAME_SIZE + 4;
  static constexpr int KEY_SAVE = 0x40053;     // Ctrl+S
  static constexpr int KEY_LOAD = 0x4004C;     // Ctrl+L
  static constexpr int KEY_PLAY = 0x40027;     // Ctrl+Right
  static constexpr int KEY_REVERSE = 0x40025;  // Ctrl+Left
  enum ButtonIndex { BUTTON_REWIND = 0, BUTTON_REVERSE = 1, BUTTON_PLAY = 2, BUTTON_FORWARD = 3 };

  // Reads or writes the program's data of one record at the tape's position.
  typedef void (*TapeProc)(QFile* tape);

  // A soft window at the rectangle (in the parent); the four buttons are
  // made in the application's shell and a new, empty working tape is opened
  // ("Can't open VCR file" when it cannot be).
  QStateManager(QWindow* parent, const QRect& r);
  ~QStateManager() override;
  const char* ClassName() const override { return "QStateManager"; }

  // --- States ------------------------------------------------------------
  // Called by QState's constructor. A duplicate name ends the program; a
  // full table refuses the state (false, an error).
  bool Add(QState* s);
  // The state must be the last one added (errors otherwise; the table stays
  // as it was).
  bool Remove(QState* s);
  // Takes a dying state out wherever it stands (later states move down).
  void Forget(const QState* s);
  bool Contains(const QState* s) const;
  int GetStateCount() const { return stateCount; }
  // Exact, case-sensitive; null when missing.
  QState* FindState(const char* name) const;
  // A state whose event procedure sees every event first.
  void SetGlobalState(QState* s) { globalState = s; }
  QState* GetGlobalState() const { return globalState; }
  QState* GetCurrentState() const { return currentState; }
  // Leave of the current state, the new one becomes current, its enter, and
  // (unless noRecord) a record of it on the tape.
  void GotoState(QState* s, bool noRecord = false);
  void SetTapeProcs(TapeProc read, TapeProc write);

  // --- Tape --------------------------------------------------------------
  // Writes the current state (name, the program's data, the record's start)
  // at the tape's position; later records count as gone.
  void RecordState();
  // Plays the record at the tape's position: the program's data is read,
  // the state becomes current (no leave of the previous one), enter, start.
  // stay: the position returns to the record's start, else it moves past
  // the record. False for a name the program does not know (the position
  // then stays at the record's start).
  bool PlayState(bool stay = false);
  // To the start of the previous record; false at the start or on a damaged
  // tape.
  bool StepBack();
  // The state before the current one is played again.
  void ReverseOne();
  // Plays the next record when there is one.
  void ForwardOne();
  // Whether a recorded record follows the position.
  bool HasMore() const;
  // A new, empty working tape.
  void ResetTape();
  // Copies the tape up to the position into the file; false ("** VCR Save
  // failed") when it cannot be written.
  bool Save(const char* fileName);
  // The file becomes the tape (VCR_UseFile): its records are counted, the
  // last one is played again. False and the previous tape stays when the
  // file does not open ("VCR file not found") or is damaged.
  bool UseFile(const char* fileName);
  bool HasTape() const { return tape != nullptr; }
  QFile* GetTape() const { return tape; }
  int GetRecordCount() const { return recordCount; }
  int GetRecordIndex() const { return recordIndex; }
  int GetPosition() const;

  // Reverse and play button clicks, Ctrl+S, Ctrl+L, then the global and the
  // current state's event procedures. True: handled.
  bool ProcessEvent(QEvent* e);
  QButton* GetButton(int i) const { return i >= 0 && i < 4 ? buttons[i] : nullptr; }

  // Lays the buttons out in a row over the recorder (rewind, reverse, play,
  // forward, a quarter of the width each) and paints them.
  void Paint(QRect* r = nullptr) override;

 private:
  // Opens a new, empty working tape in place of the current one.
  void OpenWorkingTape();
  // The start of the record that ends at pos in f, checked; false at the
  // start of the file or on a damaged tape.
  static bool PreviousRecord(QFile* f, int pos, int* start);

  QState* currentState;
  QState* globalState;
  QState* states[MAX_STATES];
  int32_t maxStates;
  int32_t stateCount;
  QButton* buttons[4];  // rewind, reverse, play, forward; owned
  TapeProc readProc;
  TapeProc writeProc;
  QFile* tape;  // owned, or null
  int32_t recordCount;
  int32_t recordIndex;
  int32_t tapeEnd;  // end of the last recorded record
};

// The frame's recorder loads the tape file (QStateManager::UseFile); false
// without a recorder.
bool VCR_UseFile(const char* fileName);
