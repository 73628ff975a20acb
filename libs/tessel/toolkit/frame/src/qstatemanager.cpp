/*
 * Switches the program between named states and records each switch on a tape file, so that
 * earlier states can be played back. A record is the state's name, the data the program's write
 * procedure adds, and the offset where the record starts; that last field lets the tape be walked
 * backwards. The file position is the playback position, shared by recording, stepping and saving,
 * and recordIndex counts the records before it. Events on the buttons and keys drive the tape, and
 * are otherwise offered to the global and then the current state.
 */
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <tessel/qfile.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <tessel/qstate.h>
#include <tessel/qstatemanager.h>

#include <cstring>
#include <vector>

namespace {
constexpr const char* kWorkingTape = "temptape.vcr";
constexpr const char* kSavedTape = "bc.vcr";
constexpr const char* kIcons[4] = {"$REWIND", "$REVERSE", "$PLAY", "$FORWARD"};
}  // namespace

QStateManager::QStateManager(QWindow* parent, const QRect& r)
    : QWindow(parent, r.x, r.y, r.wid, r.hgt),
      currentState(nullptr),
      globalState(nullptr),
      states{},
      maxStates(MAX_STATES),
      stateCount(0),
      buttons{},
      readProc(nullptr),
      writeProc(nullptr),
      tape(nullptr),
      recordCount(0),
      recordIndex(0),
      tapeEnd(0) {
  Create();
  // The buttons are children of the shell, so without a shell they stay null and the code that
  // uses them has to allow for that.
  if (QWindow* shell = app ? app->GetShell() : nullptr) {
    for (int i = 0; i < 4; i++) buttons[i] = new QButton(shell, QRect(0, 0, 10, 10), kIcons[i]);
    buttons[BUTTON_PLAY]->SetShortcut(KEY_PLAY);
    buttons[BUTTON_REVERSE]->SetShortcut(KEY_REVERSE);
  }
  OpenWorkingTape();
}

QStateManager::~QStateManager() {
  // Buttons and tape are owned here; the states in the table are not and are left alone.
  for (QButton*& b : buttons) {
    delete b;
    b = nullptr;
  }
  delete tape;
  tape = nullptr;
}

// --- States -----------------------------------------------------------------

bool QStateManager::Add(QState* s) {
  if (!s) return false;
  if (FindState(s->GetStateName())) {
    // Two states of one name make every tape ambiguous: a fault of the
    // program's own code, not of its data.
    qerr("Multiply defined state named '%s'\n", s->GetStateName());
    QExit(QFATAL_EXIT_CODE);
  }
  if (stateCount >= maxStates) {
    qerr("QStateManager:Add: no room for state '%s' (at most %d states)", s->GetStateName(), maxStates);
    return false;
  }
  // The table fills from the front without gaps, which lets Remove treat it as a stack.
  states[stateCount++] = s;
  return true;
}

// Takes out only the state added last; for any other it reports an error and changes nothing.
// Forget takes one out of any place.
bool QStateManager::Remove(QState* s) {
  if (stateCount <= 0) {
    qerr("QStateManager:Remove without states");
    return false;
  }
  if (states[stateCount - 1] != s) {
    qerr("QStateManager:Remove: state must be the last added");
    return false;
  }
  states[--stateCount] = nullptr;
  // A state that is gone is neither current nor global any more.
  if (currentState == s) currentState = nullptr;
  if (globalState == s) globalState = nullptr;
  return true;
}

void QStateManager::Forget(const QState* s) {
  int j = 0;
  // Closes the gap and keeps the order: forgetting B in A, B, C leaves A, C and a null slot, with
  // a count of 2.
  for (int i = 0; i < stateCount; i++)
    if (states[i] != s) states[j++] = states[i];
  for (int i = j; i < stateCount; i++) states[i] = nullptr;
  stateCount = j;
  if (currentState == s) currentState = nullptr;
  if (globalState == s) globalState = nullptr;
}

bool QStateManager::Contains(const QState* s) const {
  for (int i = 0; i < stateCount; i++)
    if (states[i] == s) return true;
  return false;
}

QState* QStateManager::FindState(const char* name) const {
  if (!name) return nullptr;
  for (int i = 0; i < stateCount; i++) {
    const char* n = states[i]->GetStateName();
    if (n && std::strcmp(n, name) == 0) return states[i];
  }
  return nullptr;
}

