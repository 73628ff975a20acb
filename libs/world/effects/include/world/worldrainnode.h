// WorldRainNode: falling rain or snow around the camera. The particle-box
// method fills one static vertex buffer with a box of 20 x 20 x 20 units of
// particles; twenty boxes, moved by the fall velocity every simulation step,
// share it and differ only in their offset uniform, and as many are drawn
// as the precipitation intensity asks for, through "rain_v.cg", which
// places each box around the eye and stretches its particles into streaks.
// The older method draws three scrolling textured layers over the screen.
//
// Threads: Update (box movement) runs in the simulation step, on the
// physics thread when the engine runs one, while painting reads the boxes on
// the main thread: the boxes, the intensity and the precipitation values
// are kept under a lock of the node's, and the paint works on a copy.
//
// The speed fade compares the eye with the one of the previous paint of
// the same camera: views (frame ports, mirrors) each keep their own.
#pragma once

#include <marl/dmatrix4.h>
#include <marl/dvector3.h>
#include <tessel/qmutex.h>
#include <tessel/qtimer.h>
#include <world/worlddrawrecord.h>
#include <world/worldgraphicsnode.h>

#include <cstdint>

class DCamera;
class DShader;
class DTexture;
class QInfo;

class WorldRainNode : public WorldGraphicsNode {
 public:
  enum Method { METHOD_LAYERS = 0, METHOD_BOXES = 1 };
  enum Precipitation { RAIN = 0, SNOW = 1 };
  enum {
    BOXES = 20,
    MAX_PARTICLES_PER_BOX = 10900,
    MAX_TEXTURES = 5,
    SORT_OFFSET = 1000,
    // Views whose previous eye is remembered.
    MAX_VIEWS = 8,
  };
  static constexpr float BOX_SIZE = 20.0f;

  struct Box {
    float x, y, z, speed;
  };

  WorldRainNode(WorldScene* scene, const char* name);
  ~WorldRainNode() override;
  const char* TypeName() const override { return "rain"; }

  // "<prefix>.method", "<prefix>.particles_per_box"; the particles and the
  // boxes for the box method (needs the GL context).
  void LoadSettings(QInfo* info, const char* prefix, const char* shaderFolder);
  // The particle texture, the programs and the three buffer objects.
  void CreateParticles(const char* shaderFolder);
  // Boxes at random offsets with random speed factors.
  void PlaceBoxes();

  // Presets; the intensity is kept within 0..1.
  void SetRain(float intensity);
  void SetSnow(float intensity);
  void SetFactors(float left, float right) {
    factor[0] = left;
    factor[1] = right;
  }
  // Screen-space layer textures (one reference taken); a sixth is refused.
  void AddTexture(DTexture* texture);
  void SetFlip(int f) { flip = f; }

  int Enter(WorldTraversal* traversal) override;
  int Update(float dt) override;
  int Paint(WorldRendererBase* renderer) override;

  // Boxes drawn for an intensity, and the last box's weight: intensity x 20,
  // one more box for a fractional part above 0.01 (weighted by it), at most
  // 20.
  static int BoxesFor(float intensity, float* lastWeight);
  // The speed fade for an eye movement between two paints: 1 down to 0.5.
  static float SpeedFade(float distance);

  // Accessors.
  int GetMethod() const { return method; }
  int GetPrecipitation() const { return precipitation; }
  float GetIntensity() const;
  int GetParticlesPerBox() const { return particlesPerBox; }
  Box GetBox(int i) const;
  void SetBox(int i, const Box& b);
  const DVector3& GetVelocity() const { return velocity; }
  float GetAlpha() const { return alpha; }
  float GetSize() const { return size; }
  float GetStreak() const { return streak; }
  int GetTextureCount() const { return textureCount; }
  DShader* GetShader() const { return shader; }
  bool HasParticles() const { return vboVertex != 0 && vboTexCoord != 0 && vboIndex != 0; }
  // Boxes the last paint drew, and the alpha of its last box.
  int GetPaintedBoxes() const { return paintedBoxes; }
  float GetPaintedAlpha() const { return paintedAlpha; }

 private:
  void PaintBoxes(class WorldRenderer* r);
  void PaintLayers(class WorldRenderer* r);
  void ReleaseResources();
  // The previous eye and view-projection of the camera's view; false when
  // the camera paints for the first time.
  bool PreviousView(const DCamera* camera, DVector3** eye, DMatrix4** viewProjection);

  DShader* shader;
  WorldDrawRecord draw;
  DTexture* textures[MAX_TEXTURES];
  int32_t textureCount;
  int32_t flip;
  int32_t method;
  int32_t precipitation;
  uint32_t vboVertex, vboTexCoord, vboIndex;
  QTimer* timer;
  float intensity;
  float factor[2];
  int32_t particlesPerBox;
  Box boxes[BOXES];
  DVector3 velocity;
  DTexture* particleTexture;
  int32_t textureRef;
  int32_t vertexProgram, fragmentProgram;
  float alpha, size, streak;
  struct View {
    const DCamera* camera;
    DVector3 eye;
    DMatrix4 viewProjection;
    uint32_t lastUse;
  };
  View views[MAX_VIEWS];
  int32_t viewCount;
  uint32_t paints;
  int32_t paintedBoxes;
  float paintedAlpha;
  mutable QMutex lock;
};
