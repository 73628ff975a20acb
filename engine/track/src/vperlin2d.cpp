/*
 * Computes 2-D noise as a sum of octaves, each sampling either simplex noise or smoothed lattice
 * noise at its own frequency, then scaling and thresholding it. Setting the base frequency or the
 * step refills all octave frequencies, so a frequency meant for one octave must be set after them.
 * GetValue works on absolute coordinates and does not normalise the sum, which can grow with the
 * number of octaves and their amplitudes. Both noise functions return 0 for coordinates too large
 * to have a fraction.
 */
#include <engine/track/vperlin2d.h>

#include <tessel/qdebug.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace {

// Ken Perlin's reference permutation of 0..255.
constexpr uint8_t kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
    69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,
    94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136,
    171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
    60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161,
    1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
    164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126,
    255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
    119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
    19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193,
    238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The permutation twice, so that a hash of two lattice indices never wraps.
constexpr std::array<uint8_t, 512> MakePerm() {
  // The highest index formed in Simplex is 255 + 1 + 255 = 511, so 512 entries are just enough.
  std::array<uint8_t, 512> p{};
  for (int i = 0; i < 512; i++) p[size_t(i)] = kPermutation[i & 255];
  return p;
}
constexpr std::array<uint8_t, 512> kPerm = MakePerm();

// The twelve edge gradients (x, y of the classic 3-D set).
constexpr float kGrad[12][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0},
                                {1, 0}, {-1, 0}, {0, 1},  {0, -1},  {0, 1}, {0, -1}};

constexpr float kSkew = 0.36602542f;    // (sqrt(3) - 1) / 2
constexpr float kUnskew = 0.21132487f;  // (3 - sqrt(3)) / 6
// Beyond this a float has no fraction: the noise would only repeat one
// lattice value, and the lattice index would overflow an int further out.
constexpr float kLimit = 16777216.0f;

bool Inside(float x, float y) {
  // Comparisons with NaN are false, so NaN is turned away here too and never reaches a conversion
  // to int.
  return std::fabs(x) < kLimit && std::fabs(y) < kLimit;
}

// Floor as the noise defines it: positive values truncate, every other value
// (0 included) truncates and subtracts 1.
int Floor(float v) {
  // Examples: 2.7 gives 2 and -2.7 gives -3, but 0 gives -1 and -2 gives -3.
  return v > 0 ? int(v) : int(v) - 1;
}

float Corner(float x, float y, int gradient) {
  // A corner's influence ends where x² + y² reaches 0.5, about 0.71 away. The fourth power of t
  // makes it fade out smoothly there, so no edge shows between cells.
  float t = 0.5f - x * x - y * y;
  if (t < 0) return 0;
  t *= t;
  return t * t * (kGrad[gradient][0] * x + kGrad[gradient][1] * y);
}

// Integer lattice noise in -1..1 (32-bit wrapping arithmetic).
float Lattice(int i, int j) {
  // Unsigned arithmetic makes the overflow well defined, and negative indices convert modulo 2^32.
  // The low 31 bits divided by 2^30 lie in 0..2, and 1 minus that gives the range.
  uint32_t n = uint32_t(i) + 57u * uint32_t(j);
  n = (n << 13) ^ n;
  const uint32_t m = n * (n * n * 15731u + 789221u) - 771171059u;
  return float(1.0 - double(m & 0x7fffffffu) / 1073741824.0);
}

float Smoothed(int i, int j) {
  // The weights add up to 1 (4/16 for the corners, 4/8 for the sides, 1/4 for the centre), so the
  // result stays within the range of Lattice.
  const float corners =
      (Lattice(i - 1, j - 1) + Lattice(i + 1, j - 1) + Lattice(i - 1, j + 1) + Lattice(i + 1, j + 1)) / 16;
  const float sides = (Lattice(i - 1, j) + Lattice(i + 1, j) + Lattice(i, j - 1) + Lattice(i, j + 1)) / 8;
  return corners + sides + Lattice(i, j) / 4;
}

float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

}  // namespace

VPerlin2D::VPerlin2D(int mode_)
    : mode(mode_),
      frequency{},
      persistenceAmp{},
      baseFrequency(1),
      persistence(0.5f),
      frequencyStep(0.5f),
      amplitude{1, 1, 1, 1},
      threshold{0, 0, 0, 0},
      octaves(MAX_OCTAVES),
      params{0, 0, 0} {
  // Needs baseFrequency and frequencyStep from the initialisers above. With 1 and 0.5 the octaves
  // get 1, 2, 4 and so on.
  UpdateFrequencies();
  SetPersistence(persistence);
}

void VPerlin2D::UpdateFrequencies() {
  float f = baseFrequency;
  for (float& v : frequency) {
    v = f;
    // Dividing means a step below 1 raises the frequency with each octave. A step of 0 gives
    // infinity from the second octave on, for which the noise returns 0.
    f /= frequencyStep;
  }
}

void VPerlin2D::SetFrequency(int octave, float f) {
  // The limit is the number of octaves in use, so SetOctaves has to come before setting a higher
  // one.
  if (octave < 0 || octave >= octaves) {
    qwarn("VPerlin2D:SetFrequency(); octave %d out of range (0..%d)", octave, octaves - 1);
    return;
  }
  frequency[octave] = f;
}

