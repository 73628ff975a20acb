// VCarResult: one car's result of a session, as the local car reports it to
// the statistics server at the end of a session (VCar::OutRaceResult).
// Texts are the system's 8-bit text; numbers are whole values (ms, metres,
// counts). Plain record; main thread.
#pragma once

#include <tessel/qstring.h>

class VCarResult {
 public:
  VCarResult() = default;
  ~VCarResult() = default;

  // Empties the eight texts and sets the seven numbers to 0.
  void Clear();
  // The query of the "addraceresult" request: "cid=" ... "&logfile=", each
  // value percent-escaped (letters, digits and "-_.~" stay as they are), so
  // that a name holding '&', '=' or '%' cannot add or change a key.
  void MakeQuery(qstring* out) const;

  qstring cid;
  qstring car;  // folder name without a trailing "_" and digits
  qstring track;
  qstring competitionId;
  int distance = 0;    // m
  int bestLap = 0;     // ms
  int timeDriven = 0;  // ms
  int laps = 0;
  int penalty = 0;  // ms under time ranking, m under distance ranking
  qstring reserved1, reserved2;
  int heat = 0;
  int level = 0;
  qstring logFile;
  qstring ghostFile;
};
