/*
 * Decodes sound files to interleaved 16-bit samples through libsndfile, either whole into an
 * AudioPCM or block by block through an AudioStreamReader. Both ways take a path or a block of
 * memory; memory is read through callbacks that move a cursor over the caller's bytes. Whole
 * decoding and streaming accept the same channel counts and sample rates. A failed open returns
 * false or null and puts the reason in the error string if the caller gave one.
 */
#include "audio_decode.h"

#include <platform/audio.h>

#include <sndfile.h>

#include <cstring>

namespace platform {
namespace {

// A read cursor over bytes it neither owns nor copies. pos stays within 0..size, because MemSeek
// refuses targets outside and MemRead cuts its count.
struct MemoryFile {
  const uint8_t* data;
  sf_count_t size;
  sf_count_t pos;
};

sf_count_t MemLength(void* user) {
  return static_cast<MemoryFile*>(user)->size;
}

sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  MemoryFile* m = static_cast<MemoryFile*>(user);
  // Anything but SEEK_SET and SEEK_CUR counts from the end: with size 100, offset -10 lands on 90.
  // Position 100 itself is allowed, while 101 returns -1 and leaves pos alone.
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->size;
  sf_count_t to = base + offset;
  if (to < 0 || to > m->size) return -1;
  m->pos = to;
  return to;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  MemoryFile* m = static_cast<MemoryFile*>(user);
  if (count <= 0) return 0;
  // With size 100 and pos 90, a request for 20 bytes copies 10; at the end it copies none and
  // returns 0.
  sf_count_t left = m->size - m->pos;
  if (count > left) count = left;
  std::memcpy(ptr, m->data + m->pos, size_t(count));
  m->pos += count;
  return count;
}

sf_count_t MemWrite(const void*, sf_count_t, void*) {
  return 0;
}

sf_count_t MemTell(void* user) {
  return static_cast<MemoryFile*>(user)->pos;
}

// Reads the whole stream in blocks rather than trusting the frame count of
// the header, which a damaged file may overstate.
bool ReadAll(SNDFILE* f, const SF_INFO& info, AudioPCM* out, std::string* error) {
  if (info.channels < 1 || info.channels > 8) {
    if (error) *error = "unsupported channel count " + std::to_string(info.channels);
    return false;
  }
  if (info.samplerate < 1 || info.samplerate > 384000) {
    if (error) *error = "unsupported sample rate " + std::to_string(info.samplerate);
    return false;
  }
  out->samples.clear();
  out->channels = info.channels;
  out->rate = info.samplerate;
  const size_t block = 4096;
  // Counted in samples, not bytes: 3 GiB / 2 = 1610612736, which also keeps the frame count below
  // within an int.
  const size_t limit = AUDIO_MAX_PCM_BYTES / sizeof(int16_t);
  for (;;) {
    size_t have = out->samples.size();
    // Tested before the vector grows, so it does not exceed the limit however long the file runs
    // on.
    if (have + block * size_t(info.channels) > limit) {
      if (error) *error = "sound too long";
      return false;
    }
    out->samples.resize(have + block * size_t(info.channels));
    sf_count_t got = sf_readf_short(f, out->samples.data() + have, sf_count_t(block));
    // An error ends the loop just as the end does, so the frames decoded before it are kept.
    if (got <= 0) {
      out->samples.resize(have);
      break;
    }
    // Drops the unused tail of the block. With full reads, 10000 stereo frames arrive as 4096,
    // 4096 and 1808, leaving 20000 samples.
    out->samples.resize(have + size_t(got) * size_t(info.channels));
  }
  out->frames = int(out->samples.size() / size_t(info.channels));
  if (out->frames == 0) {
    if (error) *error = "no audio data";
    return false;
  }
  return true;
}

}  // namespace

