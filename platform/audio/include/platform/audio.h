// The audio layer: one process-wide sound device with a pool of voices, a
// 3-D listener and one reverb, over OpenAL Soft with EFX. Callers never see
// OpenAL: sounds and static buffers are opaque objects, voices are handles.
//
// Voices are handles of an index and a generation. Playing a sound takes a
// free voice or, when all are busy, the one missed least: one at volume 0,
// else the oldest one-shot, else the loop heard least (a loop's owner plays it
// again once a voice is spare, see AudioVoiceReclaim); taking a voice bumps
// its generation, so a handle that named the voice before is
// stale from then on and every operation on it does nothing (queries answer
// false; the volume and place set for a lost loop only rank it, see
// AudioVoiceReclaim). A voice whose sound has ended is free, and its handle answers
// false to AudioVoiceValid.
//
// When no device can be opened (or "nosound" is asked for) the layer runs a
// silent device: a loopback mixer that a thread of this layer drives at the
// real-time rate and whose output is thrown away. Voices, handles, pausing
// and the end of one-shot sounds then behave as with a real device.
//
// Thread: every function belongs to the thread that opened the device; the
// silent device's mixing thread is internal.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum AudioDeviceKind {
  AUDIO_CLOSED = 0,  // nothing open
  AUDIO_DEVICE = 1,  // an OpenAL device (a sound card, OpenAL's null or wave-file backend)
  AUDIO_SILENT = 2,  // this layer's silent device
};

struct AudioSettings {
  // "" or null: the default device; "nosound": the silent device; "wave":
  // OpenAL Soft's wave-file writer into waveFile. The wave writer can only
  // be chosen before anything else in the process has touched OpenAL.
  const char* output = "";
  const char* waveFile = nullptr;
  int voices = 12;  // 1 to AUDIO_MAX_VOICES
  // Output channels of the wave writer and the silent device (1, 2, 4, 6,
  // 7 or 8; 0 = stereo). A sound card keeps the layout OpenAL Soft is set
  // up for.
  int speakers = 0;
  int frequency = 44100;  // mixing rate of the wave writer and the silent device
};

constexpr int AUDIO_MAX_VOICES = 1024;

// Opens the device, or the silent device when it cannot be opened (the
// reason stays in AudioLastError()). AUDIO_CLOSED only when even the silent
// device fails. Opening while open adds a user and returns the open kind
// (the settings are then ignored); every open is matched by a close.
AudioDeviceKind AudioOpen(const AudioSettings& settings);
void AudioClose();
AudioDeviceKind AudioKind();
const char* AudioLastError();
const char* AudioDeviceName();
int AudioVoiceCount();
// The voices that play now and are heard (a volume above 0).
int AudioVoicesHeard();
// OpenAL Soft's version as 0xMMmmpp (e.g. 0x011301), 0 when closed.
int AudioVersion();

// --- Sounds -------------------------------------------------------------

// Decoded 16-bit PCM held by the device. Freeing a sound stops every voice
// that plays it.
struct AudioSound;

AudioSound* AudioSoundLoad(const char* path, std::string* error);
AudioSound* AudioSoundFromMemory(const void* data, size_t size, std::string* error);
// Interleaved 16-bit PCM of 1, 2, 4, 6, 7 or 8 channels.
AudioSound* AudioSoundFromPCM(const int16_t* pcm, int frames, int channels, int rate, std::string* error);
void AudioSoundFree(AudioSound* sound);
int AudioSoundFrames(const AudioSound* sound);  // PCM frames (samples per channel)
int AudioSoundRate(const AudioSound* sound);
int AudioSoundChannels(const AudioSound* sound);

// --- Voices -------------------------------------------------------------

typedef uint32_t AudioVoice;  // 0 names no voice

enum AudioVoiceMode {
  AUDIO_MODE_2D = 0,                // panned by AudioVoiceSetPan, no distance
  AUDIO_MODE_3D = 1,                // placed in the world, heard from the listener
  AUDIO_MODE_3D_HEAD_RELATIVE = 2,  // placed relative to the listener
};

