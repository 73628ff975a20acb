// DCamera: the graphics library's camera. It turns a few placement values (a
// position, a target, three angles, a distance, a free matrix) into a view
// (modelview) matrix by one of seven methods, and its projection values into
// the projection matrices and viewport.
//
// Units: angles, the field of view and the pre-yaw are degrees; the shear
// angles are radians. Matrices are computed on the processor; only
// SetupProjection talks to OpenGL (painting thread, context current).
//
// Cameras are grouped into rails (DRail), from which directors pick the
// current camera of each frame port; the scene graph calls Update once per
// frame (unless FLAG_FROZEN) and SetupProjection before painting.
#pragma once

#include <marl/dmatrix4.h>
#include <marl/dvector3.h>

#include <cstdint>

class DPipe;
class QInfo;

class DCamera {
 public:
  // How InstallState builds the view matrix.
  enum Method {
    METHOD_LOOKAT = 0,   // from position - offset towards target, with up
    METHOD_ORBIT = 1,    // orbit angles around the origin at a distance
    METHOD_MATRIX = 2,   // the free camera matrix
    METHOD_ANGLES = 3,   // roll, pitch, yaw, then back by the distance
    METHOD_CHASE = 4,    // shear, pre-yaw, target offset, angles, position
    METHOD_FREE = 5,     // position first, then the angles
    METHOD_CLAMPED = 6,  // as chase without shear, pre-yaw and offset
  };
  enum Flags {
    FLAG_MIRROR = 1,   // mirror the projection left to right
    FLAG_FRUSTUM = 2,  // use the explicit frustum, not fov and aspect
    FLAG_FROZEN = 4,   // the scene graph does not call Update
  };
  // Far plane of the far projection (for sky and far-away objects).
  static constexpr float FAR_PROJECTION_DISTANCE = 100000;
  // Room of the ini key built by LoadShadowSettings (prefix included).
  static constexpr int KEY_SIZE = 128;

  DCamera();
  virtual ~DCamera();
  // Per-frame update of a current camera.
  virtual void Update() {}
  // Called when a director makes the camera current.
  virtual void Activate() {}
  // Whether the camera has a good view now.
  virtual bool IsGoodShot() { return true; }
  // Advances the camera by dt seconds (simulation step).
  virtual void Step(float dt) { (void)dt; }

  // Copies every field of another camera (not what a derived class adds).
  void CopyFrom(const DCamera& camera);
  // Stores the explicit frustum (at the near plane) and both planes, and sets
  // FLAG_FRUSTUM.
  void SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
  // Reads "<prefix>.sm_profile" and "<prefix>.focus", the current values
  // being the defaults.
  void LoadShadowSettings(QInfo* info, const char* prefix);
  int GetFocus() const { return focus; }
  int GetShadowProfile() const { return shadowProfile; }

  // Computes the view matrix into modelView. The look-at method also sets
  // yaw, pitch and roll (degrees) from the result.
  void InstallState();
  // Computes projection (camera far plane, mirrored with FLAG_MIRROR) and
  // farProjection (far plane FAR_PROJECTION_DISTANCE, never mirrored).
  void ComputeProjection();
  // InstallState and ComputeProjection, then loads both into OpenGL: the
  // projection matrix, the viewport and the modelview, leaving the matrix
  // mode at GL_MODELVIEW. The pipe is the scene's state cache; it may be
  // null, and the matrix mode it caches must be re-read by its owner after
  // this call.
  void SetupProjection(DPipe* pipe);
  // The eye position in world coordinates (methods 0, 2, 4 and 5).
  void GetFrom(DVector3* out) const;

  void DbgPrint(const char* name) const;

  int32_t method;
  int32_t flags;
  float frustumLeft, frustumRight, frustumBottom, frustumTop;
  DMatrix4 projection;     // with the camera's far plane
  DMatrix4 farProjection;  // with the far plane at FAR_PROJECTION_DISTANCE
  DMatrix4 modelView;      // result of InstallState
  DMatrix4 spareMatrix;    // not computed here; copied with the others
  float zNear, zFar;
  float aspect;  // width over height; 0 is taken as 1
  float fov;     // vertical, degrees
  // The horizontal slice of the frustum that is projected, as fractions of
  // its width (0..1 is the whole frustum).
  float projectionStart, projectionEnd;
  float shearX, shearY;  // radians, method 4
  int32_t viewportX, viewportY, viewportWidth, viewportHeight;
  DVector3 position;
  // Look-at point (method 0) or eye-space offset applied after the rotations
  // (methods 2, 4, 6).
  DVector3 target;
  DVector3 up;      // method 0
  DVector3 offset;  // subtracted from the position (methods 0 and 4)
  // Degrees; method 6 clamps x to [-89, 89]. Set and read by derived cameras.
  DVector3 clampedAngles;
  float yaw, pitch, roll;  // degrees, about y, x and z
  float preYaw;            // degrees, about y, applied first by method 4
  float orbit[3];          // degrees, method 1: about z, about x, about z
  float distance;          // along -z between the eye and the rotated frame
  DMatrix4 cameraMatrix;   // method 2
  // Where the renderer's shadow maps centre (1 position, 2 target) and which
  // of its shadow-map profiles to use.
  int32_t focus;
  int32_t shadowProfile;

 protected:
  // Field copy for CopyFrom (the virtual table stays).
  DCamera& operator=(const DCamera&) = default;
  DCamera(const DCamera&) = default;
};