// The old state leaves before the new one becomes current and enters. Recording comes last because
// RecordState writes the current state, and so the program's data is saved as Enter left it. A
// null state leaves none current and records nothing.
void QStateManager::GotoState(QState* s, bool noRecord) {
  if (currentState) currentState->Leave();
  currentState = s;
  if (s) s->Enter();
  if (!noRecord) RecordState();
}

void QStateManager::SetTapeProcs(TapeProc read, TapeProc write) {
  readProc = read;
  writeProc = write;
}

// --- Tape -------------------------------------------------------------------

void QStateManager::OpenWorkingTape() {
  delete tape;
  tape = new QFile(kWorkingTape, QFile::CREATE_UPDATE);
  if (!tape->IsOpen()) {
    qerr("Can't open VCR file\n");
    delete tape;
    // With a null tape the recording and playing methods return early, so the states work on
    // without a recorder.
    tape = nullptr;
  }
  recordCount = recordIndex = tapeEnd = 0;
}

void QStateManager::ResetTape() {
  OpenWorkingTape();
}

int QStateManager::GetPosition() const {
  return tape ? tape->Tell() : 0;
}

void QStateManager::RecordState() {
  if (!currentState || !tape) return;
  const int start = tape->Tell();
  // A stream that was read from must be positioned before it is written.
  tape->Seek(start);
  char name[NAME_SIZE] = {};
  // The zeroed buffer and the spare byte keep the name terminated. A name has to fit in NAME_SIZE
  // - 1 characters to be found again on playback.
  if (const char* n = currentState->GetStateName()) std::strncpy(name, n, NAME_SIZE - 1);
  tape->Write(name, NAME_SIZE);
  if (writeProc) writeProc(tape);
  // The record ends with its own start: one that runs from 100 to 250 holds 100 in its last four
  // bytes.
  tape->Write(int32_t(start));
  tape->Flush();
  recordIndex++;
  // Recording after stepping back drops the records that followed: with 5 records and the index at
  // 2, the new one makes both numbers 3.
  recordCount = recordIndex;
  tapeEnd = tape->Tell();
}

// Plays the record at the tape position, without calling Leave on the old state and without
// recording. With stay the position returns to the record's start; otherwise it moves on to the
// next record. An unknown state name leaves the position and the current state as they were.
bool QStateManager::PlayState(bool stay) {
  if (!tape) return false;
  const int start = tape->Tell();
  tape->Seek(start);
  // One byte more than the field, so that a damaged field still ends.
  char name[NAME_SIZE + 1] = {};
  tape->Read(name, NAME_SIZE);
  QState* s = FindState(name);
  if (!s) {
    qerr("State '%s' was not found in this application.", name);
    tape->Seek(start);
    return false;
  }
  // The read procedure has to consume exactly what the write procedure wrote, or the offset read
  // below, and the next record, would start at the wrong byte. It runs before Enter, so the state
  // enters with its data restored.
  if (readProc) readProc(tape);
  if (stay) {
    tape->Seek(start);
  } else {
    int32_t self = 0;
    tape->Read(&self);
    recordIndex++;
  }
  currentState = s;
  s->Enter();
  s->Start();
  if (app) app->SettleEffects();
  qdbg("new pos=%d\n", tape->Tell());
  return true;
}

// Finds the start of the record that ends at pos and leaves the file there. With records at 0 to
// 100 and 100 to 250, a pos of 250 reads the four bytes at 246 and gives 100. On a damaged record
// the file stays at pos.
bool QStateManager::PreviousRecord(QFile* f, int pos, int* start) {
  if (pos <= 0) return false;
  // Stays negative when the record is too short or the seek fails, so the range check below
  // rejects those cases as well.
  int32_t offset = -1;
  if (pos >= RECORD_OVERHEAD && f->Seek(pos - 4)) f->Read(&offset);
  // A record holds at least its name and its offset, so its start lies that
  // far before its end; anything else would walk in place or off the file.
  if (offset < 0 || offset > pos - RECORD_OVERHEAD) {
    qwarn("QStateManager: damaged tape; the record ending at %d claims to start at %d", pos, int(offset));
    f->Seek(pos);
    return false;
  }
  f->Seek(offset);
  *start = offset;
  return true;
}

bool QStateManager::StepBack() {
  if (!tape) return false;
  int start = 0;
  if (!PreviousRecord(tape, tape->Tell(), &start)) return false;
  if (recordIndex > 0) recordIndex--;
  return true;
}

// The position lies after the record last played, so going back one state takes two steps back and
// one play: the index runs 3, 2, 1 and then 2. With a single record the second step fails and that
// record is played again.
void QStateManager::ReverseOne() {
  StepBack();
  StepBack();
  PlayState(false);
}

