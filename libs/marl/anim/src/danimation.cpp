/*
 * Owns a list of animation sequences, loads and saves them as tagged chunks, and cuts new
 * sequences out of existing ones. Ownership runs downwards: deleting a sequence deletes its
 * tracks, and these delete their keys. While loading, an open sequence or track belongs to Load
 * until its end chunk hands it on, and Save writes the chunks in the nesting that Load expects.
 */
#include <marl/danimation.h>
#include <marl/danimkey.h>
#include <marl/danimsequence.h>
#include <marl/danimtrack.h>
#include <tessel/qfile.h>
#include <tessel/qstring.h>

#include "danimchunk.h"

using marlanim::ChunkId;

DAnimation::DAnimation() : sequenceCount(0), sequences(), frameTime(0.033f) {}

DAnimation::~DAnimation() {
  Clear();
}

// Ownership passes only on true; after false the caller still has to delete the sequence, as Load
// and ExtractSequence do.
bool DAnimation::AddSequence(DAnimSequence* s) {
  if (!s || sequenceCount >= MAX_SEQUENCES) return false;
  sequences[sequenceCount++] = s;
  return true;
}

bool DAnimation::RemoveSequence(int index) {
  if (index < 0 || index >= sequenceCount) return false;
  delete sequences[index];
  // Later sequences move down, so their indices drop by one.
  for (int i = index; i < sequenceCount - 1; i++) sequences[i] = sequences[i + 1];
  sequences[--sequenceCount] = nullptr;
  return true;
}

void DAnimation::Clear() {
  for (int i = 0; i < sequenceCount; i++) {
    delete sequences[i];
    sequences[i] = nullptr;
  }
  sequenceCount = 0;
}

namespace {

// The eleven stored values of a key: time, position, rotation x, y, z, w,
// three reserved.
void ReadKey(QFile* f, DAnimKey* k) {
  // The order is the file layout and must stay the same as the array in WriteKey.
  f->Read(&k->time);
  f->Read(&k->position.x);
  f->Read(&k->position.y);
  f->Read(&k->position.z);
  f->Read(&k->rotation.x);
  f->Read(&k->rotation.y);
  f->Read(&k->rotation.z);
  f->Read(&k->rotation.w);
  for (float& r : k->reserved) f->Read(&r);
}

bool WriteKey(QFile* f, const DAnimKey& k) {
  const float v[11] = {k.time,       k.position.x, k.position.y,  k.position.z,  k.rotation.x, k.rotation.y,
                       k.rotation.z, k.rotation.w, k.reserved[0], k.reserved[1], k.reserved[2]};
  bool ok = true;
  // Write stands before ok, so one failure does not skip the values after it.
  for (float x : v) ok = f->Write(x) && ok;
  return ok;
}

}  // namespace

// Appends to the sequences already held. The result tells whether at least one was added, so a
// section without complete sequences gives false.
bool DAnimation::Load(QFile* f) {
  if (!f) return false;
  int before = sequenceCount;
  DAnimSequence* seq = nullptr;  // open sequence, not yet added
  DAnimTrack* track = nullptr;   // open track, not yet in the sequence
  int32_t slot = 0;
  ChunkId id;
  while (marlanim::ReadChunk(f, &id)) {
    if (id.Is("ANIE")) break;
    if (id.Is("ANSQ")) {
      // An unfinished sequence before this one is dropped.
      delete track;
      track = nullptr;
      delete seq;
      qstring name;
      f->Read(name);
      seq = new DAnimSequence(name.cstr());
      float d = 0;
      f->Read(&d);
      seq->SetDuration(d);
    } else if (seq && id.Is("ANSE")) {
      // A track still open when its sequence ends is dropped; only ANTE hands it over.
      delete track;
      track = nullptr;
      if (!AddSequence(seq)) delete seq;
      seq = nullptr;
    } else if (seq && id.Is("ANTR")) {
      delete track;
      track = new DAnimTrack();
      slot = 0;
      f->Read(&slot);
    } else if (seq && track && id.Is("ANKY")) {
      DAnimKey* k = new DAnimKey();
      ReadKey(f, k);
      if (!track->AddKey(k)) delete k;
    } else if (seq && track && id.Is("ANTE")) {
      // A refused track still belongs to Load and is deleted here; the pointer is then cleared so
      // that the final cleanup cannot delete it again.
      if (seq->AddTrack(track, slot) < 0) delete track;
      track = nullptr;
    }
    // Every other chunk ("ANIN", "ANKE", ...) is passed over by its header.
  }
  // Whatever is still open at ANIE or at the end of the file was never handed over.
  delete track;
  delete seq;
  return sequenceCount > before;
}