// Starts the sound on a voice (paused when asked: nothing is heard until
// AudioVoiceSetPaused(v, false)). The voice starts at volume 1, the sound's
// own rate, centred, with no spread, pan level 1 and the given mode.
AudioVoice AudioPlay(AudioSound* sound, bool paused, bool loop, AudioVoiceMode mode);
// The handle names its voice and the voice is playing or paused.
bool AudioVoiceValid(AudioVoice v);
void AudioVoiceStop(AudioVoice v);
void AudioVoiceSetPaused(AudioVoice v, bool paused);
bool AudioVoiceGetPaused(AudioVoice v, bool* paused);
void AudioVoiceSetLoop(AudioVoice v, bool loop);
// For a loop whose voice (handle lost) another sound took: true when a
// voice is spare for it, and the next loop played (its owner playing it
// again) then takes that voice. Spare is a voice playing unheard (volume 0)
// or a free one, unless the free voice is kept for another loop: a new
// sound (a contact's one-shot or scratch) that took a loop that was heard
// keeps its voice for that loop once it ends. Loops that are heard and ask
// again wait in line for a spare voice, the longest waiting first (a loop
// that stops asking for a frame, placing the listener, leaves the line); a
// loop whose voice was taken while it played unheard (after it had been
// heard) goes first in the line and may take a one-shot's voice as well,
// so a loop that went quiet for a moment is not shut out by the loops that
// took its place. With no voice spare, a lost loop heard clearly louder
// (about 1 dB) than the quietest loop that holds a voice takes that voice:
// loudness is the gain times the distance attenuation, times a gentle
// fall-off with the distance to the listener (half at 50 m) that also holds
// with no roll-off, so of equal loops the nearer is heard; the lost loop is
// ranked by the volume and place its owner still sets on the stale handle.
// So a burst of contacts gives the engines and the crowd their voices back
// as the contacts end, the crowd beside the listener gets its voice back
// from the engines of far cars, and loops about as loud do not trade voices.
bool AudioVoiceReclaim(AudioVoice lost);
// 0 to 1 (more amplifies, up to 4).
void AudioVoiceSetVolume(AudioVoice v, float volume);
bool AudioVoiceGetVolume(AudioVoice v, float* volume);
// Playback rate in samples per second (the sound's rate plays it as made).
void AudioVoiceSetFrequency(AudioVoice v, float hz);
bool AudioVoiceGetFrequency(AudioVoice v, float* hz);
void AudioVoiceSetMode(AudioVoice v, AudioVoiceMode mode);
bool AudioVoiceGetMode(AudioVoice v, AudioVoiceMode* mode);
// -1 left, 0 centre, +1 right (2-D voices, and 3-D voices at pan level 0).
void AudioVoiceSetPan(AudioVoice v, float pan);
// Levels of the eight speakers (left, right, centre, subwoofer, rear left,
// rear right, side left, side right), each 0 to 1: the left and right
// groups set the pan, the loudest level the voice's mix gain.
void AudioVoiceSetSpeakerMix(AudioVoice v, const float levels[8]);
// Position (m) and velocity (m/s) of a 3-D voice.
void AudioVoiceSet3D(AudioVoice v, const float position[3], const float velocity[3]);
// 0: a 3-D voice is panned like a 2-D one; above 0: placed in 3-D.
void AudioVoiceSetPanLevel(AudioVoice v, float level);
// Angle in degrees (0 to 360) that the sound source covers as seen from the
// listener; 0 is a point.
void AudioVoiceSetSpread(AudioVoice v, float degrees);

// --- Listener and reverb ------------------------------------------------

// Position (m), velocity (m/s), forward and up directions.
void AudioSetListener(const float position[3], const float velocity[3], const float forward[3],
                      const float up[3]);
