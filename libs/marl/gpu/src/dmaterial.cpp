/*
 * Holds a surface's colours, textures, extra layers and sub-materials, and turns them into
 * fixed-function OpenGL state. Textures enter through AddTexture or AddGeneratedTexture, which
 * hand them to StoreTexture to fill the next slot. Drawing goes in passes: PrepareToPaint(r) sets
 * the state for pass r and answers whether there is something to draw, and FinishPaint(r) undoes
 * part of that state. Texture objects are reference-counted and may be shared through the texture
 * pool, while layers and sub-materials belong to one material and are deleted with it.
 * WriteShaderTemplate puts the material out as a shader block in text.
 */
#include <marl/dbitmaptexture.h>
#include <marl/ddds.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dmateriallayer.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <marl/dtexturepool.h>
#include <marl/dutil.h>
#include <tessel/qbitmap.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qopengl.h>
#include <tessel/qos.h>

#include <cctype>
#include <cstring>
#include <string>

#include "dtexturemark.h"

namespace {
void Set4(float* d, float r, float g, float b, float a) {
  d[0] = r;
  d[1] = g;
  d[2] = b;
  d[3] = a;
}

// Without a current GL context the answer is false, so callers fall back to the plain path.
bool ContextHas(uint32_t feature) {
  QGLContext* c = QGLContext::GetCurrent();
  return c && c->HasFeature(feature);
}

// Null when pooling is switched off; AddTexture then loads an image of its own each time.
DTexturePool* Pool() {
  DGlobal* g = marlGetDGlobal();
  return (g->flags & DGlobal::USE_TEXTURE_POOL) ? g->GetTexturePool() : nullptr;
}
}  // namespace

// The layer count starts at 1 because slot 0 stands for the material itself: layer[0] stays null
// and AddLayer fills from layer[1].
DMaterial::DMaterial()
    : flags(0),
      createFlags(0),
      flatColor(0, 0, 0, 255),
      shininess(0),
      transparency(0),
      transparencyType(TRANSPARENCY_OPAQUE),
      uv{0, 0, 1, 1, 0, 0, 0},
      shader(nullptr),
      texture{},
      textureMadeHere{},
      textures(0),
      layer{},
      layers(1),
      subMaterial(nullptr),
      subMaterials(0) {
  Set4(ambient, 0.2f, 0.2f, 0.2f, 0.2f);
  Set4(diffuse, 0.8f, 0.8f, 0.8f, 1);
  Set4(specular, 0, 0, 0, 1);
  Set4(emission, 0, 0, 0, 1);
}

// The shader pointer is shared, and the destructor does not delete it. Added layers stay with the
// original, because each material deletes its own layers and a shared pointer would be deleted
// twice.
DMaterial::DMaterial(const DMaterial& o)
    : name(o.name),
      className(o.className),
      flags(o.flags),
      createFlags(o.createFlags),
      flatColor(o.flatColor),
      shininess(o.shininess),
      transparency(o.transparency),
      transparencyType(o.transparencyType),
      shader(o.shader),
      texture{},
      textureMadeHere{},
      textures(o.textures),
      layer{},
      layers(1),
      subMaterial(nullptr),
      subMaterials(0) {
  std::memcpy(ambient, o.ambient, sizeof ambient);
  std::memcpy(diffuse, o.diffuse, sizeof diffuse);
  std::memcpy(specular, o.specular, sizeof specular);
  std::memcpy(emission, o.emission, sizeof emission);
  std::memcpy(uv, o.uv, sizeof uv);
  // The copy holds its own reference of every texture, so that each of the
  // two materials can give its reference back.
  for (int i = 0; i < MAX_TEXTURES; i++) {
    texture[i] = o.texture[i];
    if (texture[i]) texture[i]->Attach();
  }
  // Sub-materials are owned, so they are copied in depth, each through this same constructor. The
  // source passed the same limit, so AddSubMaterial has room for all of them.
  for (int i = 0; i < o.subMaterials; i++) AddSubMaterial(new DMaterial(*o.subMaterial[i]));
}

DMaterial::~DMaterial() {
  for (int i = 0; i < subMaterials; i++) delete subMaterial[i];
  delete[] subMaterial;
  // Goes over every slot, not just the first `textures`, since SetTextureCount can leave a texture
  // above the count. Detach() answers true when the last reference is gone, and only then is the
  // object deleted.
  for (DTexture*& t : texture) {
    if (t && t->Detach()) delete t;
    t = nullptr;
  }
  for (DMaterialLayer*& l : layer) {
    delete l;
    l = nullptr;
  }
}

