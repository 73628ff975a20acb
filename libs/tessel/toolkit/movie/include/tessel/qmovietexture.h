// QMovieTexture: what QMovie::RenderToTexture needs of a texture: binding
// it to GL_TEXTURE_2D of the current context, its size and whether it has
// mipmaps. The graphics library's textures answer it; the toolkit knows no
// texture class of its own.
#pragma once

class QMovieTexture {
 public:
  virtual ~QMovieTexture() = default;
  virtual void Select() = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual bool HasMipmaps() const = 0;
};