// The 3-D settings: Doppler scale (0 none, 1 real), distance factor (units
// per metre) and the roll-off scale of every source placed in 3-D (0: no
// fall-off with distance, 1: the normal inverse-distance fall-off). Kept
// across closing and opening the device; 1, 1 and 1 at first. Non-finite
// values (and a distance factor of 0 or less) keep the old value.
void AudioSetListenerFactors(float doppler, float distanceFactor, float rolloff);
// The settings as OpenAL holds them; false without an open device.
bool AudioGetListenerFactors(float* doppler, float* distanceFactor, float* rolloff);
// A voice's roll-off as its OpenAL source holds it; false for a stale voice.
bool AudioVoiceGetRolloff(AudioVoice v, float* rolloff);
// The environment presets in the order of their environment numbers -1 to
// 25: 0 off, 1 generic, 2 padded cell, ... 26 psychotic. Every voice feeds
// the one reverb. False (and nothing changes) outside 0 to
// AUDIO_REVERB_PRESETS - 1 or when the device has no EFX.
constexpr int AUDIO_REVERB_PRESETS = 27;
bool AudioSetReverb(int preset);
int AudioGetReverb();
const char* AudioReverbName(int preset);

// --- Output volume and effect units ----------------------------------------

// Everything the device plays is scaled by this under the master volume
// (8 dB of headroom): a race's loudest moment (the whole grid's engines
// beside the crowd under the start lights' horn, each sound made near full
// scale) stays below full scale. OpenAL Soft's own output limiter would
// only hold such peaks at full scale, where the samples pile up flat.
constexpr float AUDIO_MIX_HEADROOM = 0.4f;

// Volume of everything the device plays, 0 to 1 (the master channel
// group). Kept across closing and opening the device; 1 at first.
void AudioSetMasterVolume(float volume);
float AudioGetMasterVolume();

// The mix is bound below full scale whatever plays: the sum of every
// source's gain times its sound's loudest sample (times its distance
// fall-off; doubled while the reverb or an effect unit is on; a stream or
// buffer counts its gain), under the headroom, is kept at most 0.89 by
// turning the whole mix down. The turn-down takes effect before a louder
// source is heard and eases off at 40 dB a second once the sources are
// quieter (voices that ended stop counting at the next AudioSetListener).
// The factor now: 1 while the sum is under the bound.
float AudioMixScale();

// A distortion unit and a flanger that every voice and buffer feeds, each
// on its own effect send next to the reverb's (OpenAL has no effect on the
// final mix, so a unit's output is mixed in beside the dry sound). Both are
// off when the device opens and go when it closes. False (nothing changes)
// when the device has no EFX or too few sends.
bool AudioEffectsAvailable();
// level 0 to 1: how hard the signal is clipped.
bool AudioSetDistortion(bool enable, float level);
// False while the unit is off; else its level.
bool AudioGetDistortion(float* level);
struct AudioFlange {
  float dryMix = 0.45f;  // 0 to 1: the direct sound of every voice is scaled by it
  float wetMix = 0.55f;  // 0 to 1: the flanger's output level
  float depth = 1.0f;    // 0 to 1
  float rate = 0.1f;     // Hz, 0 to 10
};
bool AudioSetFlange(bool enable, const AudioFlange& flange);
bool AudioGetFlange(AudioFlange* flange);

// --- Static buffers -----------------------------------------------------

// A block of PCM on its own source, outside the voice pool: the sound-buffer
// layer's secondary buffers.
struct AudioBuffer;

// 8- or 16-bit interleaved PCM of 1 or 2 channels.
AudioBuffer* AudioBufferCreate(const void* pcm, int bytes, int channels, int rate, int bits,
                               std::string* error);
void AudioBufferFree(AudioBuffer* b);
bool AudioBufferPlay(AudioBuffer* b, bool loop);
void AudioBufferStop(AudioBuffer* b);
void AudioBufferRewind(AudioBuffer* b);
bool AudioBufferIsPlaying(AudioBuffer* b);
// Play position in sample frames.
int AudioBufferPosition(AudioBuffer* b);
void AudioBufferSetFrequency(AudioBuffer* b, float hz);
void AudioBufferSetGain(AudioBuffer* b, float gain);
void AudioBufferSet3D(AudioBuffer* b, const float position[3], const float velocity[3], bool headRelative,
                      float minDistance, float maxDistance);