void DMaterial::SetAmbient(float r, float g, float b, float a) {
  Set4(ambient, r, g, b, a);
}
void DMaterial::SetDiffuse(float r, float g, float b, float a) {
  Set4(diffuse, r, g, b, a);
}
void DMaterial::SetSpecular(float r, float g, float b, float a) {
  Set4(specular, r, g, b, a);
}
void DMaterial::SetEmission(float r, float g, float b, float a) {
  Set4(emission, r, g, b, a);
}

DTexture* DMaterial::GetTexture(int index) const {
  return (index >= 0 && index < textures) ? texture[index] : nullptr;
}

// Takes over the caller's reference: nothing is attached here, yet the destructor detaches the
// slot. The count is left alone, so GetTexture returns the texture only once `textures` covers the
// slot.
void DMaterial::SetTexture(int slot, DTexture* t) {
  if (slot < 0 || slot >= MAX_TEXTURES) {
    qwarn("DMaterial:SetTexture(%d) out of range", slot);
    return;
  }
  texture[slot] = t;
}

// Clamps to 0..MAX_TEXTURES and moves only the count. Textures above it keep their references
// until StoreTexture reuses the slot or the material is destroyed.
void DMaterial::SetTextureCount(int n) {
  textures = n < 0 ? 0 : (n > MAX_TEXTURES ? MAX_TEXTURES : n);
}

// 1 for a texture this material loaded or generated, 0 for one found in the pool. A copied
// material starts with all zeros.
int DMaterial::GetTextureMadeHere(int index) const {
  return (index >= 0 && index < MAX_TEXTURES) ? textureMadeHere[index] : 0;
}

// Takes over one reference from the caller. There must be a free slot (textures < MAX_TEXTURES),
// which both callers check before they create or attach anything.
void DMaterial::StoreTexture(DTexture* t, bool madeHere) {
  // A slot's earlier texture (left by SetTextureCount) is given back.
  if (texture[textures] && texture[textures] != t && texture[textures]->Detach()) delete texture[textures];
  texture[textures] = t;
  textureMadeHere[textures] = madeHere ? 1 : 0;
  textures++;
}

// Returns false only when the slots are full. An image that cannot be loaded still fills a slot,
// with a warning, so slot numbers stay in step with the order of calls. The path is lower-cased
// first, so spellings that differ only in case share one pool entry.
bool DMaterial::AddTexture(const char* pathIn, const char* modelName) {
  std::string path = pathIn ? pathIn : "";
  for (char& c : path) c = char(std::tolower((unsigned char)c));
  if (textures >= MAX_TEXTURES) return false;
  // An unnamed material takes its name from its first texture's file.
  if (textures == 0 && name.IsEmpty()) name = QFileNamePart(path.c_str());

  if (DTexturePool* pool = Pool()) {
    if (DTexture* t = pool->Find(path.c_str())) {
      // The slot needs a reference of its own beside those of the other users.
      t->Attach();
      t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
      // The mark was put on the texture when it was first loaded; reading it here gives this
      // material the same flag without looking at the pixels again.
      if (DTextureMark::IsTransparent(t)) flags |= TRANSPARENT;
      StoreTexture(t, false);
      return true;
    }
  }

  DTexture* t = nullptr;
  bool transparent = false;
  if (path.find(".dds") != std::string::npos) {
    DDDS dds;
    if (dds.Load(path.c_str())) {
      t = dds.CreateTexture();
      transparent = t->ReadHasTransparency();
    } else {
      qwarn("Image '%s' loading failed (not found?)", path.c_str());
      // The stub image is only the source of the texture and is freed once the texture has been
      // built from it.
      QBitMap* stub = DMakeStubImage(0);
      t = new DBitMapTexture(stub);
      delete stub;
    }
  } else {
    bool found = false;
    QBitMap* bm = marlLoadTextureMap(path.c_str(), &found);
    if (!found)
      qwarn("Material '%s' of geode '%s' failed to load image '%s'", name.cstr(),
            modelName ? modelName : "<no_geode>", path.c_str());
    // In .bmp images magenta stands for see-through; the texture counts as transparent only if at
    // least one pixel was changed.
    if (path.find(".bmp") != std::string::npos && bm->MagentaToTransparent() > 0) transparent = true;
    t = new DBitMapTexture(bm);
    delete bm;
  }
  if (transparent) {
    DTextureMark::SetTransparent(t, true);
    flags |= TRANSPARENT;
  }
  t->SetName(QFileNamePart(path.c_str()));
  t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
  // Stored under the same lower-cased path that Find uses above, so the next request for this
  // image hits the pool.
  if (DTexturePool* pool = Pool()) pool->Add(path.c_str(), t);
  StoreTexture(t, true);
  return true;
}

