// VCommandDevice: the tool words of the console as callable operations (the
// words "wait ", "analyse ", "ini " and "optimize_dof " reach them), so that
// tools and tests use the same code.
//
// Main thread only.
#pragma once

#include <string>

class VSceneCar;

class VCommandDevice {
 public:
  // The version the analysis report names.
  static constexpr const char* VERSION = "0.8.27";
  // Where "analyse " writes its report (below the working folder).
  static constexpr const char* ANALYSE_FILE = "data/dump/analyse.txt";
  // The longest a "wait " blocks the console or a command file.
  static constexpr int MAX_WAIT_MS = 10000;

  // Blocks for ms milliseconds, at most MAX_WAIT_MS (reported when cut);
  // gives the time waited.
  static int Wait(int ms);
  // "analyse tires" starts the manager's tyre-stability measurement of the
  // focused car; any other word writes the report file (dampers, wheels,
  // all, or only the header) and opens it with the session's document
  // opener. False when nothing was started or written.
  static bool Analyse(const char* word);
  // The report's text for a car and a word.
  static std::string AnalyseText(const VSceneCar* car, const char* word);
  // The report file (null: the default); for tests.
  static void SetAnalyseFile(const char* path);
  // "ini <key> <value>" in the manager's main tree, or "ini <file> <key>
  // <value>" in an .ini file inside the working folder ("$" alone: empty;
  // "$" elsewhere: a blank). A file that exists but does not read is not
  // replaced. True when the key was set (and the file written).
  static bool Ini(const char* args);
  // Optimises a .dof model file inside the working folder in place; the
  // file is replaced only when something changed and the new one was
  // written whole.
  static bool OptimizeDOF(const char* file);
};
