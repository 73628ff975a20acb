// VTriggerLine: a timeline segment that runs a console command when a car
// crosses it (VTrack::CheckTriggerLines after every car step).
//
// The command text comes from the track's files, which travel with
// downloaded tracks, so it reaches only an allow-list of console words: those
// that change what the running session shows or how its race and world
// behave (weather, time of day, fog and exposure, start lights, car lights,
// race flags, info texts, particles, animated track objects). Words that
// read or write files, start programs or scripts, talk to the network or to
// devices, change a car's set-up, block, or end the program are refused with
// a warning. The list is IsCommandAllowed's table (vtriggerline.cpp).
#pragma once

#include <engine/track/vtimeline.h>

class VCommandSink;

class VTriggerLine : public VTimeLine {
 public:
  VTriggerLine() = default;
  VTriggerLine(const float* from, const float* to) : VTimeLine(from, to) {}
  VTriggerLine(const DVector3& from, const DVector3& to) : VTimeLine(from, to) {}

  void SetCommand(const char* text) { command = text ? text : ""; }
  const qstring& GetCommand() const { return command; }

  // When the move crosses the line: hands the command to the command sink
  // (when one is connected and the command is allowed) and returns true;
  // else false. An empty command is handed on as it is (the interpreter
  // ignores an empty line).
  bool Check(const DVector3& previous, const DVector3& current) const;

  // Whether a track may run this command line: empty, or beginning with one
  // of the allowed prefix words, or equal to one of the allowed whole-line
  // words, and holding no control characters.
  static bool IsCommandAllowed(const char* line);

  // The sink that runs allowed commands (not owned); null disconnects. Set
  // on the main thread before cars step; read from the stepping thread.
  static void SetCommandSink(VCommandSink* sink);
  static VCommandSink* GetCommandSink();

  qstring command;
};
