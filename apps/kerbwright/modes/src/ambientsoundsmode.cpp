/*
 * Places and edits the ambient sound sources in a track's audioSources list. Operation buttons and
 * Page Up / Page Down arrive through OperationClick and KeyPress and act on the source at the
 * index current, which GetCurrent checks against the list before it hands out a pointer. Steps
 * that change the index or replace a source end with RefreshSelection, since the SELECTED flag
 * lives in the sources themselves and has to follow the index. The prompts run the event loop, so
 * the radius and sample edits fetch their source again afterwards.
 */
#include <kerbwright_modes/ambientsoundsmode.h>
#include <kerbwright_modes/modecontext.h>
#include <kerbwright_modes/modeprompts.h>

#include <engine/track/vtrack.h>
#include <engine/track/vtrackaudio.h>
#include <engine/track/vtrackoverlay.h>
#include <tessel/finddatafile.h>
#include <tessel/qdebug.h>
#include <tessel/qstring.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// The order matches the operations that OperationClick switches on, and the null entry ends the
// list.
const char* const kAmbientLabels[] = {"Create source at camera",
                                      "Create source at selection",
                                      "Move audio to selection",
                                      "Edit radius",
                                      "Goto source",
                                      "Select sample",
                                      nullptr};

}  // namespace

void AmbientSoundsMode::Enter() {
  ctx.SetOperationLabels(kAmbientLabels);
}

void AmbientSoundsMode::OperationClick(int i) {
  switch (i) {
    case OP_CREATE_AT_CAMERA:
      AddAudioSource(AT_CAMERA);
      break;
    case OP_CREATE_AT_SELECTION:
      AddAudioSource(AT_SELECTION);
      break;
    case OP_MOVE_TO_SELECTION:
      if (GetCurrent()) MoveAudioTo(current, AT_SELECTION);
      break;
    case OP_EDIT_RADIUS:
      EditAudioRadius();
      break;
    case OP_GOTO_SOURCE:
      GotoSource();
      break;
    case OP_SELECT_SAMPLE:
      ReplaceAudioSample();
      break;
    default:
      break;
  }
}

// Answers false even for the two keys it acts on, so the caller sees them as not handled.
bool AmbientSoundsMode::KeyPress(int key) {
  if (key == KEY_PAGE_UP)
    SelectPrevious();
  else if (key == KEY_PAGE_DOWN)
    SelectNext();
  return false;
}

// The index can outlive the source it named, for instance when the list became shorter; it then
// lies outside the list and the answer is null.
VTrackAudio* AmbientSoundsMode::GetCurrent() {
  VTrack* t = ctx.GetTrack();
  if (!t || current < 0 || current >= int(t->audioSources.size())) return nullptr;
  return &t->audioSources[size_t(current)];
}

int AmbientSoundsMode::GetCurrentIndex() {
  return GetCurrent() ? current : -1;
}

// With current at -1 no index matches, so every source loses the flag. Other flag bits are left as
// they are.
void AmbientSoundsMode::RefreshSelection() {
  VTrack* t = ctx.GetTrack();
  if (!t) return;
  for (size_t i = 0; i < t->audioSources.size(); i++) {
    VTrackAudio& a = t->audioSources[i];
    if (int(i) == current)
      a.flags |= VTrackAudio::SELECTED;
    else
      a.flags &= ~VTrackAudio::SELECTED;
  }
}

// Without a valid selection this starts at source 0, or at -1 for an empty list. It stops at the
// end: with 3 sources, index 2 stays 2.
void AmbientSoundsMode::SelectNext() {
  VTrack* t = ctx.GetTrack();
  if (!t) return;
  const int count = int(t->audioSources.size());
  if (!GetCurrent()) {
    current = count > 0 ? 0 : -1;
  } else if (current < count - 1) {
    current++;
  }
  RefreshSelection();
}

void AmbientSoundsMode::SelectPrevious() {
  if (!GetCurrent()) {
    SelectNext();
    return;
  }
  if (current > 0) current--;
  RefreshSelection();
}

const char* AmbientSoundsMode::SamplePath(const char* name) {
  VTrack* t = ctx.GetTrack();
  return FindDataFile(name, t ? t->GetDir().cstr() : ".", "data/audio");
}

