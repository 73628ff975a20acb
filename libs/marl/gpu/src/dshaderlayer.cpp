/*
 * Holds the state of one shader layer and a counted reference to its texture. SetTexture and Reset
 * both go through ReleaseTexture, so the old reference is given back before the pointer changes.
 */
#include <marl/dglobal.h>
#include <marl/dshaderlayer.h>
#include <marl/dtexture.h>

#include <GL/gl.h>

#include <cstring>

// The pointer must be null first, because Reset releases the texture it finds.
DShaderLayer::DShaderLayer() : texture(nullptr) {
  Reset();
}

DShaderLayer::~DShaderLayer() {
  ReleaseTexture();
}

void DShaderLayer::ReleaseTexture() {
  DTexture* t = texture;
  texture = nullptr;
  if (t && t->Detach()) delete t;
}

// Attaches the new texture before releasing the old one; otherwise setting the same texture again
// could delete it.
void DShaderLayer::SetTexture(DTexture* t) {
  if (t) t->Attach();
  ReleaseTexture();
  texture = t;
}

void DShaderLayer::Reset() {
  ReleaseTexture();
  flags = RESET_FLAGS;
  blendSrc = GL_ONE;
  blendDst = GL_ZERO;
  depthFunc = GL_LEQUAL;
  alphaFunc = GL_ALWAYS;
  alphaRef = 0;
  texEnv = GL_REPLACE;
  combineFunc = GL_MODULATE;
  for (int i = 0; i < 3; i++) {
    combineSource[i] = GL_TEXTURE0;
    combineOperand[i] = GL_SRC_COLOR;
  }
  combineScale = 1.0f;
  for (int i = 0; i < 4; i++) {
    texGen[i] = 0;
    texScale[i] = 1.0f;
    wrap[i] = GL_REPEAT;
    ambient[i] = 1.0f;
    diffuse[i] = 1.0f;
    specular[i] = (i == 3) ? 1.0f : 0.0f;
  }
  shininess = 0;
  std::memcpy(emission, marlGetDGlobal()->globalColor, sizeof emission);
  reflect = 1.0f;
  magFilter = GL_NEAREST;
  minFilter = GL_NEAREST;
  minLOD = 0.0f;
  maxLOD = 1000.0f;
  lodBias = 0.0f;
}

// The source factor alone decides.
bool DShaderLayer::IsOpaque() const {
  return blendSrc == GL_ONE;
}
