// Writes the engine's own sounds into the folder given (data/audio):
// - horn_lo.wav and horn_hi.wav, the start lights' two horns: a low tone
//   (440 Hz, 0.4 s) for each red stage and a high one (880 Hz, 0.8 s) for
//   green, both a little rough (odd harmonics) as a race horn is;
// - starter.wav, a starter motor's whirr (a 0.8 s buzz rising from 18 to
//   26 pulses a second over a hum); shift_miss.wav, a 0.25 s gear grind
//   (noise through a rattle);
// - heli_inside.wav, the speaker test's engine drone: 1 s of a 55 Hz
//   engine with its harmonics under an 11 Hz rotor beat, every part a whole
//   number of cycles so that it loops without a click;
// - impact_concrete.wav, a car body hitting a wall: a 0.6 s thud (a low
//   boom with a short crunch of noise on top, both dying away fast);
//   scratch_concrete.wav, the body sliding along it: 1 s of rough grinding
//   noise with a faint screech, made to loop without a click (the physics
//   materials' car-body and concrete pair plays the two).
// With a second folder (data/music) also song.wav, a short tune for the
// music manager: 8 s of a four-chord progression, a plucked melody over a
// soft bass.
// 22,050 Hz, 16-bit mono PCM WAV. Deterministic: the same bytes on every run
// (the noise comes from a fixed linear congruential sequence).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool Write(const std::string& path, const std::vector<double>& samples) {
  std::vector<uint8_t> out;
  const uint32_t data = uint32_t(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  Put32(out, 36 + data);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, kRate);
  Put32(out, kRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, data);
  for (double s : samples) {
    const double c = s > 1 ? 1 : s < -1 ? -1 : s;
    Put16(out, uint16_t(int16_t(std::lround(c * 32000))));
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

// Fades in and out over 10 ms so the sound starts and ends without a click.
double Envelope(int i, int n) {
  const int edge = kRate / 100;
  if (i < edge) return double(i) / edge;
  if (n - i < edge) return double(n - i) / edge;
  return 1;
}

std::vector<double> Horn(double hz, double seconds) {
  const int n = int(seconds * kRate);
  std::vector<double> s(size_t(n), 0);
  for (int i = 0; i < n; i++) {
    const double t = double(i) / kRate;
    double v = 0;
    for (int h = 1; h <= 7; h += 2) v += std::sin(2 * kPi * hz * h * t) / h;
    s[size_t(i)] = 0.6 * v * Envelope(i, n);
  }
  return s;
}

struct Noise {
  uint32_t state = 12345;
  double Next() {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 23) - 1;
  }
};

std::vector<double> Song() {
  const double chords[4] = {220.0, 174.61, 261.63, 196.0};  // A, F, C, G roots
  const int steps[8] = {0, 4, 7, 12, 7, 4, 7, 4};           // semitones of the melody over each root
  const double beat = 0.25;                                 // s
  const int n = int(8.0 * kRate);
  std::vector<double> s(size_t(n), 0);
  for (int i = 0; i < n; i++) {
    const double t = double(i) / kRate;
    const int bar = int(t / 2.0) % 4, b = int(t / beat);
    const double tb = t - b * beat;
    const double root = chords[bar];
    const double note = root * 2 * std::pow(2.0, steps[b % 8] / 12.0);
    const double pluck = std::sin(2 * kPi * note * t) * std::exp(-tb * 9);
    const double bass = 0.5 * std::sin(2 * kPi * root / 2 * t);
    s[size_t(i)] = 0.45 * (pluck + bass) * Envelope(i, n);
  }
  return s;
}

// Whole cycles of every part in one second: it loops seamlessly.
std::vector<double> HeliInside() {
  std::vector<double> s(static_cast<size_t>(kRate));
  for (int i = 0; i < kRate; i++) {
    const double t = double(i) / kRate;
    double engine = 0;
    for (int h = 1; h <= 6; h++) engine += std::sin(2 * kPi * 55 * h * t) / h;
    const double beat = 0.6 + 0.4 * std::pow(0.5 + 0.5 * std::cos(2 * kPi * 11 * t), 3);
    s[size_t(i)] = 0.35 * engine * beat;
  }
  return s;
}

