// DShaderLoader: fills a shader (DShader) from one "shader_" block of a
// shader file (.shd, an ini tree): shader-wide keys, up to six layers with
// their images, blending, depth, alpha test, texture environment and
// coordinate generation, colours and the GPU programs. Unknown words fall
// back to their table's default with a report; missing images become stub
// textures; nothing in a block stops the file.
//
// Shader files only choose what is read (images through the texture search
// path, programs through the GPU program search path); the loader writes
// nothing.
//
// Main thread with the GL context current.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>

class DShader;
class DTexture;
class QInfo;

// Material number of a material name (the host's physics materials).
typedef int32_t (*DMaterialResolver)(const char* name);

class DShaderLoader {
 public:
  explicit DShaderLoader(DMaterialResolver resolver = nullptr) : resolver(resolver) {}

  // Fills the shader (reset by the caller) from the block; false only when
  // the block name does not begin with "shader_". folder: the shader file's
  // folder with its trailing '/'.
  bool Parse(QInfo* info, const char* block, DShader* shader, const char* folder);
  // The texture of an image map of a layer (holding one reference for the
  // layer); never null.
  DTexture* LoadLayerImage(DShader* shader, int layer, const char* map, const char* folder);
  // "skin%d/%s%s": the global's skin number, the folder and the block name
  // without "shader_" (not lower-cased).
  static qstring MakeShaderName(const char* folder, const char* block);

  // The keyword tables (GL constants); unknown words are reported and give
  // the table's fallback.
  static uint32_t WrapFromText(const char* word);
  static uint32_t BlendFactorFromText(const char* word);
  static uint32_t DepthFuncFromText(const char* word);
  static uint32_t FilterFromText(const char* word);
  static uint32_t TexEnvFromText(const char* word);
  // 0 for no generation (also for unknown words).
  static uint32_t TexGenFromText(const char* word);
  // Cull: the DShader flag (CULL_BACK, CULL_FRONT or 0).
  static uint32_t CullFromText(const char* word);

 private:
  DMaterialResolver resolver;
};
