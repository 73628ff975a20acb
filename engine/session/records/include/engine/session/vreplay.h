// VReplay: what the cars do, recorded into a fixed ring of frames in
// memory, played back onto the cars with interpolation between two frames,
// and saved to or loaded from a replay file ("RPLY", version 2.1).
//
// A frame: its length (int16, bytes to the next frame; 0 marks the frame
// being written), its time stamp (int32, ms of simulated time) and commands,
// each an int16 id and its payload, little-endian:
//
//   id  command          payload (version 2.x)
//   0   select car       scene index int16
//   1   car position     3 floats
//   2   car state        position 3f, orientation 4f (w x y z), steering f,
//                        per wheel height, angle, speed (n floats each),
//                        rpm f, velocity 3f, skid uint16, gear int16
//   4   smoke burst      position 3f, direction 3f, 1.0f
//   5   skid claim       strip int16
//   6   skid point       strip int16, position 3f, intensity f
//   7   skid end         strip int16
//   9   new car          folder name 64 bytes, int32 cars then
//
// Version 1.1 files have a single float in place of the velocity, no skid
// word and no gear in command 2, and no intensity in command 6.
//
// A file: "RPLY", minor 1, major 2 (int16 each), the track name (64 bytes),
// the recording interval (int32), the number of cars (int32), each car's
// folder name (64 bytes), "DATA", then the frames in time order.
//
// Files come from outside: the loader checks the magic, the tag, the
// version, the car count and every frame length before it changes anything,
// takes only names of installed cars and tracks, and never writes settings.
// Recording allocates nothing; a frame may hold at most 32,767 bytes.
//
// Main thread, or the physics thread for the recording (the scene's
// PostStep); not both at once.
#pragma once

#include <marl/dvector3.h>
#include <tessel/qstring.h>

#include <cstdint>

class DQuaternion;
class VSceneCar;

// Where played skid marks go (the skid-mark node); none: ignored.
class VReplaySkids {
 public:
  virtual ~VReplaySkids();
  virtual void Claim(int strip) = 0;
  virtual void AddPoint(int strip, const DVector3& pos, float intensity, float width) = 0;
  virtual void End(int strip) = 0;
};

class VReplay {
 public:
  enum : uint32_t { FRAME_OPEN = 0x1, ENABLED = 0x2 };
  enum Command {
    CMD_SELECT_CAR = 0,
    CMD_CAR_POSITION = 1,
    CMD_CAR_STATE = 2,
    CMD_SMOKE = 4,
    CMD_SKID_CLAIM = 5,
    CMD_SKID_POINT = 6,
    CMD_SKID_END = 7,
    CMD_NEW_CAR = 9,
  };
  static constexpr int DEFAULT_SIZE = 5000000;
  static constexpr int MIN_SIZE = 10000;
  // A ring of 1 GiB holds hours of racing; a larger one would be a huge
  // allocation, and write positions near the int limit would overflow.
  static constexpr int MAX_SIZE = 1 << 30;
  static constexpr int HEADER_SIZE = 80;
  static constexpr int NAME_SIZE = 64;
  static constexpr int FRAME_HEADER = 6;
  static constexpr int MAX_FRAME = 32767;
  static constexpr int MAX_CARS = 50;
  static constexpr int MAX_SKID_STRIP = 99;

  // Makes a car for a folder under data/cars (loaded, not yet in a scene);
  // null when it cannot. The car model registers one; without it a replay
  // load adds no cars.
  typedef VSceneCar* (*CarFactory)(const char* folder);
  static void SetCarFactory(CarFactory f);
  static CarFactory GetCarFactory();
  // Whether a folder name is an installed car (data/cars/<name>/car.ini)
  // or track (data/tracks/<name>/track.ini): a plain name of letters,
  // digits, '_', '-' and '.', not starting with '.'.
  static bool IsInstalledCar(const char* name);
  static bool IsInstalledTrack(const char* name);

  VReplay();
  ~VReplay();
  VReplay(const VReplay&) = delete;
  VReplay& operator=(const VReplay&) = delete;

  // Allocates the ring per replay.enable and replay.size.
  bool Create();
  void SetSize(int bytes);
  void Destroy();
  void Reset();
  void ResetAndDisable();
  bool IsEnabled() const { return (flags & ENABLED) != 0; }
  // Enables the replay (a created ring is needed to record).
  void Enable() { flags |= ENABLED; }
  int GetSize() const { return size; }
  int GetVersion() const { return version; }
  // The track named by the last loaded or read file.
  const char* GetTrackName() const { return trackName.cstr() ? trackName.cstr() : ""; }

  // --- Recording ---------------------------------------------------------
  void BeginFrame(int time = -1);
  void EndFrame();
  bool IsFrameOpen() const { return (flags & FRAME_OPEN) != 0; }
  void AddChunk(const void* bytes, int count);
  void AddShort(int v);
  void AddInt(int v);
  void AddFloat(float v);
  void AddVector(const DVector3& v);
  void AddQuaternion(const DQuaternion& q);
  void RecordSelectCar(const VSceneCar* car);
  void RecordCarState(const VSceneCar* car);
  void RecordCarPosition(const VSceneCar* car);
  void RecordSmoke(const VSceneCar* car, const DVector3& pos, const DVector3& dir);
  void RecordSkidClaim(int strip);
  void RecordSkidPoint(int strip, const DVector3& pos, float intensity);
  void RecordSkidEnd(int strip);
  void RecordNewCar(const VSceneCar* car);

  // --- The ring ----------------------------------------------------------
  // Frames are offsets into the ring; -1 is none.
  int GetFirstFrame() const { return firstFrame; }
  int GetCurrentFrame() const { return currentFrame; }
  int GetWrapPoint() const { return wrapPoint; }
  int GetFrameTime(int frame) const;
  int GetNextFrame(int frame) const;
  int FindFrame(int time) const;
  int GetFirstTime() const;
  int GetLastTime() const;
  bool GetFrameLength(int frame) const;
  int GetReplaySize() const;
  const uint8_t* GetBuffer() const { return buffer; }

  // --- Playback ----------------------------------------------------------
  bool Play(int time);
  void PlayFrame(int frame, int time, bool interpolate);
  void SetSkids(VReplaySkids* s) { skids = s; }

  // --- Files -------------------------------------------------------------
  bool Save(const char* path, int startTime = -1, int endTime = -1);
  bool Load(const char* path);
  // Reads the 80-byte header (track name lowered); false when the file
  // cannot be opened or is no replay file.
  bool LoadHeader(const char* path, uint8_t header[HEADER_SIZE]);

 private:
  int FrameLength(int frame) const;
  void AdvanceFirstFrame();
  bool Fits(int frame, int bytes) const;
  void PutShort(int at, int v);

  uint8_t* buffer = nullptr;
  int size = DEFAULT_SIZE;
  int firstFrame = -1;
  int currentFrame = 0;
  int writePos = 0;
  int wrapPoint = -1;
  int playFrame = -1, nextPlayFrame = -1;
  int lastEventTime = -1;
  int lastPlayTime = 0;
  uint32_t flags = 0;
  int version = 201;
  qstring trackName;
  VReplaySkids* skids = nullptr;
  int selectedCar = -1;
  // Play interpolation: factor and seconds since the play frame.
  float playFactor = 0, playDt = 0;
};
