#include <dynel/pifile.h>

#include <platform/datalog_pi.h>
#include <tessel/qdebug.h>
#include <tessel/qos.h>

namespace {

// The component counts time in 100 ns.
int64_t Ticks(int timeMs) {
  return int64_t(timeMs) * 10000;
}

}  // namespace

// Without the component nothing will be written at the path, so a file that
// is already there is kept; with it, the old file is removed first, as the
// component makes a new one.
PIFile::PIFile(const char* path_, CreatorFactory factory) : path(path_ ? path_ : "") {
  const int32_t status = (factory ? factory : platform::CreatePIDataLogCreator)(&creator);
  if (status < 0 || !creator) {
    qerr("PIFile ctor: can't create the PI Toolbox data-log component (error 0x%x)", unsigned(status));
    creator.reset();
    return;
  }
  if (QFileExists(path.cstr())) QRemoveFile(path.cstr());
}

// A block still filling is handed over before the file is released: the
// samples of the run's last second are not lost.
PIFile::~PIFile() {
  if (file)
    for (int i = 0; i < channelCount; i++)
      if (channels[i]->count > 0) Flush(channels[i].get());
  file.reset();
  creator.reset();
}

bool PIFile::SetSampleRate(float rate) {
  if (!(rate >= 1) || !(rate <= 1e7f)) {
    qwarn("PIFile:SetSampleRate(%f); rate must lie between 1 and 10000000 samples per second", double(rate));
    return false;
  }
  sampleRate = rate;
  return true;
}

int64_t PIFile::Period() const {
  return 10000000 / int64_t(sampleRate);
}

bool PIFile::CreateFile() {
  if (file) {
    qwarn("PIFile:CreateFile(); file already opened");
    return false;
  }
  if (!creator) return false;
  const int32_t status = creator->CreateFile(path.cstr(), &file);
  if (status < 0 || !file) {
    qerr("PIFile::CreateFile(); failed to create file (error 0x%x)", unsigned(status));
    file.reset();
    return false;
  }
  if (file->SetOutingInformation(platform::PIDateNow(), 0, track.cstr(), driver.cstr(), "Created by Vorta",
                                 "Created by Vorta Log feature", details.cstr(), car.cstr(), 1, 1, 0) < 0) {
    qwarn("PIFile::CreateFile(); failed to set outing information");
    return false;
  }
  AddLapMarker(0, 0);
  return true;
}

PIFile::Channel* PIFile::CreateChannel(const char* name, int type, const char* description, int quantity,
                                       int flag) {
  if (!creator) return nullptr;
  if (channelCount >= MAX_CHANNEL) {
    qwarn("PIFile:CreateChannel(); out of channels");
    return nullptr;
  }
  auto ch = std::make_unique<Channel>();
  ch->name = name ? name : "";
  ch->type = type;
  ch->isFloat = type != INT;
  uint8_t code = platform::PI_TYPE_FLOAT;
  if (type == INT) {
    code = platform::PI_TYPE_INT;
  } else if (type != FLOAT) {
    qerr("PIFile:CreateChannel(); bad type (%d); using floats", type);
  }
  platform::PIChannelDisplay display;
  display.name = description ? description : ch->name.cstr();
  if (creator->CreateChannel(ch->name.cstr(), code, quantity, flag, display) < 0)
    qerr("PIFile: can't create basic channel");
  channels[channelCount] = std::move(ch);
  return channels[channelCount++].get();
}

bool PIFile::WriteBuffered(Channel* ch, float value, int timeMs) {
  if (!ch || !ch->isFloat) {
    qwarn("PIFile:WriteBuffered(float) called on non-float channel");
    return false;
  }
  if (ch->count == 0) ch->firstMs = timeMs;
  ch->floats[ch->count++] = value;
  return ch->count < BLOCK ? true : Flush(ch);
}

bool PIFile::WriteBuffered(Channel* ch, int value, int timeMs) {
  if (!ch || ch->isFloat) {
    qwarn("PIFile:WriteBuffered(int) called on non-int channel");
    return false;
  }
  if (ch->count == 0) ch->firstMs = timeMs;
  ch->ints[ch->count++] = value;
  return ch->count < BLOCK ? true : Flush(ch);
}

// A block starts at its first sample's time: the component places sample k
// at start + k periods, so the block lines up with the lap markers.
bool PIFile::Flush(Channel* ch) {
  const int n = ch->count;
  ch->count = 0;
  return ch->isFloat ? Write(ch, ch->floats, n, ch->firstMs) : Write(ch, ch->ints, n, ch->firstMs);
}

bool PIFile::Write(Channel* ch, const float* values, int count, int timeMs) {
  if (!ch) return false;
  if (!file) {
    qwarn("PIFile:Write(); file not yet opened");
    return false;
  }
  return Written(file->WriteFloats(ch->name.cstr(), Ticks(timeMs), Period(), count, 0, values), "()", ch);
}

bool PIFile::Write(Channel* ch, const int32_t* values, int count, int timeMs) {
  if (!ch) return false;
  if (!file) {
    qwarn("PIFile:Write(ints); file not yet opened");
    return false;
  }
  return Written(file->WriteIntegers(ch->name.cstr(), Ticks(timeMs), Period(), count, 0, values), "(ints)",
                 ch);
}

// The component's status of a write: a refusal is reported.
bool PIFile::Written(int32_t status, const char* kind, const Channel* ch) {
  if (status >= 0) return true;
  qwarn("PIFile:Write%s; component failed to write channel %s (error 0x%x)", kind, ch->name.cstr(),
        unsigned(status));
  return false;
}

bool PIFile::AddLapMarker(int timeMs, int number) {
  if (!file) return false;
  return file->AddLapMarker(Ticks(timeMs), number) >= 0;
}

bool PIFile::AddTimeMarker(int timeMs) {
  if (!file) return false;
  return file->AddTimeMarker(Ticks(timeMs)) >= 0;
}
