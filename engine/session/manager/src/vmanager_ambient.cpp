// The manager's music, ambient sound voices, camera origin for the track
// and the event log's frame.
#include <engine/session/vaudioproducer.h>
#include <engine/session/vlogstats.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmusicmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/track/vtrackaudio.h>

#include <tessel/qsamplechannel.h>

namespace {

// An ambient source's voice: a looping producer of the audio system,
// placed in 3-D.
class ProducerVoice : public VTrackAudioVoice {
 public:
  explicit ProducerVoice(const char* path) : producer(new VAudioProducer(path)) { producer->SetLoop(true); }
  ~ProducerVoice() override {
    producer->Destroy();
    delete producer;
  }
  void Play() override { producer->Play(); }
  void SetVolume(float v) override { producer->SetVolume(v); }
  void Set3D(const float p[3], const float v[3]) override {
    if (QSampleChannel* c = producer->GetChannel()) c->Set3DAttributes(p, v);
  }
  bool IsPlaying() const override { return producer->GetChannel() && producer->GetChannel()->IsPlaying(); }

 private:
  VAudioProducer* producer;
};

}  // namespace

VTrackAudioVoice* VManager::CreateAmbientVoice(const char* path) {
  if (!audio || !path || !path[0]) return nullptr;
  return new ProducerVoice(path);
}

bool VManager::GetCameraOrigin(float* xyz) const {
  VScene* scene = GetScene();
  if (!scene) return false;
  DVector3 o;
  scene->GetCameraOrigin(o);
  xyz[0] = o.x;
  xyz[1] = o.y;
  xyz[2] = o.z;
  return true;
}

void VManager::UpdateMusic() {
  if (VMusicManager* m = GetMusic()) {
    // The race's state chooses the section (no host here plays replays).
    if (VRace* race = GetRace()) m->SelectSection(VMusicManager::SectionFor(race->GetState(), false));
    m->Update();
  }
  if (VLogStats* s = GetLogStats()) s->Flush();
}