// Builds a 2x2 checkerboard, red on one diagonal and fully clear on the other, as a texture that
// needs no file.
bool DMaterial::AddGeneratedTexture() {
  if (textures >= MAX_TEXTURES) return false;
  QBitMap bm(32, 2, 2);
  QColor red(255, 0, 0, 255), clear(0, 0, 0, 0);
  bm.SetColorAt(0, 0, red);
  bm.SetColorAt(1, 1, red);
  bm.SetColorAt(1, 0, clear);
  bm.SetColorAt(0, 1, clear);
  DBitMapTexture* t = new DBitMapTexture(&bm);
  t->SetName("q_generated");
  t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
  StoreTexture(t, true);
  ClearTransparent();
  return true;
}

// On success the material owns the layer and deletes it in its destructor; on false it stays with
// the caller. The first layer added lands in layer[1] and is drawn in pass 1.
bool DMaterial::AddLayer(DMaterialLayer* l) {
  if (layers >= MAX_LAYERS) {
    qwarn("DMaterial::AddLayer(); max (%d) reached", int(layers));
    return false;
  }
  layer[layers++] = l;
  return true;
}

// Takes ownership on success only. The pointer array is allocated at full size on first use, so it
// never has to grow and materials without sub-materials pay nothing.
bool DMaterial::AddSubMaterial(DMaterial* m) {
  if (subMaterials >= MAX_SUBMATERIALS) {
    qwarn("DMaterial::AddSubMaterial(); max (%d) reached", int(MAX_SUBMATERIALS));
    return false;
  }
  if (!subMaterial) subMaterial = new DMaterial*[MAX_SUBMATERIALS]();
  subMaterial[subMaterials++] = m;
  return true;
}

// Hands ownership back to the caller. Later entries move down one place, keeping their order:
// removing 1 from A, B, C leaves A, C, so indices above n change.
DMaterial* DMaterial::RemoveSubMaterial(int n) {
  if (n < 0 || n >= subMaterials) return nullptr;
  DMaterial* m = subMaterial[n];
  for (int i = n; i < subMaterials - 1; i++) subMaterial[i] = subMaterial[i + 1];
  subMaterial[--subMaterials] = nullptr;
  return m;
}

// True when the single added layer is a sphere map that can be drawn together with layer 0. That
// takes a default environment map, multitexturing and the additive texture environment; if one is
// lacking, PrepareToPaint treats the layer as a pass of its own.
bool DMaterial::EnvironmentPass() const {
  return layers == 2 && layer[1] && layer[1]->texGenMode == DMaterialLayer::TEXGEN_SPHERE_MAP &&
         marlGetDGlobal()->GetDefaultEnvMap() && ContextHas(QOpenGL::MULTITEXTURE) &&
         ContextHas(QOpenGL::TEXTURE_ENV_ADD);
}

// Sets the GL state for pass r. False means there is nothing to draw in this pass, either because
// the reflection was already part of pass 0 or because no such layer exists.
bool DMaterial::PrepareToPaint(int r) {
  const DGL& gl = DGL::Get();
  if (flags & FLAT_COLOR) {
    if (r == 0) {
      gl.Disable(GL_TEXTURE_2D);
      // Bytes become the 0..1 floats GL expects: 255 gives 1.0 and 51 gives 0.2.
      const float c[4] = {flatColor.GetR() / 255.0f, flatColor.GetG() / 255.0f, flatColor.GetB() / 255.0f,
                          flatColor.GetA() / 255.0f};
      gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
    }
    return true;
  }
  if (EnvironmentPass()) {
    // The reflection is drawn on unit 1 in the same pass as layer 0.
    if (r > 0) return false;
    gl.ActiveTextureARB(GL_TEXTURE1);
    gl.Enable(GL_TEXTURE_2D);
    marlGetDGlobal()->GetDefaultEnvMap()->Select();
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    gl.Enable(GL_TEXTURE_GEN_S);
    gl.Enable(GL_TEXTURE_GEN_T);
    gl.Disable(GL_BLEND);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, IsTransparent() ? GL_DECAL : GL_ADD);
    gl.MatrixMode(GL_TEXTURE);
    // Starts from identity so that the shift below does not add up from one paint to the next.
    gl.LoadIdentity();
    glTranslatef(0.5f, 0, 0.5f);
    // Later matrix calls must reach the modelview matrix again, and the texture selection below
    // must act on unit 0, so both selectors are put back.
    gl.MatrixMode(GL_MODELVIEW);
    gl.ActiveTextureARB(GL_TEXTURE0);
  } else if (r > 0) {
    DMaterialLayer* l = (r < layers) ? layer[r] : nullptr;
    return l ? l->Prepare() : false;
  }
  // KEEP_TEXTURE_ENABLE leaves only the enable switch to the caller; the texture itself is still
  // selected.
  if (textures > 0 && texture[0]) {
    texture[0]->Select();
    if (!(flags & KEEP_TEXTURE_ENABLE)) gl.Enable(GL_TEXTURE_2D);
  } else if (!(flags & KEEP_TEXTURE_ENABLE)) {
    gl.Disable(GL_TEXTURE_2D);
  }
  if (!(flags & NO_COLORS)) {
    gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
  }
  // The caller manages blending itself, so blend, texture environment and depth mask stay
  // untouched.
  if (flags & NO_BLEND_STATE) return true;
  switch (transparencyType) {
    case TRANSPARENCY_OPAQUE:
      gl.Disable(GL_BLEND);
      break;
    case TRANSPARENCY_ALPHA:
      gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      gl.Enable(GL_BLEND);
      gl.Color4f(1, 1, 1, 1);
      // GL_REPLACE takes colour and alpha straight from the texture, ignoring the lit colour.
      // FinishPaint sets GL_MODULATE again for this transparency type.
      gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      // A see-through surface must not write depth, or it would hide things drawn behind it
      // afterwards.
      gl.DepthMask(GL_FALSE);
      break;
    default:
      qwarn("DMaterial:PrepareToPaint; unsupported blend mode %d", int(transparencyType));
      gl.Disable(GL_BLEND);
      break;
  }
  return true;
}