// A heavy hit: a low boom (two partials, the lower one ringing longest)
// under a crunch of low-passed noise that dies within a tenth of a second.
std::vector<double> Impact() {
  const int n = int(0.6 * kRate);
  std::vector<double> s(size_t(n), 0);
  Noise noise;
  double crunch = 0;
  for (int i = 0; i < n; i++) {
    const double t = double(i) / kRate;
    const double boom =
        std::sin(2 * kPi * 58 * t) * std::exp(-t * 7) + 0.6 * std::sin(2 * kPi * 97 * t) * std::exp(-t * 12);
    crunch += 0.35 * (noise.Next() - crunch);
    const double attack = i < kRate / 500 ? double(i) / (kRate / 500) : 1;  // 2 ms
    s[size_t(i)] =
        (0.55 * boom + 0.9 * crunch * std::exp(-t * 25)) * attack * Envelope(std::max(i, kRate / 100), n);
  }
  return s;
}

// Metal grinding on concrete, one second that loops: low-passed noise
// under a 30 Hz rattle and a faint screech of whole-hertz partials; the
// noise's last 50 ms run on past the end and are faded into its start, so
// that the join continues the noise rather than jumping.
std::vector<double> Scratch() {
  const int n = kRate, fade = kRate / 20;
  std::vector<double> grind(size_t(n + fade));
  Noise noise;
  double low = 0;
  for (double& g : grind) {
    low += 0.25 * (noise.Next() - low);
    g = low;
  }
  std::vector<double> s(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    const double t = double(i) / kRate;
    double g = grind[size_t(i)];
    if (i < fade) g = g * double(i) / fade + grind[size_t(n + i)] * (1 - double(i) / fade);
    const double rattle = 0.65 + 0.35 * std::sin(2 * kPi * 30 * t);
    const double screech = std::sin(2 * kPi * 1210 * t) + 0.5 * std::sin(2 * kPi * 1870 * t);
    s[size_t(i)] = 1.6 * g * rattle + 0.08 * screech * (0.5 + 0.5 * std::sin(2 * kPi * 3 * t));
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_sounds <folder> [<music folder>]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int starterN = int(0.8 * kRate);
  std::vector<double> starter(static_cast<size_t>(starterN));
  double phase = 0;
  for (int i = 0; i < starterN; i++) {
    const double t = double(i) / kRate;
    phase += (18 + 10 * t) / kRate;
    const double pulse = std::pow(0.5 + 0.5 * std::cos(2 * kPi * phase), 4);
    starter[size_t(i)] = (0.5 * pulse + 0.2 * std::sin(2 * kPi * 120 * t)) * Envelope(i, starterN);
  }
  const int missN = int(0.25 * kRate);
  std::vector<double> miss(static_cast<size_t>(missN));
  Noise noise;
  for (int i = 0; i < missN; i++) {
    const double t = double(i) / kRate;
    const double rattle = 0.5 + 0.5 * std::sin(2 * kPi * 90 * t);
    miss[size_t(i)] = 0.5 * noise.Next() * rattle * Envelope(i, missN);
  }
  const bool ok = Write(dir + "/horn_lo.wav", Horn(440, 0.4)) &&
                  Write(dir + "/horn_hi.wav", Horn(880, 0.8)) && Write(dir + "/starter.wav", starter) &&
                  Write(dir + "/shift_miss.wav", miss) && Write(dir + "/heli_inside.wav", HeliInside()) &&
                  Write(dir + "/impact_concrete.wav", Impact()) &&
                  Write(dir + "/scratch_concrete.wav", Scratch()) &&
                  (argc < 3 || Write(std::string(argv[2]) + "/song.wav", Song()));
  if (!ok) std::fprintf(stderr, "make_sounds: can't write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
