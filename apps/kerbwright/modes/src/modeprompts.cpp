/*
 * Asks for a number through a text prompt that starts with the current value. The result is
 * written only when AskString succeeds, so a caller's variable survives a refusal.
 */
#include <kerbwright_modes/modecontext.h>
#include <kerbwright_modes/modeprompts.h>

#include <tessel/qeval.h>
#include <tessel/qstring.h>

#include <cstdio>
#include <cstdlib>

bool ModePrompts::AskInt(ModeContext& ctx, const char* title, const char* question, int value, int* result) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%d", value);
  qstring answer;
  if (!ctx.AskString(title, question, buf, MAX_ANSWER, answer)) return false;
  *result = Eval(answer.cstr());
  return true;
}

bool ModePrompts::AskFloat(ModeContext& ctx, const char* title, const char* question, float value,
                           float* result) {
  char buf[64];
  // Three decimals are offered, so accepting 0.12345 unchanged returns 0.123.
  std::snprintf(buf, sizeof(buf), "%.3f", value);
  qstring answer;
  if (!ctx.AskString(title, question, buf, MAX_ANSWER, answer)) return false;
  *result = static_cast<float>(std::atof(answer.cstr()));
  return true;
}
