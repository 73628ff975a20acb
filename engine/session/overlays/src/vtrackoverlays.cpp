/*
 * Ties a track's driving aids (best line, pace notes, minimap and live environment map) to the
 * global manager, which creates one set on first use and keeps a function to destroy it. Loading a
 * track goes through the manager's calls into the load and build methods here; painting, keys and
 * console commands then work on what was loaded. The pace notes' track is remembered, so a save
 * depends on an earlier load. Entry points that start without an object look it up through the
 * manager and do nothing when there is no manager.
 */
#include <engine/session/vtrackoverlays.h>

#include <engine/session/execcommand.h>
#include <engine/session/vbestline.h>
#include <engine/session/vmanager.h>
#include <engine/session/vminimap.h>
#include <engine/session/vpacenotes.h>
#include <engine/track/vtrack.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>

VTrackOverlays::VTrackOverlays(bool loadGraphics)
    : bestLine(std::make_unique<VBestLine>(loadGraphics)),
      pacenotes(std::make_unique<VPacenotes>(loadGraphics)),
      minimap(std::make_unique<VMinimap>(loadGraphics)) {
  // Without a manager or its settings, the defaults of Settings stay in force.
  VLiveEnvmap::Settings s;
  if (const QInfo* info = vmgr ? vmgr->GetInfo() : nullptr) {
    s.sidesPerFrame = info->GetInt("envmap.live_track.sides_per_frame", 3);
    s.framesPerUpdate = info->GetInt("envmap.live_track.frames_per_update", 1);
    s.renderOnce = info->GetBool("envmap.live_track.render_once", false);
    s.showFace = info->GetInt("gfx.show_live_envmap", -1);
    // A single pass has to fill the whole cube, so a configured count such as 3 gives way to all
    // the faces.
    if (s.renderOnce) s.sidesPerFrame = VLiveEnvmap::FACES;
  }
  envmap.SetSettings(s);
}

VTrackOverlays::~VTrackOverlays() = default;

VTrackOverlays* VTrackOverlays::Get() {
  return vmgr ? vmgr->GetTrackOverlays() : nullptr;
}

bool VTrackOverlays::LoadBestLine(VTrack* t) {
  bestLine->Clear();
  // A driving aid: the strip lies on the road only when the settings ask
  // for it (gfx.show_bestline), whatever the last track showed.
  const QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  const bool show = info && info->GetInt("gfx.show_bestline", 0) != 0;
  // Only the PAINT bit is decided here; the other flags carry over from before.
  const uint32_t flags = bestLine->GetFlags() & ~uint32_t(VBestLine::PAINT);
  bestLine->SetFlags(show ? flags | VBestLine::PAINT : flags);
  return t != nullptr;
}

bool VTrackOverlays::LoadPacenotes(VTrack* t) {
  // Set before the null check, so loading no track also makes a later save refuse instead of using
  // the old pointer.
  track = t;
  pacenotes->ClearVisible();
  if (!t) return false;
  const qstring path = t->TrackFile("pacenotes.ini");
  if (!QFileExists(path.cstr())) {
    // A track without a notes file is not a failure: loading from null empties the list and the
    // call still succeeds.
    pacenotes->Load(nullptr);
    return true;
  }
  QInfo ini(path.cstr(), QInfo::QUIET);
  pacenotes->Load(&ini);
  return true;
}

bool VTrackOverlays::SavePacenotes() {
  if (!track) {
    CommandPrintf("** No track loaded; pace notes not saved.\n");
    return false;
  }
  // Written into the track folder's own copy; keys other than the notes'
  // (and notes beyond the count) stay as the file had them.
  const qstring found = track->TrackFile("pacenotes.ini");
  const qstring own = track->TrackFile("pacenotes.ini", VTrack::IN_FOLDER);
  // The starting contents come from the file found, if there is one, while Save gets the folder's
  // own path as its destination.
  QInfo ini(QFileExists(found.cstr()) ? found.cstr() : own.cstr(), QInfo::QUIET);
  if (!pacenotes->Save(&ini, own.cstr())) {
    qwarn("VTrack: can't write pace notes to '%s'", own.cstr());
    CommandPrintf("** Can't write '%s'.\n", own.cstr());
    return false;
  }
  return true;
}

bool VTrackOverlays::BuildMinimap(VTrack* t) {
  // A spline without lines fails here, before the minimap is given a road.
  if (!t || t->spline.GetLineCount() <= 0) return false;
  minimap->SetRoad(&t->spline);
  return minimap->Build();
}

void VTrackOverlays::RenderEnvmap() {
  if (!vmgr || !(vmgr->GetFlags() & VManager::LIVE_TRACK_ENVMAP)) return;
  envmap.Render(*VLiveEnvmap::GetSceneTarget());
}

void VTrackOverlays::Paint3D() {
  bestLine->Paint();
}

void VTrackOverlays::Paint2D() {
  // The notes go first, so the minimap covers them wherever the two overlap.
  pacenotes->Paint();
  minimap->Paint();
}

bool VTrackOverlays::HandleKey(const QEvent* event) {
  return pacenotes->HandleKey(event);
}

void VTrackOverlays::StepPacenotes(VTrack*, float distance) {
  if (VTrackOverlays* o = Get()) o->pacenotes->Update(distance);
}

void VTrackOverlays::ClearBestLine(VTrack*) {
  if (VTrackOverlays* o = Get()) o->bestLine->Clear();
}

// --- The manager's track-engine calls ------------------------------------------

VTrackOverlays* VManager::GetTrackOverlays() {
  if (trackOverlays.IsEmpty()) {
    trackOverlays.object = new VTrackOverlays();
    // The manager holds a bare void pointer, so the deletion has to cast back for the real
    // destructor to run.
    trackOverlays.destroy = [](void* o) { delete static_cast<VTrackOverlays*>(o); };
  }
  return static_cast<VTrackOverlays*>(trackOverlays.object);
}

bool VManager::LoadBestLine(VTrack* track) {
  return GetTrackOverlays()->LoadBestLine(track);
}

bool VManager::LoadPacenotes(VTrack* track) {
  return GetTrackOverlays()->LoadPacenotes(track);
}

bool VManager::BuildMinimap(VTrack* track) {
  return GetTrackOverlays()->BuildMinimap(track);
}

// --- Console words ----------------------------------------------------------------

void CommandPacenotesEdit(const VCommandCall&) {
  if (VTrackOverlays* o = VTrackOverlays::Get()) o->GetPacenotes().EditOn();
}

void CommandPacenotesExit(const VCommandCall&) {
  if (VTrackOverlays* o = VTrackOverlays::Get()) o->GetPacenotes().EditOff();
}

void CommandPacenotesSave(const VCommandCall&) {
  if (VTrackOverlays* o = VTrackOverlays::Get()) o->SavePacenotes();
}
