// WorldMotionBlur: decides where a frame is rendered and how it reaches the
// window: straight to the window (method 0), blended over earlier frames in
// the accumulation buffer (1), through a feedback texture (2), by averaging
// frames in memory (3), or into an off-screen render target (4) that a
// full-screen filter program then draws to the window with the velocity
// map, the bloom levels, the projector warp and the blend mask.
//
// Owned by the renderer (WorldRenderer), it owns the projector warp
// (DDistorter) and blend mask (DMasker), whose textures the filter program
// of method 4 reads.
//
// Main thread only, inside the painting of a frame.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qstring.h>

#include <cstdint>

class DDistorter;
class DFBOTexture;
class DMasker;
class DTexture;
class QBitMap;
class QInfo;
class WorldRenderer;

class WorldMotionBlur {
 public:
  enum Method {
    METHOD_NONE = 0,
    METHOD_ACCUM = 1,
    METHOD_FEEDBACK = 2,
    METHOD_AVERAGE = 3,
    METHOD_FBO = 4,
    METHOD_MAX = 4,
  };
  enum { MAX_BLOOM_TEXTURES = 10, AVERAGE_FRAMES = 3 };

  explicit WorldMotionBlur(WorldRenderer* renderer);
  ~WorldMotionBlur();
  WorldMotionBlur(const WorldMotionBlur&) = delete;
  WorldMotionBlur& operator=(const WorldMotionBlur&) = delete;

  // The keys under the prefix ("renderer.motion_blur"); selects the method
  // and makes its targets.
  void LoadSettings(QInfo* info, const char* prefix);
  // 0..4; out of range warns and keeps the method.
  void SetMethod(int m);
  void SetViewRect(const QRect& r);
  // Method 4: binds the render target for drawing and reading.
  void BeginFrame();
  // Whether the frame may be shown now.
  bool FinishFrame();
  // Brings the frame to the window (methods 2 and 4).
  void Present();

  int GetMethod() const { return method; }
  int GetPasses() const { return passes; }
  void SetPasses(int n) { passes = n; }
  int GetCurrentPass() const { return currentPass; }
  const QRect& GetViewRect() const { return viewRect; }
  const QRect& GetRenderView() const { return renderView; }
  int GetViewWidth() const { return renderView.wid; }
  int GetViewHeight() const { return renderView.hgt; }
  // The blur amount frames are composited with (methods 2 and 4: the new
  // frame covers 1 - amount of the old), and the amount `blur_alpha` set.
  // The scene makes the first follow the frame rate for method 4.
  float GetBlurAlpha() const { return blurAlpha[0]; }
  float GetConfiguredBlurAlpha() const { return blurAlpha[1]; }
  void SetBlurAlpha(float amount) { blurAlpha[0] = amount; }
  float GetAccumFactor() const { return accumFactor; }
  float GetViewWidthScale() const { return viewWidthScale; }
  int GetSamples() const { return samples; }
  DFBOTexture* GetRenderTarget() const { return renderTarget; }
  DFBOTexture* GetSecondTarget() const { return secondTarget; }
  DFBOTexture* GetVelocityTarget() const { return velocityTarget; }
  DTexture* GetFeedbackTexture() const { return feedbackTexture; }
  int GetFilter(int i) const { return (i == 0 || i == 1) ? filter[i] : 0; }
  // The renderer's bloom chain enters its levels here (null ends the list).
  void SetBloomTexture(int i, DFBOTexture* t) {
    if (i >= 0 && i < MAX_BLOOM_TEXTURES) bloomTexture[i] = t;
  }
  DFBOTexture* GetBloomTexture(int i) const {
    return (i >= 0 && i < MAX_BLOOM_TEXTURES) ? bloomTexture[i] : nullptr;
  }
  // Slots of the projector tools (none until they exist).
  DDistorter* GetDistorter() const { return distorter; }
  DMasker* GetMasker() const { return masker; }
  // The frames method 3 has gathered towards the next shown image.
  int GetAverageFrame() const { return averageFrame; }

 private:
  void MakeVelocityTarget();
  // Method 4: the target through the filters over r (window pixels).
  void PresentTarget(const QRect& r);
  // Targets sized after the window are made again when it changes size.
  void FollowWindowSize();
  // The blend mask and the projector edge blend over the presented frame.
  void PaintProjectorOverlays(const QRect& r);
  void LoadFilter(int i);

  int32_t method;
  int32_t passes;
  int32_t currentPass;
  WorldRenderer* renderer;
  int32_t feedbackSize[2];
  QRect viewRect;
  QRect renderView;
  float accumFactor;
  DTexture* feedbackTexture;
  float blurAlpha[2];         // in use, configured
  QBitMap* averageBitmap[2];  // the running sum, the frame just read
  DFBOTexture* renderTarget;
  DFBOTexture* secondTarget;
  int32_t targetSize[2];
  bool followWindow = false;  // targets take the window's size
  int32_t filter[2];
  qstring filterName[2];
  int32_t samples;
  int32_t coverageSamples;
  DDistorter* distorter;
  DMasker* masker;
  DFBOTexture* velocityTarget;
  DFBOTexture* bloomTexture[MAX_BLOOM_TEXTURES];
  bool stencil;
  float viewWidthScale;
  int32_t averageFrame;
};