void DMaterial::FinishPaint(int r) {
  const DGL& gl = DGL::Get();
  if (layers == 2 && layer[1] && layer[1]->texGenMode == DMaterialLayer::TEXGEN_SPHERE_MAP) {
    if (r > 0) return;
    if (ContextHas(QOpenGL::MULTITEXTURE) && ContextHas(QOpenGL::TEXTURE_ENV_ADD)) {
      // Switches off what the reflection turned on for unit 1, then makes unit 0 active again for
      // the calls that follow.
      gl.ActiveTextureARB(GL_TEXTURE1);
      gl.Disable(GL_TEXTURE_2D);
      gl.Disable(GL_TEXTURE_GEN_S);
      gl.Disable(GL_TEXTURE_GEN_T);
      gl.ActiveTextureARB(GL_TEXTURE0);
    }
  }
  if (textures > 0) {
    gl.Disable(GL_TEXTURE_GEN_S);
    gl.Disable(GL_TEXTURE_GEN_T);
    if (transparencyType == TRANSPARENCY_ALPHA) gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
}

namespace {
// A texture name as one line of a shader file: line breaks dropped.
std::string OneLine(const char* s) {
  std::string out;
  for (const char* p = s ? s : ""; *p; p++)
    if (*p != '\n' && *p != '\r') out += *p;
  return out;
}
}  // namespace

// Writes one block and returns true, or writes a single remark line and returns false when there
// is no texture. The first layer of an attached shader supplies the texture if it has one;
// otherwise texture slot 0 does.
bool DMaterial::WriteShaderTemplate(FILE* f) const {
  if (!f) return false;
  // The name goes into the file as a key: cleaned, so no name can add lines
  // or blocks of its own.
  std::string clean = DMaterialCleanName(name.cstr());
  DTexture* t = nullptr;
  if (shader && shader->layers > 0) t = shader->layer[0].texture;
  if (!t) t = GetTexture(0);
  if (!t) {
    std::fprintf(f, ";shader_%s (has no texture)\n", clean.c_str());
    return false;
  }
  bool transparent = DTextureMark::IsTransparent(t);
  std::fprintf(f, "shader_%s~%s\n", clean.c_str(), transparent ? "vf_standard_transparent" : "vf_standard");
  std::fprintf(f, "{\n  layer0\n  {\n    map=%s\n", OneLine(t->GetName()).c_str());
  if (transparent) {
    // The alpha test keeps pixels of alpha 128 and up, which DShaderLoader::Parse reads as 128 /
    // 255, about 0.5. Lines starting with a semicolon are remarks, so real blending is only
    // offered as an alternative.
    std::fputs(
        "    ; Map has transparency so enable blending\n"
        "    alpha_to_coverage=1\n"
        "    alphafunc=gequal 128\n"
        "    ; Real blending\n"
        "    ;blendfunc=blend\n"
        "    ;depthwrite=0\n",
        f);
  }
  std::fputs("  }\n}\n", f);
  return true;
}

// Lower-cases letters, turns spaces into underscores, drops other signs and stops at the first
// dot: "Front Wheel-2.tga" becomes "front_wheel2". The result sits in one static buffer that the
// next call overwrites, so callers must copy it if they keep it.
const char* DMaterialCleanName(const char* text) {
  static std::string buf;
  buf.clear();
  for (const char* p = text ? text : ""; *p && *p != '.'; p++) {
    unsigned char c = (unsigned char)*p;
    if (std::isalnum(c))
      buf += char(std::tolower(c));
    else if (c == ' ' || c == '_')
      buf += '_';
  }
  return buf.c_str();
}
