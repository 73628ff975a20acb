// Fuzz target: the pace notes of a track's pacenotes.ini. Any ini text must
// load at most 200 notes whose images paint nothing outside 0..11; what is
// written back into a tree reads back the same; the editor's keys and the
// step's search, driven by the input's last bytes, keep every index inside
// the notes.
#include <engine/session/vpacenotes.h>

#include <tessel/qevent.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"

namespace {

void CheckIndices(const VPacenotes& p) {
  const int n = p.GetCount();
  if (n < 0 || n > VPacenotes::MAX_NOTES) std::abort();
  for (int s = 0; s < VPacenotes::VISIBLE; s++) {
    const int v = p.GetVisible(s);
    if (v < -1 || v >= n) std::abort();
  }
  if (p.GetEditedNote() < -1 || p.GetEditedNote() >= n) std::abort();
}

bool SameNote(const VPacenotes::Note& a, const VPacenotes::Note& b) {
  return std::memcmp(&a.start, &b.start, sizeof(float)) == 0 &&
         std::memcmp(&a.end, &b.end, sizeof(float)) == 0 && a.image == b.image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  QInfo tree("", QInfo::QUIET);
  tree.ReadText(reinterpret_cast<const char*>(data), size);
  VPacenotes p(false);
  p.Load(&tree);
  CheckIndices(p);
  for (int i = 0; i < p.GetCount(); i++) {
    const int image = p.GetNote(i).image;
    if (p.HasImage(image)) std::abort();  // no images loaded here
    p.PaintImage(image, 0, 0, 1, 1);
  }

  // Written into a tree (no file) and read back: the same notes, where the
  // "%f" text keeps the value (finite values of moderate size).
  QInfo out("", QInfo::QUIET);
  p.Save(&out);
  VPacenotes q(false);
  q.Load(&out);
  if (q.GetCount() != p.GetCount()) std::abort();
  for (int i = 0; i < p.GetCount(); i++) {
    const VPacenotes::Note a = p.GetNote(i), b = q.GetNote(i);
    // Images go out as integers and come back through a float: exact up to
    // 2^24.
    if (a.image > -(1 << 24) && a.image < (1 << 24) && a.image != b.image) std::abort();
    // Whole numbers of moderate size print and read back exactly.
    auto whole = [](float v) { return v > -1e6f && v < 1e6f && v == std::trunc(v); };
    const bool exact = whole(a.start) && whole(a.end);
    if (exact && !SameNote(a, b)) std::abort();
  }

  // Keys and steps from the last 32 bytes.
  p.EditOn();
  static const int kKeys[] = {'1', '2', '3', '4', '5', 'F', 'L', 'R', 'S', 'X', ' ', 'E'};
  const size_t from = size > 32 ? size - 32 : 0;
  for (size_t i = from; i < size; i++) {
    const uint8_t b = data[i];
    const float d = float(b) * 10.0f;
    p.Update(d);
    QEvent e;
    e.type = QEvent::KEYPRESS;
    int key = kKeys[b % (sizeof(kKeys) / sizeof(kKeys[0]))];
    if (b & 0x40) key = (b & 0x20) ? 0x2E : 'M';
    e.n = key | ((b & 0x80) ? QK_SHIFT : 0);
    p.HandleKey(&e, true, d);
    CheckIndices(p);
  }
  return 0;
}