void QStateManager::ForwardOne() {
  if (HasMore()) PlayState(false);
}

bool QStateManager::HasMore() const {
  // Only what was recorded counts: bytes of an older, longer branch may
  // still follow in the file.
  return tape && tape->Tell() < tapeEnd;
}

bool QStateManager::Save(const char* fileName) {
  qdbg("> Saving VCR recording as '%s'", fileName ? fileName : "");
  if (!tape || !fileName) {
    qwarn("** VCR Save failed");
    return false;
  }
  // Read first: the file saved to may be the tape itself.
  const int end = tape->Tell();
  std::vector<char> bytes(size_t(end > 0 ? end : 0));
  tape->Seek(0);
  const int got = bytes.empty() ? 0 : tape->Read(bytes.data(), end);
  // The read moved the shared position, so it is put back before the result is checked.
  tape->Seek(end);
  QFile out(fileName, QFile::WRITE);
  if (!out.IsOpen() || got != end || (end > 0 && out.Write(bytes.data(), end) != end)) {
    qwarn("** VCR Save failed");
    return false;
  }
  qdbg("\n");
  return true;
}

bool QStateManager::UseFile(const char* fileName) {
  QFile* f = fileName ? new QFile(fileName, QFile::UPDATE) : nullptr;
  if (!f || !f->IsOpen()) {
    delete f;
    qwarn("VCR file not found");
    return false;
  }
  const int size = f->Size();
  int count = 0;
  // Walks the whole file from its end to its start, which both checks and counts the records
  // before the tape in use is given up. An empty file passes with a count of 0.
  for (int pos = size; pos > 0; count++) {
    int start = 0;
    if (!PreviousRecord(f, pos, &start)) {
      qwarn("VCR_UseFile: '%s' is damaged; the tape in use stays", fileName);
      delete f;
      return false;
    }
    pos = start;
  }
  delete tape;
  tape = f;
  tapeEnd = size;
  recordCount = count;
  qdbg("VCR_UseFile: %d states in '%s'\n", count, fileName);
  tape->Seek(size);
  recordIndex = count;
  // Plays the last record to restore its state; the step back and the play cancel out, so the
  // position ends behind that record.
  if (count > 0 && StepBack()) PlayState(false);
  return true;
}

bool VCR_UseFile(const char* fileName) {
  QStateManager* sm = app ? app->GetStateManager() : nullptr;
  if (!sm) {
    qwarn("VCR_UseFile: no state recorder");
    return false;
  }
  return sm->UseFile(fileName);
}

// --- Events and painting ---------------------------------------------------

bool QStateManager::ProcessEvent(QEvent* e) {
  if (!e) return false;
  if (e->type == QEvent::CLICK) {
    // The test for a window matters: a missing button is null and would match an event without
    // one.
    if (e->win && e->win == buttons[BUTTON_REVERSE]) {
      qdbg("Reverse 1 frame\n");
      ReverseOne();
    } else if (e->win && e->win == buttons[BUTTON_PLAY]) {
      ForwardOne();
    }
  } else if (e->type == QEvent::KEYPRESS) {
    if (e->n == KEY_SAVE) {
      Save(kSavedTape);
      return true;
    }
    if (e->n == KEY_LOAD) {
      // Work on a copy, so that recording on does not change the saved tape.
      if (UseFile(kSavedTape) && Save(kWorkingTape)) UseFile(kWorkingTape);
      return true;
    }
  }
  // The global state sees the event first and can keep it from the current state. Clicks on the
  // tape buttons get here too, while the save and load keys do not.
  if (globalState && globalState->HandleEvent(e)) return true;
  return currentState && currentState->HandleEvent(e);
}

void QStateManager::Paint(QRect*) {
  // Whole pixels only: a width of 403 gives four buttons of 100 and leaves 3 pixels at the right.
  const int w = rect.wid / 4;
  for (int i = 0; i < 4; i++) {
    QButton* b = buttons[i];
    if (!b) continue;
    // The buttons live in the shell, whose children are placed in its client
    // area: the recorder's absolute position.
    if (b->GetX() != rect.x + i * w || b->GetY() != rect.y) b->SetPos(rect.x + i * w, rect.y, false);
    if (b->GetWidth() != w || b->GetHeight() != rect.hgt) b->SetSize(w, rect.hgt);
    if (b->IsVisible()) b->Paint(nullptr);
  }
}
