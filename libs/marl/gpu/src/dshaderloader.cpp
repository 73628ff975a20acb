/*
 * Reads a shader block from a key/value file and fills a DShader with it. Parse drives the work:
 * shader-wide keys first, then the layers in order, then the sort key that depends on the first
 * layer. Small helpers turn words into GL constants, and mostly warn and fall back to a default on
 * unknown ones. LoadLayerImage finds the texture of a layer, through the pool where that is in
 * use, and relies on the filter and mipmap settings Parse has already stored in the layer.
 */
#include <marl/dbitmaptexture.h>
#include <marl/ddds.h>
#include <marl/dglobal.h>
#include <marl/dgpushader.h>
#include <marl/dgpushadermanager.h>
#include <marl/drendererlink.h>
#include <marl/dshader.h>
#include <marl/dshaderloader.h>
#include <marl/dtexture.h>
#include <marl/dtexturepool.h>
#include <marl/dutil.h>
#include <tessel/qbitmap.h>
#include <tessel/qcolor.h>
#include <tessel/qdebug.h>
#include <tessel/qeval.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qpath.h>
#include <tessel/qsplit.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dtexturemark.h"

namespace {
// One row of a keyword table: the word in the file and the constant it stands for.
struct Word {
  const char* text;
  uint32_t value;
};

// The value of a key, or null when it is absent or empty.
const char* Value(const QInfo* info, const qstring& path) {
  // One buffer serves all calls, so a returned pointer holds only until the next Value, Int,
  // Float, Color or Text call. Copy the text if it is needed longer.
  static qstring v;
  if (!info->GetString(path, v) || v.IsEmpty()) return nullptr;
  return v.cstr();
}

// Builds a key path. With n >= 0 the format also gets a number: "%s.layer%d.%s" with "shader_car",
// 0 and "map" gives "shader_car.layer0.map". Without n only the block and the rest are passed.
// Longer paths are cut at 511 characters.
qstring Key(const char* fmt, const char* block, int n = -1, const char* rest = nullptr) {
  char buf[512];
  if (n >= 0)
    std::snprintf(buf, sizeof buf, fmt, block, n, rest ? rest : "");
  else
    std::snprintf(buf, sizeof buf, fmt, block, rest ? rest : "");
  return qstring(buf);
}

// The text goes through Eval rather than a plain number conversion. An empty value counts as
// absent and gives def.
int Int(const QInfo* info, const qstring& path, int def) {
  const char* v = Value(info, path);
  return v ? Eval(v) : def;
}

// The default covers only an absent or empty key; text that is not a number reads as 0.
float Float(const QInfo* info, const qstring& path, float def) {
  const char* v = Value(info, path);
  return v ? float(std::strtod(v, nullptr)) : def;
}

// Up to four numbers; missing ones take def's. False when absent.
bool Color(const QInfo* info, const qstring& path, const float def[4], float out[4]) {
  if (!Value(info, path)) return false;
  // Read into a temporary first, so that def and out may be the same array.
  float tmp[4];
  info->GetFloats(path, 4, tmp, def);
  std::memcpy(out, tmp, sizeof tmp);
  return true;
}

// Returns a copy, which stays valid when the next key is read.
std::string Text(const QInfo* info, const qstring& path, const char* def) {
  const char* v = Value(info, path);
  return v ? v : (def ? def : "");
}

void SetFlag(uint32_t& flags, uint32_t bit, bool on) {
  if (on)
    flags |= bit;
  else
    flags &= ~bit;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Splits at blanks and tabs.
std::string NextWord(const char** p) {
  // Moves *p to the end of the word, so repeated calls walk through the text: "src_alpha one"
  // gives "src_alpha", then "one", then an empty string.
  const char* s = *p;
  while (*s == ' ' || *s == '\t') s++;
  const char* e = s;
  while (*e && *e != ' ' && *e != '\t') e++;
  *p = e;
  return std::string(s, e);
}

// The match is exact and case-sensitive. Success is reported through found, because 0 is a real
// value in some tables, such as GL_ZERO or the cull word "none".
uint32_t Lookup(const Word* table, size_t n, const char* word, bool* found) {
  for (size_t i = 0; i < n; i++) {
    if (std::strcmp(table[i].text, word) == 0) {
      *found = true;
      return table[i].value;
    }
  }
  *found = false;
  return 0;
}
}  // namespace

// Blanks at either end are trimmed first, so "clamp " still matches. Null or unknown words give a
// warning and GL_REPEAT.
uint32_t DShaderLoader::WrapFromText(const char* word) {
  std::string w = word ? word : "";
  while (!w.empty() && IsBlank(w.back())) w.pop_back();
  size_t start = 0;
  while (start < w.size() && IsBlank(w[start])) start++;
  w.erase(0, start);
  static const Word table[] = {
      {"repeat", GL_REPEAT}, {"clamp", GL_CLAMP}, {"clamp_to_edge", GL_CLAMP_TO_EDGE}};
  bool found;
  uint32_t v = Lookup(table, 3, w.c_str(), &found);
  if (found) return v;
  qwarn("DShaderLoader: wrap '%s' unknown (must be repeat, clamp or clamp_to_edge)", w.c_str());
  return GL_REPEAT;
}

// An empty or null word is not in the table, so it also warns and gives GL_ONE.
uint32_t DShaderLoader::BlendFactorFromText(const char* word) {
  static const Word table[] = {
      {"one", GL_ONE},
      {"zero", GL_ZERO},
      {"dst_color", GL_DST_COLOR},
      {"one_minus_dst_color", GL_ONE_MINUS_DST_COLOR},
      {"src_color", GL_SRC_COLOR},
      {"one_minus_src_color", GL_ONE_MINUS_SRC_COLOR},
      {"src_alpha", GL_SRC_ALPHA},
      {"one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA},
      {"dst_alpha", GL_DST_ALPHA},
      {"one_minus_dst_alpha", GL_ONE_MINUS_DST_ALPHA},
      {"src_alpha_saturate", GL_SRC_ALPHA_SATURATE},
  };
  bool found;
  uint32_t v = Lookup(table, sizeof table / sizeof table[0], word ? word : "", &found);
  if (found) return v;
  qwarn("DShaderLoader: blendfunc '%s' unknown", word ? word : "");
  return GL_ONE;
}

// Serves both depthfunc and the first word of alphafunc. An empty word means lequal, and "none"
// means the same as "always".
uint32_t DShaderLoader::DepthFuncFromText(const char* word) {
  static const Word table[] = {
      {"", GL_LEQUAL},           {"never", GL_NEVER}, {"always", GL_ALWAYS}, {"less", GL_LESS},
      {"lequal", GL_LEQUAL},     {"equal", GL_EQUAL}, {"gequal", GL_GEQUAL}, {"greater", GL_GREATER},
      {"notequal", GL_NOTEQUAL}, {"none", GL_ALWAYS},
  };
  bool found;
  uint32_t v = Lookup(table, sizeof table / sizeof table[0], word ? word : "", &found);
  if (found) return v;
  qwarn("DShaderLoader: depth or alphafunc arg '%s' unknown", word ? word : "");
  return GL_LEQUAL;
}

// Returns flag bits to be ORed into the shader's flags; 0 for "disable" and "none" leaves both
// sides visible.
uint32_t DShaderLoader::CullFromText(const char* word) {
  static const Word table[] = {{"", DShader::CULL_BACK},
                               {"front", DShader::CULL_FRONT},
                               {"back", DShader::CULL_BACK},
                               {"disable", 0},
                               {"none", 0}};
  bool found;
  uint32_t v = Lookup(table, sizeof table / sizeof table[0], word ? word : "", &found);
  if (found) return v;
  qwarn("DShaderLoader: cull arg '%s' unknown", word ? word : "");
  return DShader::CULL_BACK;
}

// An empty word quietly gives GL_NEAREST; unknown words give the same, but with a warning.
uint32_t DShaderLoader::FilterFromText(const char* word) {
  static const Word table[] = {
      {"", GL_NEAREST},
      {"nearest", GL_NEAREST},
      {"linear", GL_LINEAR},
      {"nearest_mipmap_nearest", GL_NEAREST_MIPMAP_NEAREST},
      {"nearest_mipmap_linear", GL_NEAREST_MIPMAP_LINEAR},
      {"linear_mipmap_linear", GL_LINEAR_MIPMAP_LINEAR},
  };
  bool found;
  uint32_t v = Lookup(table, sizeof table / sizeof table[0], word ? word : "", &found);
  if (found) return v;
  qwarn("DShaderLoader: filter arg '%s' unknown", word ? word : "");
  return GL_NEAREST;
}

uint32_t DShaderLoader::TexEnvFromText(const char* word) {
  static const Word table[] = {
      {"modulate", GL_MODULATE}, {"replace", GL_REPLACE}, {"blend", GL_BLEND}, {"decal", GL_DECAL}};
  bool found;
  uint32_t v = Lookup(table, sizeof table / sizeof table[0], word ? word : "", &found);
  if (found) return v;
  qwarn("DShaderLoader: texenv arg '%s' unknown", word ? word : "");
  return GL_MODULATE;
}

// Gives 0, meaning no generated coordinate, for anything unknown. No warning here, because Parse
// passes an empty string for each absent texgen key.
uint32_t DShaderLoader::TexGenFromText(const char* word) {
  static const Word table[] = {{"object_linear", GL_OBJECT_LINEAR},
                               {"eye_linear", GL_EYE_LINEAR},
                               {"sphere_map", GL_SPHERE_MAP},
                               {"reflection_map", GL_REFLECTION_MAP},
                               {"normal_map", GL_NORMAL_MAP}};
  bool found;
  uint32_t v = Lookup(table, sizeof table / sizeof table[0], word ? word : "", &found);
  return found ? v : 0;
}

// Joins skin number, folder and block name without its prefix: skin 2, "cars/" and "shader_body"
// give "skin2/cars/body". No separator is added after the folder, so it must bring its own.
qstring DShaderLoader::MakeShaderName(const char* folder, const char* block) {
  const char* b = block ? block : "";
  if (std::strncmp(b, "shader_", 7) == 0) b += 7;
  char skin[32];
  std::snprintf(skin, sizeof skin, "skin%d/", int(marlGetDGlobal()->skinNumber));
  qstring s(skin);
  s += folder ? folder : "";
  s += b;
  return s;
}

namespace {
// The textures behind the special layer maps; null when they cannot be had
// now.
DTexture* SpecialMap(const std::string& map, bool* special) {
  // Setting *special tells the caller that the name is reserved, even if the result is null, so it
  // is not looked up as a file. The returned texture is borrowed: the caller must attach it.
  DGlobal* g = marlGetDGlobal();
  DRendererLink* r = g->GetRenderer();
  *special = true;
  if (map == "$cubemap0" || map == "$trackenvmap") {
    // A live environment map takes precedence over the renderer's own.
    if (g->GetLiveTrackEnvMap()) return g->GetLiveTrackEnvMap();
    return r ? r->GetTrackEnvMap() : nullptr;
  }
  if (map == "$cubemap1" || map == "$tracksunmap") return r ? r->GetTrackSunMap() : nullptr;
  if (map == "$cubemap2" || map == "$normalizemap") return r ? r->GetNormalizeMap() : nullptr;
  if (map == "$mirror") return r ? r->GetMirrorTexture() : nullptr;
  *special = false;
  return nullptr;
}

// A single dark grey, opaque pixel to stand in for the mirror picture. The caller gets a new
// texture and stores it without a further Attach.
DTexture* MakeGreyTexture() {
  QBitMap bm(32, 1, 1);
  bm.SetColorAt(0, 0, QColor(50, 50, 50, 255));
  DBitMapTexture* t = new DBitMapTexture(&bm);
  t->SetName("$mirror");
  return t;
}
}  // namespace

// Returns a texture with one reference meant for the layer, never a borrowed one. The layer's
// filters and its MIPMAP and COMPRESS flags must be set before the call, as a newly loaded image
// takes them over.
DTexture* DShaderLoader::LoadLayerImage(DShader* shader, int n, const char* map, const char* folder) {
  DGlobal* g = marlGetDGlobal();
  DShaderLayer& layer = shader->layer[n];
  const char* mapName = map ? map : "";
  qstring path;
  QPath* tp = g->GetTexturePath();
  // The search path goes first; if it has no such file, the map is taken relative to the shader's
  // folder.
  if (!tp || !tp->FindFile(mapName, path)) {
    path = folder ? folder : "";
    path += mapName;
  }
  DTexturePool* pool = (g->flags & DGlobal::USE_TEXTURE_POOL) ? g->GetTexturePool() : nullptr;
  if (pool) {
    if (DTexture* t = pool->Find(path.cstr())) {
      // The layer gets its own reference. A pooled texture keeps the filters it was first loaded
      // with; only the wrap modes are set again.
      t->Attach();
      t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
      return t;
    }
  }
  // An upper-case copy lets the test match .dds in any case, while path itself keeps its spelling
  // for loading and for the pool key.
  qstring upper(path);
  upper.ToUpper();
  DTexture* t = nullptr;
  if (upper.Contains(".DDS")) {
    DDDS dds;
    if (dds.Load(path.cstr())) {
      t = dds.CreateTexture();
      t->Select();
      t->SetMinFilter(layer.minFilter);
      t->SetMagFilter(layer.magFilter);
    } else {
      qwarn("Image '%s' loading failed (not found?) for shader %s", mapName, shader->GetName());
      // A missing file still yields a usable texture, so the layer does not end up without one.
      QBitMap* stub = DMakeStubImage(0);
      t = new DBitMapTexture(stub);
      delete stub;
    }
  } else {
    bool found = false;
    QBitMap* bm = marlLoadTextureMap(path.cstr(), &found);
    if (!found) qwarn("Image '%s' not found for shader %s", mapName, shader->GetName());
    bool transparent = false;
    if (std::strstr(mapName, ".bmp") || std::strstr(mapName, ".BMP"))
      transparent = bm->MagentaToTransparent() > 0;
    DBitMapTexture* bt = new DBitMapTexture;
    qstring texName(shader->GetName());
    texName += ":";
    texName += path;
    bt->SetName(texName.cstr());
    // These settings go in before FromBitMap hands over the pixels, so that the texture is built
    // with them.
    bt->EnableMipmap((layer.flags & DShaderLayer::MIPMAP) != 0);
    bt->SetMinFilter(layer.minFilter);
    bt->SetMagFilter(layer.magFilter);
    if (layer.flags & DShaderLayer::COMPRESS)
      bt->EnableCompression();
    else
      bt->DisableCompression();
    bt->FromBitMap(bm);
    delete bm;
    if (transparent) DTextureMark::SetTransparent(bt, true);
    t = bt;
  }
  t->SetName(QFileNamePart(mapName));
  t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
  // Filed under the resolved path, the same key Find was given above.
  if (pool) pool->Add(path.cstr(), t);
  return t;
}

// Expects a freshly reset shader: many flags are only added, and layer textures are assigned
// without giving back earlier ones. Returns false for a null info or shader, or a block without
// the "shader_" prefix. Bad values inside a block only warn and fall back, so the result is still
// true.
bool DShaderLoader::Parse(QInfo* info, const char* block, DShader* shader, const char* folder) {
  if (!info || !shader) return false;
  if (!block) block = "";
  if (!folder) folder = "";
  DGlobal* g = marlGetDGlobal();
  shader->flags |= DShader::FROM_FILE;
  shader->SetSortOffset(300);
  if (std::strncmp(block, "shader_", 7) != 0) {
    qwarn("DShaderLoader:Parse(); shader path doesn't start with 'shader_'");
    qwarn("  shader %s%s ignored", folder, block);
    return false;
  }
  qstring name = MakeShaderName(folder, block);
  name.ToLower();
  shader->SetName(name.cstr());
  const char* sn = shader->GetName();

  // Shader-wide keys.
  // The offset is added to the sort base and the renderer's bias: kept far
  // from where that sum overflows.
  constexpr int kSortOffsetLimit = 1000000;
  int sortOffset = Int(info, Key("%s.sort_offset", block), 0);
  if (sortOffset < -kSortOffsetLimit || sortOffset > kSortOffsetLimit) {
    qwarn("Shader %s: sort_offset=%d is out of range (%d to %d); using 0", sn, sortOffset, -kSortOffsetLimit,
          kSortOffsetLimit);
    sortOffset = 0;
  }
  bool compression = Int(info, Key("%s.compression", block), 1) != 0;
  shader->materialNumber = 0;
  // The resolver is optional; without it, or without a material key, the number stays 0.
  if (resolver) {
    if (const char* m = Value(info, Key("%s.material", block))) shader->materialNumber = resolver(m);
  }
  shader->fresnelBias = Float(info, Key("%s.fresnel.bias", block), 0.15f);
  shader->fresnelScale = Float(info, Key("%s.fresnel.scale", block), 0.85f);
  shader->fresnelPower = Float(info, Key("%s.fresnel.power", block), 2.0f);
  shader->bounceAmount = Float(info, Key("%s.bounce_amount", block), 1.0f);
  shader->bounceAlpha = Float(info, Key("%s.bounce_alpha", block), 1.0f);
  // Both bits are cleared first because CullFromText only supplies bits to add; "none" adds
  // nothing and so switches culling off.
  shader->flags &= ~(DShader::CULL_BACK | DShader::CULL_FRONT);
  shader->flags |= CullFromText(Text(info, Key("%s.cull", block), "back").c_str());
  SetFlag(shader->flags, DShader::FOG, Int(info, Key("%s.fog", block), 1) != 0);
  SetFlag(shader->flags, DShader::TANGENTS, Int(info, Key("%s.tangents", block), 0) != 0);
  // This key can only switch the flag off, while sky and cast_shadow below can only switch theirs
  // on. Otherwise the value from before stands.
  if (Int(info, Key("%s.motion_blur", block), 1) == 0) shader->flags &= ~DShader::MOTION_BLUR;
  if (Int(info, Key("%s.sky", block), 0) != 0) shader->flags |= DShader::SKY;
  if (Int(info, Key("%s.cast_shadow", block), 1) != 0) shader->flags |= DShader::CAST_SHADOW;
  shader->scale = Float(info, Key("%s.scale", block), 1.0f);
  if (g->options & DGlobal::OPT_GPU_SHADERS) {
    DGPUShaderManager* m = marlGetGPUShaderManager();
    // Vertex and fragment programs fall back to the standard files when the block names none. A
    // geometry program is loaded only on request.
    shader->vertexShader =
        m->LoadVertexShader(Text(info, Key("%s.vertex_shader.file", block), "dyn_standard_v.cg").c_str());
    shader->fragmentShader =
        m->LoadFragmentShader(Text(info, Key("%s.fragment_shader.file", block), "standard_f.cg").c_str());
    if (const char* gs = Value(info, Key("%s.geometry_shader.file", block)))
      shader->geometryShader = m->LoadGeometryShader(gs);
  }

  // Layer count: consecutive layer subtrees from layer0.
  int count = 0;
  while (count < DShader::MAX_LAYERS && info->IsTree(Key("%s.layer%d", block, count))) count++;
  // Counting stops at the first gap: with layer0, layer1 and layer3 present the count is 2 and
  // layer3 is ignored.
  shader->layers = count;

  // Shader-wide colours into every counted layer.
  for (int n = 0; n < count; n++) {
    // These values serve as defaults; the per-layer keys read further down override them.
    DShaderLayer& l = shader->layer[n];
    if (Value(info, Key("%s.shininess", block))) l.shininess = Int(info, Key("%s.shininess", block), 0);
    if (Value(info, Key("%s.reflect", block))) l.reflect = Float(info, Key("%s.reflect", block), 1.0f);
    float c[4];
    if (Color(info, Key("%s.diffuse", block), l.diffuse, c)) {
      std::memcpy(l.diffuse, c, sizeof c);
      // A diffuse colour sets ambient as well. The ambient key is read afterwards so that it can
      // win, and components it leaves out come from diffuse.
      std::memcpy(l.ambient, c, sizeof c);
    }
    if (Color(info, Key("%s.ambient", block), l.diffuse, c)) std::memcpy(l.ambient, c, sizeof c);
    if (Color(info, Key("%s.specular", block), l.specular, c)) std::memcpy(l.specular, c, sizeof c);
    if (Color(info, Key("%s.emission", block), l.emission, c)) std::memcpy(l.emission, c, sizeof c);
  }

  for (int n = 0; n < count; n++) {
    DShaderLayer& l = shader->layer[n];
    // A layer may inherit blending, depth and alpha settings from the one before, so layers have
    // to be read in ascending order.
    const DShaderLayer* prev = n > 0 ? &shader->layer[n - 1] : nullptr;
    auto K = [&](const char* rest) { return Key("%s.layer%d.%s", block, n, rest); };

    // Mipmap, filter and compression settings are read ahead of the map because LoadLayerImage
    // uses them.
    bool mip = Int(info, K("mipmap"), 1) != 0;
    SetFlag(l.flags, DShaderLayer::MIPMAP, mip);
    if (mip) {
      l.minLOD = Float(info, K("mipmap_minlod"), 0.0f);
      l.maxLOD = Float(info, K("mipmap_maxlod"), 1000.0f);
      l.lodBias = Float(info, K("mipmap_lod_bias"), 0.0f);
    }
    l.magFilter = FilterFromText(Text(info, K("mag_filter"), "linear").c_str());
    // The default depends on mipmapping: trilinear with it, nearest without.
    l.minFilter =
        FilterFromText(Text(info, K("min_filter"), mip ? "linear_mipmap_linear" : "nearest").c_str());
    if (compression) SetFlag(l.flags, DShaderLayer::COMPRESS, Int(info, K("compression"), 1) != 0);

    // The map; without one the reading of layers ends here.
    const char* mapValue = Value(info, K("map"));
    if (!mapValue) {
      if (n == 0) qwarn("Shader %s: no layers defined (need layer0.map)", sn);
      break;
    }
    // Copied at once, since mapValue points into the buffer that the next key read overwrites.
    std::string map = mapValue;
    bool special = false;
    DTexture* t = SpecialMap(map, &special);
    if (special) {
      if (t) {
        // SpecialMap lends its texture, while the layer will detach it on release, so a reference
        // is added here.
        t->Attach();
        l.texture = t;
      } else {
        qwarn("DShaderLoader: could not resolve %s (for %s)", map.c_str(), sn);
        if (map == "$mirror") {
          qinfo("No $mirror texture was created (shader '%s')", sn);
          l.texture = MakeGreyTexture();
        }
      }
    } else {
      qstring modeKey = K("mode");
      // The mode holds only while this image loads: linearColors is 0 for srgb and 1 for linear,
      // and goes to 1 after the load whatever it was before.
      std::string mode = Text(info, modeKey, "srgb");
      if (mode == "srgb") {
        g->linearColors = 0;
      } else if (mode == "linear") {
        g->linearColors = 1;
      } else {
        qwarn("%s: %s unrecognized ('%s'; use srgb or linear)", sn, modeKey.cstr(), mode.c_str());
        g->linearColors = 0;
      }
      l.texture = LoadLayerImage(shader, n, map.c_str(), folder);
      g->linearColors = 1;
    }

    static const char* const wrapKeys[4] = {"wrap_s", "wrap_t", "wrap_r", "wrap_q"};
    for (int w = 0; w < 4; w++) l.wrap[w] = WrapFromText(Text(info, K(wrapKeys[w]), "repeat").c_str());

    // Blending.
    qstring blendKey = K("blendfunc");
    // Tests for the key, not its value: an empty blendfunc still turns blending on, then draws the
    // warning about missing parameters.
    if (info->PathExists(blendKey)) {
      l.flags |= DShaderLayer::BLEND;
      std::string v = Text(info, blendKey, "");
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
      // Three shorthands. "filter" multiplies the picture by the layer, so 0.5 over 0.8 gives 0.4;
      // "add" sums the two; "blend" mixes by the layer's alpha.
      if (v == "filter") {
        l.blendSrc = GL_ZERO;
        l.blendDst = GL_SRC_COLOR;
      } else if (v == "add") {
        l.blendSrc = GL_ONE;
        l.blendDst = GL_ONE;
      } else if (v == "blend") {
        l.blendSrc = GL_SRC_ALPHA;
        l.blendDst = GL_ONE_MINUS_SRC_ALPHA;
      } else {
        const char* p = v.c_str();
        // Anything else is read as a source and a destination factor, such as "dst_color zero".
        // With only one word the source is still taken and the destination keeps its value.
        std::string src = NextWord(&p);
        std::string dst = NextWord(&p);
        if (!src.empty()) l.blendSrc = BlendFactorFromText(src.c_str());
        if (dst.empty())
          qwarn("Bad blendfunc; need source & dest parameter (%s=%s)", blendKey.cstr(), v.c_str());
        else
          l.blendDst = BlendFactorFromText(dst.c_str());
      }
    } else if (prev) {
      // With GPU programs a layer silently follows the blending of the layer before it. Without
      // them it would cover that layer completely, so alpha blending is put in with a warning.
      if (shader->vertexShader || shader->fragmentShader) {
        SetFlag(l.flags, DShaderLayer::BLEND, (prev->flags & DShaderLayer::BLEND) != 0);
        l.blendSrc = prev->blendSrc;
        l.blendDst = prev->blendDst;
      } else {
        qwarn("DShaderLoader: %s has no blendfunc for layer %d; implicitly added", sn, n);
        l.flags |= DShaderLayer::BLEND;
        l.blendSrc = GL_SRC_ALPHA;
        l.blendDst = GL_ONE_MINUS_SRC_ALPHA;
      }
    } else {
      // A first layer without blendfunc simply replaces what is on screen.
      l.blendSrc = GL_ONE;
      l.blendDst = GL_ZERO;
    }

    // Depth.
    const char* depth = Value(info, K("depthfunc"));
    // An absent or empty key takes the previous layer's function, or lequal on the first layer.
    l.depthFunc = depth ? DepthFuncFromText(depth) : (prev ? prev->depthFunc : GLenum(GL_LEQUAL));
    // A test that always passes is no test; "none" ends up here too, as it maps to GL_ALWAYS.
    if (l.depthFunc == GL_ALWAYS) l.flags |= DShaderLayer::NO_DEPTH_TEST;
    SetFlag(l.flags, DShaderLayer::DEPTH_WRITE, Int(info, K("depthwrite"), 1) != 0);
    SetFlag(l.flags, DShaderLayer::ALPHA_TO_COVERAGE, Int(info, K("alpha_to_coverage"), 0) != 0);

    // Alpha test.
    qstring alphaKey = K("alphafunc");
    // Expects a function and a reference, as in "gequal 128". The ALPHA_TEST flag is set only once
    // the reference has proved valid.
    if (info->PathExists(alphaKey)) {
      std::string v = Text(info, alphaKey, "");
      const char* p = v.c_str();
      std::string fn = NextWord(&p);
      std::string ref = NextWord(&p);
      if (fn.empty()) {
        qwarn("Alpha func syntax error (%s)", v.c_str());
      } else {
        l.alphaFunc = DepthFuncFromText(fn.c_str());
        if (l.alphaFunc == GL_ALWAYS || l.alphaFunc == GL_NEVER) {
          l.alphaRef = 0;
        } else if (ref.empty()) {
          qwarn("Alpha func syntax error (%s)", v.c_str());
        } else {
          long r = std::strtol(ref.c_str(), nullptr, 10);
          if (r < 0 || r > 255) {
            qwarn("Alpha reference value (%s) out of range 0..255", ref.c_str());
          } else {
            // File values run 0..255 and GL wants 0..1, so 128 becomes about 0.502.
            l.alphaRef = float(r) / 255.0f;
            l.flags |= DShaderLayer::ALPHA_TEST;
          }
        }
      }
    } else if (prev) {
      l.alphaFunc = prev->alphaFunc;
      l.alphaRef = prev->alphaRef;
    }

    l.texEnv = TexEnvFromText(Text(info, K("texenv"), "modulate").c_str());
    static const char* const scaleKeys[4] = {"texscale_s", "texscale_t", "texscale_r", "texscale_q"};
    for (int s = 0; s < 4; s++) l.texScale[s] = Float(info, K(scaleKeys[s]), 1.0f);
    // Read after the single scales, so a uniform texscale overrides s, t and r. The q scale keeps
    // its own value.
    if (Value(info, K("texscale"))) {
      float s = Float(info, K("texscale"), 1.0f);
      l.texScale[0] = l.texScale[1] = l.texScale[2] = s;
    }
    static const char* const genKeys[4] = {"texgen_s", "texgen_t", "texgen_r", "texgen_q"};
    for (int c = 0; c < 4; c++) {
      uint32_t gen = TexGenFromText(Text(info, K(genKeys[c]), "").c_str());
      // In OpenGL sphere mapping yields only s and t, so on r and q it is dropped with a warning.
      if (gen == GL_SPHERE_MAP && c >= 2) {
        qwarn("Shader %s: sphere_map only allowed for texgen_s and _t", sn);
        gen = 0;
      }
      l.texGen[c] = gen;
    }

    // The layer's present value is the default, which keeps the shader-wide setting where the
    // layer says nothing.
    l.shininess = Int(info, K("shininess"), l.shininess);
    l.reflect = Float(info, K("reflect"), l.reflect);
    float c[4];
    if (Color(info, K("diffuse"), l.diffuse, c)) std::memcpy(l.diffuse, c, sizeof c);
    // Ambient components missing here are filled from the layer's diffuse colour.
    if (Color(info, K("ambient"), l.diffuse, c)) std::memcpy(l.ambient, c, sizeof c);
    if (Color(info, K("specular"), l.specular, c)) std::memcpy(l.specular, c, sizeof c);
    if (Color(info, K("emission"), l.emission, c)) std::memcpy(l.emission, c, sizeof c);
    for (int i = 0; i < 4; i++) l.emission[i] += g->globalColor[i];
  }

  // Sort base.
  int base;
  const DShaderLayer& l0 = shader->layer[0];
  // The first match wins: sky at 200, opaque at 300, alpha-tested at 500 and other blended
  // surfaces at 600. The choice needs the first layer's finished blend and alpha settings, so it
  // comes after the layer loop.
  if (shader->flags & DShader::SKY)
    base = 200;
  else if (l0.blendSrc == GL_ONE)
    base = 300;
  else if (l0.flags & DShaderLayer::ALPHA_TEST)
    base = 500;
  else
    base = 600;
  // The field keeps the file's own offset, while the sort key gets the sum: sort_offset=5 on a
  // plain blended surface gives 605 plus the global bias.
  shader->sortOffset = sortOffset;
  shader->SetSortOffset(sortOffset + base);

  // Any program asking for triangle adjacency makes the shader draw with it.
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) {
    const int refs[3] = {shader->vertexShader, shader->fragmentShader, shader->geometryShader};
    for (int r : refs) {
      // A reference of 0 means no program, so it is not looked up.
      DGPUShader* p = r ? static_cast<DGPUShader*>(m->GetObject(r)) : nullptr;
      if (p && p->NeedsAdjacency()) shader->flags |= DShader::NEEDS_ADJACENCY;
    }
  }

  // Strict mode only warns about a lacking vertex or fragment program; the shader is still
  // accepted.
  if ((g->options & DGlobal::OPT_STRICT) && !(shader->vertexShader && shader->fragmentShader)) {
    const char* missing =
        shader->vertexShader ? "fragment" : (shader->fragmentShader ? "vertex" : "vertex and fragment");
    qwarn("Shader '%s' doesn't have a %s shader", sn, missing);
  }
  return true;
}
