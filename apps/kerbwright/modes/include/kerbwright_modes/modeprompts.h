// Number prompts of the editing modes over the editor's text prompt: the
// answer of an integer prompt goes through the integer expression reader,
// that of a decimal prompt through a decimal reading.
//
// Main thread only.
#pragma once

class ModeContext;

class ModePrompts {
 public:
  // Longest answer of a number prompt.
  static constexpr int MAX_ANSWER = 80;

  // Pre-filled with "%d"; false on cancel (result unchanged).
  static bool AskInt(ModeContext& ctx, const char* title, const char* question, int value, int* result);
  // Pre-filled with "%.3f"; true only on OK.
  static bool AskFloat(ModeContext& ctx, const char* title, const char* question, float value, float* result);
};