bool DAnimation::Save(QFile* f) const {
  if (!f || !f->IsOpen()) return false;
  bool ok = marlanim::WriteChunk(f, "ANIN");
  for (int i = 0; i < sequenceCount; i++) {
    const DAnimSequence* s = sequences[i];
    ok = marlanim::WriteChunk(f, "ANSQ") && ok;
    ok = f->WriteString(qstring(s->GetName())) > 0 && ok;
    ok = f->Write(s->GetDuration()) && ok;
    for (int t = 0; t < s->GetTrackCount(); t++) {
      const DAnimTrack* track = s->GetTrack(t);
      // Empty slots are not written. Each track carries its slot number, so tracks in slots 0 and
      // 2 return to 0 and 2 on loading.
      if (!track) continue;
      ok = marlanim::WriteChunk(f, "ANTR") && ok;
      ok = f->Write(int32_t(t)) && ok;
      for (int k = 0; k < track->GetKeyCount(); k++) {
        ok = marlanim::WriteChunk(f, "ANKY") && ok;
        ok = WriteKey(f, *track->GetKey(k)) && ok;
        ok = marlanim::WriteChunk(f, "ANKE") && ok;
      }
      ok = marlanim::WriteChunk(f, "ANTE") && ok;
    }
    ok = marlanim::WriteChunk(f, "ANSE") && ok;
  }
  ok = marlanim::WriteChunk(f, "ANIE") && ok;
  return ok;
}

// Copies keys first to end - 1 of every track into a new sequence at the end of the list, keeping
// the slots. True does not promise a new sequence: it is also the answer when no track has keys in
// that range.
bool DAnimation::ExtractSequence(int index, const char* name, int first, int end) {
  DAnimSequence* src = GetSequence(index);
  if (!src || src->GetTrackCount() == 0) return false;
  DAnimSequence* out = new DAnimSequence(name);
  if (!AddSequence(out)) {
    delete out;
    return false;
  }
  if (first < 0) first = 0;
  for (int s = 0; s < src->GetTrackCount(); s++) {
    const DAnimTrack* t = src->GetTrack(s);
    if (!t) continue;
    // end may lie beyond a shorter track; tracks with no key in the range are left out.
    int last = end < t->GetKeyCount() ? end : t->GetKeyCount();
    if (first >= last) continue;
    float c = t->GetKey(first)->time;
    DAnimTrack* nt = new DAnimTrack();
    for (int k = first; k < last; k++) {
      DAnimKey* key = new DAnimKey(*t->GetKey(k));
      // Times are shifted to start at 0 in each track: keys at 2, 3 and 5 become 0, 1 and 3.
      key->time = k == first ? 0 : key->time - c;
      if (!nt->AddKey(key)) delete key;
    }
    if (out->AddTrack(nt, s) < 0) delete nt;
  }
  if (out->GetTrackCount() > 0) {
    DAnimTrack* longest = out->GetLongestTrack();
    if (longest && longest->GetLastKey()) out->SetDuration(longest->GetLastKey()->time);
  } else {
    // The new sequence was appended last, so this removes and deletes exactly that one.
    RemoveSequence(sequenceCount - 1);
  }
  return true;
}