// --- Streams -----------------------------------------------------------------

// A sound file decoded block by block (libsndfile: WAV, OGG, FLAC, MP3 and
// the rest it reads) into interleaved 16-bit PCM. Needs no device.
struct AudioStreamReader;

// Longest stream block read at once, frames.
constexpr int AUDIO_STREAM_BLOCK = 8192;

AudioStreamReader* AudioStreamReaderOpen(const char* path, std::string* error);
// Reads from memory that the caller keeps alive until the reader is closed.
AudioStreamReader* AudioStreamReaderOpenMemory(const void* data, size_t size, std::string* error);
void AudioStreamReaderClose(AudioStreamReader* r);
int AudioStreamReaderChannels(const AudioStreamReader* r);
int AudioStreamReaderRate(const AudioStreamReader* r);
// Up to `frames` frames into out (room for frames x channels samples);
// the frames read, 0 at the end (or after a read error).
int AudioStreamReaderRead(AudioStreamReader* r, int16_t* out, int frames);

// A streamed voice: a reader feeding a few queued buffers of a source of
// its own (outside the voice pool), played 2-D. Nothing refills it but
// AudioStreamUpdate, which the owner calls on the device's thread at least
// every few frames; a stream that ran dry while its file had more resumes
// there. The end of the file is seen there too: the stream is then ended.
// Mono and stereo files only.
struct AudioStream;

AudioStream* AudioStreamOpen(const char* path, std::string* error);
// Stops the stream; null is allowed.
void AudioStreamFree(AudioStream* s);
// Queues the first blocks and starts playing; false when nothing could be
// queued (an empty file) or the device is gone.
bool AudioStreamPlay(AudioStream* s);
void AudioStreamStop(AudioStream* s);
// 0 to 1 (more amplifies, up to 4).
void AudioStreamSetVolume(AudioStream* s, float volume);
float AudioStreamGetVolume(const AudioStream* s);
// Refills the processed buffers; true while the stream plays, false once it
// has ended (every block played), was stopped or lost its device.
bool AudioStreamUpdate(AudioStream* s);
bool AudioStreamEnded(const AudioStream* s);
// Frames decoded and queued so far.
long long AudioStreamFramesQueued(const AudioStream* s);

// --- Speaker test ------------------------------------------------------------

// Output channels of the open device (1, 2, 4, 6, 7 or 8), 0 when closed. A
// sound card counts as stereo unless this layer chose its layout (the wave
// writer: the speakers of the first open that chose it, for the whole
// process).
int AudioOutputChannels();

// A looping sound heard on chosen speakers and nowhere else: the file's
// channels mixed into one and placed, unpanned, on the device's output
// channels (OpenAL Soft's multi-channel buffers played as direct channels).
// Outside the voice pool; the device's close frees its sources.
struct AudioSpeakerVoice;

// The extensions the speaker voice needs and the open device lacks,
// separated by spaces; "" when it has them all.
std::string AudioSpeakerVoiceMissing();
// Starts the sound looping with every speaker at level 0. Null (with
// *error) when an extension is missing, the file cannot be read, or the
// device has no sources to spare.
AudioSpeakerVoice* AudioSpeakerVoiceOpen(const char* path, std::string* error);
// Levels 0 to 1 of the eight speakers (left, right, centre, subwoofer, rear
// left, rear right, side left, side right); speakers the output lacks are
// not heard (on 5.1 the rear and side pairs share the surround outputs).
void AudioSpeakerVoiceSetLevels(AudioSpeakerVoice* voice, const float levels[8]);
void AudioSpeakerVoiceFree(AudioSpeakerVoice* voice);

}  // namespace platform
