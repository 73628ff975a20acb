// VAILines: what the computer driver knows of a track: one AI line per
// cross-section line of the track's road spline, each with the racing line's
// position across the road, an overtaking position, a free flag word and the
// target speed there. The lines are built from the spline, then filled from
// the car's file in the track's "ai" folder ("<car>.ini", else
// "default.ini"), can be learned from a driven lap and saved back.
//
// AI file (ini tree): lines.count (written, not read), per line i
// lines.line<i>.u_racingline, .u_overtake, .flags, .velocity (m/s), and
// global.scale_velocity (read only). The number of lines comes from the
// spline, never from the file: a line the file lacks keeps what it had.
//
// Positions are world metres; u runs from 0 at the left point to 1 at the
// right point. Owned by a computer driver (two sets each); the thread that
// steps the cars, or the main thread while no step runs.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>

class VSplineRep;

// One AI line: twelve 32-bit words, copied as a whole.
struct VAILine {
  float left[3] = {0, 0, 0};
  float right[3] = {0, 0, 0};
  float uRacing = 0.5f;
  float uOvertake = 0.5f;
  float velocity = 15.0f;   // m/s
  float segmentLength = 0;  // m to the next line
  float width = 0;          // |right - left|, m
  int32_t flags = 0;
};
static_assert(sizeof(VAILine) == 12 * 4, "an AI line is twelve 32-bit words");

class VAILines {
 public:
  VAILines() = default;
  ~VAILines();
  VAILines(const VAILines&) = delete;
  VAILines& operator=(const VAILines&) = delete;

  // n new lines (racing and overtaking u 0.5, 15 m/s, flags 0); 0 empties
  // the set. False (warning, empty set) when memory runs out.
  bool Allocate(int n);
  // One line per spline line: points and segment length from the spline.
  void FromSpline(const VSplineRep& spline);
  // Every line of other (the complete flag is not copied).
  void Copy(const VAILines& other);

  // Reads the AI file of carName inside trackDir/ai (else default.ini
  // there) over the lines built from the spline. trackName names the track
  // in messages; carMaxVelocity (the car's ai.max_velocity, m/s) is the top
  // speed the default file's fastest line is scaled to. The file is only
  // read, never written. A car name that is not one plain file name reads
  // default.ini. False when there is no file or it cannot be read (the
  // lines stay as they were), or ai.load_ai_lines is 0. A file that is not
  // whole (cut short, not text) or holds a word where a number goes is
  // reported and refused: GetProblem names the file and what is wrong.
  bool Load(const char* trackDir, const char* trackName, const char* carName, float carMaxVelocity);
  // Why the last Load refused its file ("" when it did not).
  const qstring& GetProblem() const { return problem; }
  // Writes every line to trackDir/ai/<carName>.ini (the folder made when
  // missing). False for a car name that is not one plain file name, or
  // when the file cannot be written.
  bool Save(const char* trackDir, const char* carName) const;
  // A straight blend of racing u and velocity over the 2n lines across the
  // finish (from line count - n - 1 to line n - 2).
  void SmoothStartFinish(int n);
  // Draws the lines and the racing line (needs a GL context).
  void Paint() const;

  // Whether name can be a file name inside the "ai" folder: 1 to 64
  // letters, digits, '_', '-', '.' or spaces, not starting with '.'.
  static bool IsPlainFileName(const char* name);

  int GetCount() const { return count; }
  VAILine* GetLines() const { return lines; }
  VAILine* GetLine(int i) const { return i >= 0 && i < count ? &lines[i] : nullptr; }
  bool IsEmpty() const { return count == 0; }
  bool IsComplete() const { return complete != 0; }
  void SetComplete(bool on) { complete = on ? 1 : 0; }

 private:
  int count = 0;
  VAILine* lines = nullptr;
  int complete = 0;
  qstring problem;
};
