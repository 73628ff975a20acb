// WorldSkidmarkNode: the tyre marks cars leave on the road. 100 strips, each
// a run of cross-sections (left edge, right edge, intensity) laid along one
// wheel's path. Wheels start a strip, add points in their simulation step,
// move its head every painted frame and end it; the replay recreates strips
// under their recorded indices (TakeStrip). The marks of a track live on in
// the track folder's "skids.bin".
//
// All point storage is allocated once by Create (100 strips of the
// configured number of cross-sections); adding points never allocates.
//
// Threads: the simulation step (the physics thread, when the engine runs
// one) adds points while the main thread moves heads and paints. The node
// keeps its strips under a lock of its own, so painting never sees a strip
// half written.
#pragma once

#include <marl/dvector3.h>
#include <tessel/qmutex.h>
#include <world/worlddrawrecord.h>
#include <world/worldgraphicsnode.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class DShader;
class DTexture;
class QInfo;

class WorldSkidmarkNode : public WorldGraphicsNode {
 public:
  enum { STRIPS = 100, FLOATS_PER_POINT = 7 };
  // Own flags.
  enum : uint32_t { NO_SAVE = 0x1 };
  // Sort offset of the own shader.
  enum { SORT_OFFSET = 600 };
  // The largest points per strip Create accepts: 100 strips of it stay
  // within 64 MB of cross-sections, and a file's sizes stay within int32.
  enum { MAX_POINTS_PER_STRIP = 20000 };
  // Bytes of skids.bin before the cross-sections.
  enum { FILE_HEADER_BYTES = 2116 };

  WorldSkidmarkNode(WorldScene* scene, const char* name);
  ~WorldSkidmarkNode() override;
  const char* TypeName() const override { return "skidmark"; }

  // Settings under the prefix ("fx"): skid_mark_save, skid_mark_buffer,
  // skid_mark_enable; then the buffers, the texture, the programs from the
  // shader folder and the own shader. A second call sets the node up anew.
  void Create(QInfo* info, const char* prefix, const char* shaderFolder);
  void CreateShader();

  // The least recently started strip that no wheel is extending (with all
  // 100 being extended, the least recently started one), active and empty.
  int NewStrip();
  // The strip of that index (the replay's recorded one), active and empty;
  // -1 for an index below 0.
  int TakeStrip(int index);
  // Adds a wheel position to the strip (-1 takes a new strip) and returns
  // the strip in use, which differs from the one given when that one was
  // full. Points closer than sqrt(0.05) to the strip's last one are
  // dropped; an intensity not above 0 changes nothing. An index below -1
  // changes nothing and gives -1.
  int AddPoint(int strip, const DVector3& position, float intensity, float width);
  // Moves the newest cross-section of the strip to the position (raised by
  // 1 cm to lie above the road). The caller's point is not changed.
  void MoveHead(int strip, const DVector3& position, float intensity, float width);
  // The strip stops being extended; its last cross-section fades to 0.
  void EndStrip(int strip);
  void EndAllStrips();
  // Forgets every mark and releases the texture.
  void Clear();

  // "<folder>/skids.bin". Load is true when the file was read; a file that
  // does not fit the node (strips, points per strip, counts, length) leaves
  // the node as it was. Save is false with saving switched off or when the
  // file cannot be written; with marks off it writes nothing and is true.
  bool Load(const char* folder);
  bool Save(const char* folder) const;
  // The same on bytes in memory (the file's contents).
  bool LoadBytes(const uint8_t* data, size_t size);
  std::vector<uint8_t> SaveBytes() const;

  int Enter(WorldTraversal* traversal) override;
  int Paint(WorldRendererBase* renderer) override;

  // Accessors (under the lock where the physics thread writes).
  int GetPointsPerStrip() const { return pointsPerStrip; }
  uint32_t GetOwnFlags() const { return ownFlags; }
  int GetCount(int strip) const;
  bool IsActive(int strip) const;
  DVector3 GetLastPoint(int strip) const;
  // Cross-section n of the strip (7 floats), or null.
  const float* GetPoint(int strip, int n) const;
  // The strip NewStrip would consider first.
  int GetFreeListFront() const { return freeList[0]; }
  DShader* GetShader() const { return shader; }
  DTexture* GetTexture() const { return texture; }
  int GetVertexProgram() const { return vertexProgram; }
  int GetFragmentProgram() const { return fragmentProgram; }
  const WorldDrawRecord& GetDrawRecord() const { return draw; }

 private:
  static int Clamp(int strip) { return strip > STRIPS - 1 ? STRIPS - 1 : strip; }
  int NewStripLocked();
  void TakeFromFreeList(int position);
  void FreeBuffers();
  void ReleaseResources();
  // The cross-section from last to p, half a width either side.
  static void Section(float* out, const DVector3& last, const DVector3& p, float intensity, float width);

  DShader* shader;
  WorldDrawRecord draw;
  int32_t vertexProgram;
  int32_t fragmentProgram;
  uint32_t ownFlags;
  int32_t pointsPerStrip;
  float lastPoint[STRIPS][3];
  int32_t start[STRIPS];
  int32_t count[STRIPS];
  float* buffer[STRIPS];
  uint8_t active[STRIPS];
  // Strip indices, front = the next to reuse.
  int32_t freeList[STRIPS];
  DTexture* texture;
  mutable QMutex lock;
};
