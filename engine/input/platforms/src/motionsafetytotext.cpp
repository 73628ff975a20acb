/*
 * Turns a word of safety bits into display text, one line for each set bit the table knows, lowest
 * bit first, in French for language 1 and otherwise in English.
 */
#include <engine/input/motionsafetytotext.h>

#include <string>

namespace {

struct SafetyText {
  const char* english;
  const char* french;  // null: none (nothing is added in French)
};

// Bit 0x1 first. 0xEA is e with a circumflex in Windows-1252.
const SafetyText kTexts[] = {
    {"Emergency button", "Arr\xEAt d'urgence"},
    {"Panic button", "E-stop"},
    {"Safety belt", "Ceinture"},
    {"Smoke detector", "Smoke detector"},
    {"Forced Disengage", "Platform"},
    {"Heat detector", "Heat detector"},
    {"Failure", "Failure"},
    {"Door open", "Port ouverte"},
    {"Wheel failure", "Wheel failure"},
    {"Mech. brk gnd", "Mech. brk gnd"},
    {"Safety belt 2", "Ceinture 2"},
    {"FIRE", "FEU"},
    {"Door 2 open", "Port ouverte 2"},
    {"Seat", "Seat"},
    {"Gate", "Gate"},
    {"SeatLeft", nullptr},
    {"SeatRight", nullptr},
    {"Bridge", "Bridge"},
};

}  // namespace

void MotionSafetyToText(int bits, qstring& out, int language) {
  const bool french = language == 1;
  if (bits == 0) {
    out = french ? "OK" : "SAFE";
    return;
  }
  // Tested before the loop because -1 has every bit set and would otherwise list the whole table.
  if (bits == -1) {
    out = french ? "Inconnue" : "Unknown";
    return;
  }
  std::string s;
  const unsigned u = static_cast<unsigned>(bits);
  // The table covers bits 0 to 17, so a word with only higher bits gives an empty text, not SAFE.
  // For example 0x81 gives "Emergency button" and "Door open" on two lines.
  for (size_t i = 0; i < sizeof kTexts / sizeof kTexts[0]; i++) {
    if (!(u & (1u << i))) continue;
    const char* t = french ? kTexts[i].french : kTexts[i].english;
    if (!t) continue;
    if (!s.empty()) s += '\n';
    s += t;
  }
  out = s.c_str();
}