bool AudioDecodeFile(const char* path, AudioPCM* out, std::string* error) {
  SF_INFO info;
  // libsndfile wants the format field zero when it opens a file for reading.
  std::memset(&info, 0, sizeof(info));
  SNDFILE* f = sf_open(path, SFM_READ, &info);
  if (!f) {
    // With no handle, sf_strerror tells why the latest open failed.
    if (error) *error = sf_strerror(nullptr);
    return false;
  }
  bool ok = ReadAll(f, info, out, error);
  sf_close(f);
  return ok;
}

bool AudioDecodeMemory(const void* data, size_t size, AudioPCM* out, std::string* error) {
  // Lives on the stack, which is enough because the file is closed before this function returns.
  MemoryFile m{static_cast<const uint8_t*>(data), sf_count_t(size), 0};
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  SF_INFO info;
  std::memset(&info, 0, sizeof(info));
  SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &m);
  if (!f) {
    if (error) *error = sf_strerror(nullptr);
    return false;
  }
  bool ok = ReadAll(f, info, out, error);
  sf_close(f);
  return ok;
}

// --- Stream reader ----------------------------------------------------------

}  // namespace platform

// Keeps what must survive between reads. libsndfile holds the address of memory, so a reader must
// not be moved or copied while its file is open.
struct platform::AudioStreamReader {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  MemoryFile memory{nullptr, 0, 0};
  bool failed = false;
};

namespace platform {
namespace {

// Takes over r: hands it back if usable, otherwise frees it and returns null. Call it right after
// the open, before another libsndfile call can replace the error text.
AudioStreamReader* CheckReader(AudioStreamReader* r, std::string* error) {
  if (!r->file) {
    if (error) *error = sf_strerror(nullptr);
    delete r;
    return nullptr;
  }
  std::string why;
  if (r->info.channels < 1 || r->info.channels > 8)
    why = "unsupported channel count " + std::to_string(r->info.channels);
  else if (r->info.samplerate < 1 || r->info.samplerate > 384000)
    why = "unsupported sample rate " + std::to_string(r->info.samplerate);
  if (!why.empty()) {
    if (error) *error = why;
    // The file is open here, so the reader needs a full close and not just the delete used above.
    AudioStreamReaderClose(r);
    return nullptr;
  }
  return r;
}

}  // namespace

AudioStreamReader* AudioStreamReaderOpen(const char* path, std::string* error) {
  if (!path) {
    if (error) *error = "no file name";
    return nullptr;
  }
  AudioStreamReader* r = new AudioStreamReader;
  r->file = sf_open(path, SFM_READ, &r->info);
  return CheckReader(r, error);
}

// The bytes are not copied, so data must stay valid until AudioStreamReaderClose.
AudioStreamReader* AudioStreamReaderOpenMemory(const void* data, size_t size, std::string* error) {
  AudioStreamReader* r = new AudioStreamReader;
  r->memory = MemoryFile{static_cast<const uint8_t*>(data), sf_count_t(size), 0};
  static SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  r->file = sf_open_virtual(&io, SFM_READ, &r->info, &r->memory);
  return CheckReader(r, error);
}

void AudioStreamReaderClose(AudioStreamReader* r) {
  if (!r) return;
  if (r->file) sf_close(r->file);
  delete r;
}

int AudioStreamReaderChannels(const AudioStreamReader* r) {
  return r ? r->info.channels : 0;
}

int AudioStreamReaderRate(const AudioStreamReader* r) {
  return r ? r->info.samplerate : 0;
}

// Returns frames, not samples: out needs room for frames times the channel count. 0 stands for the
// end, an error or unusable arguments alike.
int AudioStreamReaderRead(AudioStreamReader* r, int16_t* out, int frames) {
  if (!r || !r->file || r->failed || !out || frames <= 0) return 0;
  if (frames > AUDIO_STREAM_BLOCK) frames = AUDIO_STREAM_BLOCK;
  sf_count_t got = sf_readf_short(r->file, out, sf_count_t(frames));
  if (got <= 0) {
    // A decoder that stops on damage answers 0 from then on.
    r->failed = got < 0;
    return 0;
  }
  return int(got);
}

}  // namespace platform
