// VMultiview: the multi-screen link as the engine consults it. The host
// supplies the object (HostCreateMultiview; none in the tools) and the
// network part of the engine implements it; the engine treats null as no
// multi-screen set-up. Main thread only.
#pragma once

class WorldParticleEmitter;
class DVector3;

class VMultiview {
 public:
  virtual ~VMultiview() = default;
  virtual bool IsMaster() const = 0;
  virtual bool IsSlave() const = 0;
  virtual bool HasClients() const = 0;
  // Bits of the set-up: 4 the first side view, 8 the second too.
  enum : int { SIDE_VIEW_1 = 4, SIDE_VIEW_2 = 8 };
  virtual int GetFlags() const { return 0; }
  // Which way the side views look: negative turns them the other way.
  virtual float GetSideValue() const { return 1; }
  // Forwards one particle spawn to the slaves.
  virtual void SendParticle(WorldParticleEmitter* system, const DVector3* position, const float* color,
                            const DVector3* velocity, int count) = 0;
  // Sends one console command line to the slaves (master only; "mv ").
  virtual void SendScript(const char* text) { (void)text; }
  // Tells the slaves that the session was broken off (master only).
  virtual void SendBreak() {}
};
