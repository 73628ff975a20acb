// Rewinding: the local car is put back where it was at an earlier moment of
// the session, read from the running telemetry log's signal file (log.type
// 2, with the engine, orientation, position and lap groups): its gear, its
// place and its heading along the road at that time. The car is left at
// rest there (no speed, no wheel spin), so that it does not carry the
// motion of the moment the rewind was asked for. Amounts that are not
// finite numbers of 0 or more are refused: they would rewind forward.
//
// Rewinding sets the manager's REWOUND bit; the lap in progress then does
// not enter the lap records (its time is still shown).
//
// Main thread; with a physics worker the car is moved under its lock.
#pragma once

#include <string>

struct VCommandCall;

// Whether rewinding is possible; else false with the reason.
bool RewindCheck(std::string* reason);
// Prints whether rewinding is possible on the console.
void RewindInfo();
// Back by seconds (no further than the log's start).
void RewindTime(float seconds);
// To where the log first reached a track distance (m); the log's start
// when it never did.
void RewindAbsolute(float distance);
// Back by metres along the track from the local car's distance.
void RewindDistance(float metres);
// Applies the log's state at time t (s of simulated time) to the local car.
void RewindTo(float t);

// The console words "rewind", "rewind time ", "rewind distance " and
// "rewind absolute " (their argument: one number).
void CommandRewind(const VCommandCall& call);
void CommandRewindTime(const VCommandCall& call);
void CommandRewindDistance(const VCommandCall& call);
void CommandRewindAbsolute(const VCommandCall& call);
