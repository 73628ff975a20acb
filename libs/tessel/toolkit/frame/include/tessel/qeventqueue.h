// The event ring: one process-wide queue of QEvents between the window
// procedure (and any code that posts events) and the frame's QApp::Step,
// which takes them out one at a time.
//
// Capacity QEVENT_RING_SIZE; a full ring refuses new events with a warning.
// Motion events of windows with motion compression collapse into one while
// they wait. Expose events are never queued. Pushing and popping copy one
// record and never allocate.
//
// Main thread only.
#pragma once

#include <tessel/qevent.h>

class QWindow;

constexpr int QEVENT_RING_SIZE = 3072;

// Creates the ring once (a second call does nothing) and starts the
// stopwatch that times button presses. The frame calls it in QApp::Create;
// pushing into a ring that was never created creates it.
void QEventInit();
// Releases the ring and forgets the input state kept with it (the window
// the pointer is in, the last button press, an armed accent).
void QEventFree();
// Appends a copy of the event (see the rules above).
void QEventPush(const QEvent& e);
void QEventPush(const QEvent* e);
// Dispatches every waiting OS message through the window procedure, then
// says whether an event waits.
bool QEventPending();
// Takes the oldest event; dispatches OS messages while the ring is empty.
// Without a display nothing more can come: an empty ring then gives false
// and an event of type 0 at once.
bool QEventNext(QEvent* out);
// Copies the oldest event without taking it; type 0 when the ring is empty.
void QEventPeek(QEvent* out);
// Every waiting event of the window becomes CANCELLED with no window.
void QEventCancelWindow(QWindow* w);
// Number of waiting events.
int QEventCount();
// Milliseconds on the ring's stopwatch (the clock of button presses).
int QEventTime();
