// The graphics library's utility unit: the image-to-texture path
// (marlLoadTextureMap, the stub images), small immediate-mode drawing
// functions and numeric helpers.
//
// Main thread with the GL context current for everything that draws.
#pragma once

class DTexture;
class DVector3;
class QBitMap;

// An image name turned into a 32-bit bitmap ready for upload (owned by the
// caller; never null). The name is resolved through the global's texture
// search path; an image above the global's maxima, or any image when the
// reduction divisor is above 1, is scaled to powers of two within the maxima.
// A missing or unreadable file gives the red and blue stub (found = false);
// with texture loading switched off every call gives a one-pixel stub
// (found = true).
QBitMap* marlLoadTextureMap(const char* name, bool* found = nullptr);

// Stub images: type 0, a 2 x 2 red and blue checker; type 1, one pixel whose
// colour cycles through red, green, yellow, blue, magenta, cyan, white and
// grey on every call. Other types report and give type 0.
QBitMap* DMakeStubImage(int type);

// Immediate-mode drawing with the current GL state (the caller sets colours
// and textures). Rectangles are x, y, width, height at z 0.
void marlPaintEllipsoid(const DVector3& centre, const DVector3& radii, int segments);
void marlPaintSphere(float x, float y, float z, float radius, int segments);
void marlPaintBox(const DVector3& centre, const DVector3& halfExtents);
void marlPaintWireBox(const DVector3& centre, const DVector3& halfExtents);
void marlPaintBoxCorners(const DVector3& centre, const DVector3& halfExtents);
// blendMode 1: alpha blending; any other: blending off.
void marlPaintTexturedRect(DTexture* texture, int x, int y, int width, int height, int blendMode);
void marlPaintTextureRef(int textureRef, int x, int y, int width, int height, int blendMode);

// True for NaN and infinities (all exponent bits set).
bool marlIsBadFloat(float v);
// -1 for negative values, else 1.
int marlSign(int v);
// 1 / sqrt(x) from the bit pattern, one Newton step (relative error < 0.2%).
float marlFastInvSqrt(float x);
// Rotates the point about the line through a and b by angle radians,
// right-handed about the direction a -> b.
void marlRotatePointAroundAxis(const DVector3& point, float angle, const DVector3& a, const DVector3& b,
                               DVector3* out);
