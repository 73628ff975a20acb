// QMotionDump: the motion platforms' dump file "data/dump/motiondump.txt":
// opened once per process (emptied then) and kept open, each dump appended
// and flushed. Nothing is written when the file cannot be opened.
//
// Any thread (one lock).
#pragma once

#include <cstdio>
#include <string>

class QMotionDump {
 public:
  static constexpr const char* FILE_NAME = "data/dump/motiondump.txt";

  // Appends the text; false when the file could not be opened.
  static bool Write(const std::string& text);
  // Closes the file; the next dump opens (and empties) it again.
  static void Close();

  // The lines of a host record (either platform's) after "--- Dump ---\n"
  // and the optional header line.
  template <class Pkt>
  static std::string Record(const Pkt& h, const std::string& header = std::string()) {
    std::string s = "--- Dump ---\n" + header;
    Add(s, "controlCommand=%d\n", h.controlCommand);
    Add(s, "a=%f, %f, %f", h.a[0], h.a[1], h.a[2]);
    Add(s, "angleA=%f, %f, %f\n", h.angleA[0], h.angleA[1], h.angleA[2]);
    Add(s, "buffetA=%f, %f, %f\n", h.buffetA[0], h.buffetA[1], h.buffetA[2]);
    Add(s, "groundFlightSwitch=%f\n", h.groundFlightSwitch);
    Add(s, "vel=%f, roll=%f, pitch=%f\n", h.vel, h.roll, h.pitch);
    Add(s, "vehiclePQRb=%f, %f, %f\n", h.vehiclePQRb[0], h.vehiclePQRb[1], h.vehiclePQRb[2]);
    Add(s, "terrSlopeRoll=%f\n", h.terrSlopeRoll);
    Add(s, "channelCmd=%d\n", h.channelCmd);
    Add(s, "forceInput=%f, forceOff=%f, forceGrad=%f\n", h.forceInput, h.forceOff, h.forceGrad);
    Add(s, "fwdDamping=%f, jamPos=%f, jamOvrd=%f\n", h.fwdDamping, h.jamPos, h.jamOvrd);
    Add(s, "rpm=%f, clutch=%f, systemModelSw=%d\n", h.rpm, h.clutch, h.systemModelSw);
    Add(s, "maxGear=%d\n", h.maxGear);
    static const char* const kAxes[6] = {"X", "Y", "Z", "XA", "YA", "ZA"};
    for (int i = 0; i < 6; i++)
      Add(s, "pvaP%s/V%s/A%s=%f %f %f\n", kAxes[i], kAxes[i], kAxes[i], h.pva[i * 3], h.pva[i * 3 + 1],
          h.pva[i * 3 + 2]);
    return s;
  }

 private:
  template <typename... T>
  static void Add(std::string& s, const char* fmt, T... values) {
    char line[256];
    std::snprintf(line, sizeof line, fmt, values...);
    s += line;
  }
};