void VPerlin2D::SetAmplitude(int octave, float a) {
  if (octave < 0 || octave >= octaves) {
    qwarn("VPerlin2D:SetAmplitude(); octave %d out of range (0..%d)", octave, octaves - 1);
    return;
  }
  amplitude[octave] = a;
}

void VPerlin2D::SetThreshold(int octave, float t) {
  // Unlike frequency and amplitude, a threshold can be set for an octave not in use; an index
  // outside the array is ignored without a warning.
  if (octave >= 0 && octave < MAX_OCTAVES) threshold[octave] = t;
}

void VPerlin2D::SetAllAmplitudes(float a) {
  for (float& v : amplitude) v = a;
}

void VPerlin2D::SetAllThresholds(float t) {
  for (float& v : threshold) v = t;
}

void VPerlin2D::SetOctaves(int n) {
  // A count out of range leaves the old one in place. With 0 octaves GetValue returns 0.
  if (n >= 0 && n <= MAX_OCTAVES) octaves = n;
}

float VPerlin2D::GetFrequency(int i) const {
  return i >= 0 && i < MAX_OCTAVES ? frequency[i] : 0;
}

float VPerlin2D::GetAmplitude(int i) const {
  return i >= 0 && i < MAX_OCTAVES ? amplitude[i] : 0;
}

float VPerlin2D::GetThreshold(int i) const {
  return i >= 0 && i < MAX_OCTAVES ? threshold[i] : 0;
}

float VPerlin2D::GetPersistencePower(int i) const {
  return i >= 0 && i < MAX_OCTAVES ? persistenceAmp[i] : 0;
}

void VPerlin2D::SetParam(int index, float value) {
  if (index >= 0 && index < MAX_PARAMS) params[index] = value;
}

float VPerlin2D::GetParam(int index) const {
  return index >= 0 && index < MAX_PARAMS ? params[index] : 0;
}

void VPerlin2D::SetBaseFrequency(float f) {
  baseFrequency = f;
  UpdateFrequencies();
}

void VPerlin2D::SetFrequencyStep(float s) {
  frequencyStep = s;
  UpdateFrequencies();
}

void VPerlin2D::SetPersistence(float p) {
  persistence = p;
  float a = 1;
  // Fills in rising powers of p: 0.5 gives 1, 0.5, 0.25 and so on.
  for (float& v : persistenceAmp) {
    v = a;
    a *= p;
  }
}

float VPerlin2D::Simplex(float xin, float yin) {
  if (!Inside(xin, yin)) return 0;
  // Skewing turns the triangle grid into squares, so that the cell is found by Floor; t then
  // undoes it. For (0.5, 0.1) s is about 0.22, the cell is (0, 0) and the offset stays (0.5, 0.1);
  // as x0 is larger, the middle corner is (1, 0).
  const float s = (xin + yin) * kSkew;
  const int i = Floor(xin + s), j = Floor(yin + s);
  const float t = float(i + j) * kUnskew;
  const float x0 = xin - (float(i) - t), y0 = yin - (float(j) - t);
  // The lower or the upper triangle of the skewed cell.
  const int i1 = x0 > y0 ? 1 : 0, j1 = 1 - i1;
  const float x1 = x0 - float(i1) + kUnskew, y1 = y0 - float(j1) + kUnskew;
  const float x2 = x0 - 1 + 2 * kUnskew, y2 = y0 - 1 + 2 * kUnskew;
  // Masking keeps table indices in 0..255 for negative cells too (-1 becomes 255), and makes the
  // pattern repeat after 256 cells.
  const int ii = i & 255, jj = j & 255;
  const int g0 = kPerm[size_t(ii + kPerm[size_t(jj)])] % 12;
  const int g1 = kPerm[size_t(ii + i1 + kPerm[size_t(jj + j1)])] % 12;
  const int g2 = kPerm[size_t(ii + 1 + kPerm[size_t(jj + 1)])] % 12;
  return -30 * (Corner(x0, y0, g0) + Corner(x1, y1, g1) + Corner(x2, y2, g2));
}

float VPerlin2D::Value(float x, float y) {
  if (!Inside(x, y)) return 0;
  // int() truncates towards zero. GetValue passes absolute coordinates, so with a positive
  // frequency fx and fy lie in 0..1 and neighbouring cells meet without a step.
  const int ix = int(x), iy = int(y);
  const float fx = x - float(ix), fy = y - float(iy);
  const float bottom = Lerp(Smoothed(ix, iy), Smoothed(ix + 1, iy), fx);
  const float top = Lerp(Smoothed(ix, iy + 1), Smoothed(ix + 1, iy + 1), fx);
  return Lerp(bottom, top, fy);
}

float VPerlin2D::GetValue(float x, float y) const {
  // The noise is mirrored about both axes: (-3, 2) gives the same value as (3, 2).
  const float ax = std::fabs(x), ay = std::fabs(y);
  float sum = 0;
  for (int i = 0; i < octaves; i++) {
    const float f = frequency[i];
    float n = mode != VALUE ? Simplex(ax * f * SIMPLEX_SCALE, ay * f * SIMPLEX_SCALE) : Value(ax * f, ay * f);
    n *= amplitude[i];
    // The threshold applies to the scaled value. With t = 0.2, 0.5 adds 0.3, -0.5 adds -0.3 and
    // 0.1 adds nothing; taking t off avoids a jump where the value crosses it.
    const float t = threshold[i];
    if (n > t)
      sum += n - t;
    else if (n < -t)
      sum += n + t;
  }
  return sum;
}