// A negative index changes nothing, one below the count takes that source, and any other appends.
// With 3 sources, 1 takes source 1, while 3 and 7 both append and give index 3, the new last one.
void AmbientSoundsMode::AddAudioSource(int pos) {
  VTrack* t = ctx.GetTrack();
  if (!t) return;
  qstring name;
  if (!ctx.AskString("Add audio source", "Enter filename of sample", DEFAULT_SAMPLE, MAX_SAMPLE_NAME, name))
    return;
  const int count = int(t->audioSources.size());
  const int i = ctx.AskIndex("Select audio index", count, -1);
  if (i >= 0) {
    int index = i;
    if (i >= count) {
      // A source the track refuses (it holds all it may) is dropped and
      // does not become current.
      if (!t->AddTrackAudio(VTrackAudio(SamplePath(name.cstr())))) {
        char text[96];
        std::snprintf(text, sizeof(text), "Too many audio sources (at most %d)", VTrack::MAX_AUDIO);
        ctx.ErrorBox(text);
        RefreshSelection();
        return;
      }
      index = int(t->audioSources.size()) - 1;
    }
    current = index;
    MoveAudioTo(index, pos);
    t->audioSources[size_t(index)].radius = DEFAULT_RADIUS;
    ctx.SetModified();
  }
  RefreshSelection();
}

// The position is gathered in p first, so an unknown pos returns false with the source untouched.
bool AmbientSoundsMode::MoveAudioTo(int index, int pos) {
  VTrack* t = ctx.GetTrack();
  if (!t || index < 0 || index >= int(t->audioSources.size())) return false;
  float p[3];
  if (pos == AT_CAMERA) {
    ctx.GetViewPosition(p);
  } else if (pos == AT_SELECTION) {
    const float* pick = ctx.GetPickStart();
    std::copy(pick, pick + 3, p);
  } else {
    qerr("MoveAudioTo(pos=%d) unknown", pos);
    return false;
  }
  std::copy(p, p + 3, t->audioSources[size_t(index)].pos);
  ctx.SetModified();
  return true;
}

// The prompt takes an int, and converting a float beyond the int range is undefined in C++, hence
// the clamp: a stored radius of 1e12 is offered as 2000000000.
void AmbientSoundsMode::EditAudioRadius() {
  VTrackAudio* a = GetCurrent();
  if (!a) return;
  // A radius from the file that is no number shows as 0, one beyond the
  // whole numbers as their end.
  const float shown = std::isnan(a->radius) ? 0.0f : std::clamp(a->radius, -2e9f, 2e9f);
  int r;
  if (!ModePrompts::AskInt(ctx, "Edit radius", "Enter audio radius", int(shown), &r)) return;
  // The prompt ran the event loop: the source is looked up anew.
  if ((a = GetCurrent()) == nullptr) return;
  a->radius = float(r);
  ctx.SetModified();
}

void AmbientSoundsMode::GotoSource() {
  if (VTrackAudio* a = GetCurrent()) ctx.SetViewPosition(a->pos);
}

// Builds a fresh source for the new sample and carries over position and radius. The flags come
// from the fresh one, so RefreshSelection has to mark it again.
void AmbientSoundsMode::ReplaceAudioSample() {
  VTrackAudio* a = GetCurrent();
  if (!a) return;
  const qstring old = a->sample;
  qstring name;
  if (!ctx.AskString("Add audio source", "Enter filename of sample", old.cstr(), MAX_SAMPLE_NAME, name))
    return;
  if ((a = GetCurrent()) == nullptr) return;
  VTrackAudio fresh(SamplePath(name.cstr()));
  std::copy(a->pos, a->pos + 3, fresh.pos);
  fresh.radius = a->radius;
  // The old source and its voice go.
  *a = std::move(fresh);
  ctx.SetModified();
  RefreshSelection();
}

void AmbientSoundsMode::Paint3D(int flags) {
  (void)flags;
  if (VTrack* t = ctx.GetTrack()) VTrackOverlay::PaintSoundSources(*t);
}

void AmbientSoundsMode::OverlayText() {
  char buf[320];
  if (VTrackAudio* a = GetCurrent())
    std::snprintf(buf, sizeof(buf), "Current audio: #%d (%s)", current, a->sample.cstr());
  else
    std::snprintf(buf, sizeof(buf), "Current audio: <none selected>");
  ctx.PrintOverlayLine(buf);
}
