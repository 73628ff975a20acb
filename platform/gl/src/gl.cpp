// The gl layer over SDL2 and the system's OpenGL library.
#include <platform/gl.h>
#include <platform/window.h>

#include <GL/gl.h>
#include <SDL.h>

#include <cstring>

namespace platform {
void* GLGetProcAddress(const char* name) {
  if (!name || !*name || !GLGetCurrentContext()) return nullptr;
  return SDL_GL_GetProcAddress(name);
}

const char* GLExtensionString() {
  if (!GLGetCurrentContext()) return nullptr;
  // A compatibility-profile context still answers the one-string query.
  return (const char*)glGetString(GL_EXTENSIONS);
}

bool GLExtensionInList(const char* list, const char* name) {
  if (!name || !*name || std::strchr(name, ' ')) return false;
  if (!list) return false;
  size_t n = std::strlen(name);
  // Stepping a whole name past a rejected hit misses nothing: a later match would have to start
  // after a space, and the text just matched holds none.
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    // A hit for GL_EXT_blend_color inside GL_EXT_blend_color_extra is followed by '_' and so
    // rejected. Testing p == list first keeps p[-1] from reading before the list.
    bool startOk = (p == list) || p[-1] == ' ';
    bool endOk = p[n] == ' ' || p[n] == '\0';
    if (startOk && endOk) return true;
  }
  return false;
}

static const char* GLString(GLenum what) {
  // Callers get an empty string, not null, both without a context and when glGetString fails.
  if (!GLGetCurrentContext()) return "";
  const char* s = (const char*)glGetString(what);
  return s ? s : "";
}

const char* GLVendor() {
  return GLString(GL_VENDOR);
}
const char* GLRenderer() {
  return GLString(GL_RENDERER);
}
const char* GLVersion() {
  return GLString(GL_VERSION);
}
}  // namespace platform
