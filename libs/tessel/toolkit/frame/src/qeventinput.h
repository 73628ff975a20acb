// Shared between the event ring and the window procedure (private).
#pragma once

// Forgets the input state of the window procedure: the last button press
// and an armed accent.
void QWndProcReset();
// Makes the next creation of the ring fail as if memory had run out (for
// the test of that path).
void QEventRingFailNextAllocation();
