// The host hooks: functions and one table that the engine library reads from
// the program it is linked into. Every program that links the engine defines
// all of them (the track editor and the tyre viewer answer "no multi-screen
// link, no remote race settings, simulation not skipped, no key held").
//
// Main thread; HostSkipsSimulation is also called from the physics thread
// when the steps run threaded. HostKeyState is written by the host's main
// thread and read without a lock (single bytes).
#pragma once

class QNMessage;
class VMultiview;

// Entries of HostKeyState: one per key code's low 8 bits.
constexpr int HOST_KEY_STATES = 256;

// The host's multi-screen object, or null for none. Called once while the
// engine manager starts; the manager keeps it and never deletes it.
VMultiview* HostCreateMultiview();
// Race settings received by the remote-start link (its read position is
// behind the message kind); the host applies them.
void HostSetRaceSettings(QNMessage* msg);
// True when the host steps the cars itself (the cars then skip their
// physics and no controllers are loaded).
bool HostSkipsSimulation();
// Whether the key (code 0..255) is held, for the script language's key
// query.
bool HostIsKeyDown(int key);
// 1 while the key is held, else 0; indexed by a key code's low 8 bits. All
// zero at start.
extern unsigned char HostKeyState[HOST_KEY_STATES];
