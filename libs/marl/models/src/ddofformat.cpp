/*
 * Reads and writes binary DOF models, which are nested chunks of a four-byte id, a length and
 * data; the end tags have no length. ReadGeode drives ReadMaterial and ReadGeob, and materials
 * pass through a plain DDofMaterial record that MakeMaterial turns into a DMaterial and
 * StoreMaterial fills from one. Because a later chunk can change the vertex count, ReadGeob
 * settles array sizes, indices and bursts only after its last chunk. The writers append to a byte
 * vector and fill in the lengths afterwards.
 */
#include "ddofformat.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dtexture.h>
#include <marl/dworld.h>
#include <tessel/qalloc.h>
#include <tessel/qbytereader.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qpath.h>

#include <bit>
#include <cstring>

namespace {

// The file is little-endian: on a matching host arrays are copied as whole blocks, elsewhere value
// by value.
constexpr bool kLittleHost = std::endian::native == std::endian::little;

// Shared by all files read, so the alpha warning appears once until ResetAlphaReport clears it.
bool g_alphaReported = false;

uint32_t Id(const char* s) {
  // The first character goes into the low byte, so the result equals the four file bytes read with
  // U32LE: "MAT0" is 0x3054414D.
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

const uint32_t ID_DOF1 = Id("DOF1"), ID_EDOF = Id("EDOF"), ID_MATS = Id("MATS"), ID_GEOB = Id("GEOB");
const uint32_t ID_MAT0 = Id("MAT0"), ID_MHDR = Id("MHDR"), ID_MCOL = Id("MCOL"), ID_MUVW = Id("MUVW");
const uint32_t ID_MTRA = Id("MTRA"), ID_MCFL = Id("MCFL"), ID_MTEX = Id("MTEX"), ID_MSUB = Id("MSUB");
const uint32_t ID_MEND = Id("MEND");
const uint32_t ID_GOB0 = Id("GOB0"), ID_GOB1 = Id("GOB1"), ID_GHDR = Id("GHDR"), ID_INDI = Id("INDI");
const uint32_t ID_VERT = Id("VERT"), ID_TVER = Id("TVER"), ID_NORM = Id("NORM"), ID_VCOL = Id("VCOL");
const uint32_t ID_BRST = Id("BRST"), ID_OVRT = Id("OVRT"), ID_GEND = Id("GEND");

// The id as text for reports; bytes that are not printable show as '?'.
struct IdText {
  char s[5];
  explicit IdText(uint32_t id) {
    for (int i = 0; i < 4; i++) {
      char c = char((id >> (8 * i)) & 0xFF);
      s[i] = (c >= 32 && c < 127) ? c : '?';
    }
    s[4] = 0;
  }
};

float F32(QByteReader& r) {
  uint32_t u = r.U32LE();
  float f;
  // Copies the bits; reading the integer through a float pointer would break the aliasing rules.
  std::memcpy(&f, &u, 4);
  return f;
}

// n floats into dst (room for n); false when the bytes ran out (the rest
// is then 0).
bool ReadFloats(QByteReader& r, float* dst, long n) {
  if (n <= 0) return true;
  if (kLittleHost) return r.Read(dst, size_t(n) * 4);
  for (long i = 0; i < n; i++) dst[i] = F32(r);
  return r.Ok();
}

bool ReadU16s(QByteReader& r, uint16_t* dst, long n) {
  if (n <= 0) return true;
  if (kLittleHost) return r.Read(dst, size_t(n) * 2);
  for (long i = 0; i < n; i++) dst[i] = r.U16LE();
  return r.Ok();
}

// Skips `bytes`; past the end it stops at the end.
void SkipBytes(QByteReader& r, uint32_t bytes) {
  if (bytes > r.Left())
    r.Skip(r.Left());
  else
    r.Skip(bytes);
}

void ReadString(QByteReader& r, qstring& s) {
  uint16_t n = r.U16LE();
  if (!r.Ok() || n == 0) {
    s = "";
    return;
  }
  // A string cut off by the end of the data keeps what is there: length 10 with 4 bytes left takes
  // 4. A zero byte inside ends the text early, since s is set from c_str().
  size_t take = n <= r.Left() ? n : r.Left();
  std::string t(reinterpret_cast<const char*>(r.Here()), take);
  r.Skip(take);
  s = t.c_str();
}

// A count read from a file, kept within what the remaining bytes can hold
// at `per` bytes each (a larger count means a truncated file).
int32_t FitCount(QByteReader& r, int32_t n, size_t per) {
  if (n <= 0) return 0;
  // With 120 bytes left at 12 per entry, a count of 1000 becomes 10. Negative counts have already
  // become 0.
  size_t most = r.Left() / per;
  return size_t(n) > most ? int32_t(most) : n;
}

float* NewFloats(long n) {
  // Null also stands for an empty request, so callers must check n > 0 before taking null for lack
  // of memory.
  return n > 0 ? static_cast<float*>(qcalloc(n * 4)) : nullptr;
}
// For arrays that are filled whole right away.
float* NewFloatsRaw(long n) {
  return n > 0 ? static_cast<float*>(qmalloc(n * 4)) : nullptr;
}

// --- Little-endian output ---

class Out {
 public:
  // The vector is borrowed. Every write goes to its end, so nested writers can each make an Out of
  // their own over the same one.
  explicit Out(std::vector<uint8_t>* b) : buf(b) {}
  void U32(uint32_t v) {
    buf->push_back(uint8_t(v));
    buf->push_back(uint8_t(v >> 8));
    buf->push_back(uint8_t(v >> 16));
    buf->push_back(uint8_t(v >> 24));
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void U16(uint16_t v) {
    buf->push_back(uint8_t(v));
    buf->push_back(uint8_t(v >> 8));
  }
  void F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    U32(u);
  }
  void Floats(const float* p, long n) {
    if (kLittleHost) {
      const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
      buf->insert(buf->end(), b, b + n * 4);
    } else {
      for (long i = 0; i < n; i++) F32(p[i]);
    }
  }
  void U16s(const uint16_t* p, long n) {
    if (kLittleHost) {
      const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
      buf->insert(buf->end(), b, b + n * 2);
    } else {
      for (long i = 0; i < n; i++) U16(p[i]);
    }
  }
  void Tag(uint32_t id) { U32(id); }
  bool String(const char* s) {
    size_t n = std::strlen(s);
    // The length is stored in 16 bits; a longer string is refused before anything is written.
    if (n > 0xFFFF) return false;
    U16(uint16_t(n));
    buf->insert(buf->end(), s, s + n);
    return true;
  }
  // A chunk id and a placeholder for its length; Close fills it with the
  // bytes written after the length field.
  size_t Open(uint32_t id) {
    Tag(id);
    // An offset rather than a pointer, because the vector may move its storage while the chunk
    // grows.
    size_t at = buf->size();
    U32(0);
    return at;
  }
  bool Close(size_t at) {
    // The id and the length field itself don't count: opened at offset 4 and closed at size 20,
    // the length is 20 - 4 - 4 = 12.
    size_t len = buf->size() - at - 4;
    if (len > 0x7FFFFFFF) return false;
    uint32_t v = uint32_t(len);
    for (int i = 0; i < 4; i++) (*buf)[at + i] = uint8_t(v >> (8 * i));
    return true;
  }

 private:
  std::vector<uint8_t>* buf;
};

}  // namespace

namespace ddof {

void ResetAlphaReport() {
  g_alphaReported = false;
}

bool ReadRest(QFile* file, std::unique_ptr<uint8_t[]>* out, size_t* size) {
  // At or past the end, the result is true with size 0 and *out untouched. A short read is no
  // failure either: *size tells how many bytes really arrived.
  int pos = file->Tell(), end = file->Size();
  *size = 0;
  if (end <= pos) return true;
  // Not zeroed: every byte is read over right away.
  out->reset(new uint8_t[size_t(end - pos)]);
  int got = file->Read(out->get(), end - pos);
  *size = got > 0 ? size_t(got) : 0;
  return true;
}

// --- Materials ---

void ReadMaterial(QByteReader& r, DDofMaterial* m, const char* fileName, int depth) {
  r.U32LE();  // "MAT0", not checked
  r.U32LE();  // length, not used
  m->creationFlags = 0;
  while (r.Has(4)) {
    uint32_t id = r.U32LE();
    // The end tag has no length field, so it must be recognised before the length is read.
    if (id == ID_MEND) break;
    // Known chunks are read by their own layout and counts; len serves only to get past unknown
    // chunks and sub-materials nested too deep.
    uint32_t len = r.U32LE();
    if (!r.Ok()) break;
    if (id == ID_MCOL) {
      // Four colours of four floats (ambient, diffuse, specular, emission), then the shininess as
      // the 17th.
      ReadFloats(r, m->color, 17);
      float* c = m->color;
      // A single zero alpha resets all four: 1, 1, 0, 1 becomes 1, 1, 1, 1, while the red, green
      // and blue values stay.
      if (c[3] == 0 || c[7] == 0 || c[11] == 0 || c[15] == 0) {
        c[3] = c[7] = c[11] = c[15] = 1.0f;
        if (!g_alphaReported) {
          qwarn("DOF '%s' contains alpha=0 for certain colors, which may make objects transparent!",
                fileName);
          qwarn("This warning will only be issued once.");
          g_alphaReported = true;
        }
      }
    } else if (id == ID_MHDR) {
      ReadString(r, m->name);
      ReadString(r, m->className);
    } else if (id == ID_MTRA) {
      m->transparency = F32(r);
      m->transparencyType = r.S32LE();
    } else if (id == ID_MCFL) {
      m->creationFlags = r.S32LE();
    } else if (id == ID_MUVW) {
      ReadFloats(r, m->uvw, 7);
    } else if (id == ID_MTEX) {
      // Each name takes at least the two bytes of its length.
      int32_t n = FitCount(r, r.S32LE(), 2);
      m->textures.clear();
      for (int32_t i = 0; i < n && r.Ok(); i++) {
        qstring s;
        ReadString(r, s);
        std::string t = s.cstr();
        for (char& c : t)
          if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        m->textures.push_back(t);
      }
    } else if (id == ID_MSUB) {
      // Each level is one more recursive call, so the limit keeps a damaged file from exhausting
      // the stack.
      if (depth >= MAX_NESTING) {
        qwarn("DOF '%s' nests sub-materials deeper than %d; skipping them", fileName, int(MAX_NESTING));
        SkipBytes(r, len);
        continue;
      }
      int32_t n = r.S32LE();
      if (n > MAX_SUB_MATERIALS) {
        qwarn("DOF '%s' material has %d sub-materials but max=%d", fileName, n, int(MAX_SUB_MATERIALS));
      }
      // Every sub-material takes at least its id, length and end tag.
      n = FitCount(r, n, 12);
      m->subs.clear();
      for (int32_t i = 0; i < n && r.Ok(); i++) {
        DDofMaterial sub;
        ReadMaterial(r, &sub, fileName, depth + 1);
        // Sub-materials past the limit are still read, because the reader has to end up behind
        // them; they are just not kept.
        if (i < MAX_SUB_MATERIALS) m->subs.push_back(std::move(sub));
      }
    } else {
      qdbg("Unknown chunk '%s'\n", IdText(id).s);
      SkipBytes(r, len);
    }
  }
}

// The mirror of ReadMaterial, appending to buf. On false, buf is left with a partly written
// material.
bool WriteMaterial(std::vector<uint8_t>* buf, const DDofMaterial& m) {
  Out o(buf);
  size_t mat = o.Open(ID_MAT0);
  size_t h = o.Open(ID_MHDR);
  if (!o.String(m.name.cstr()) || !o.String(m.className.cstr())) return false;
  o.Close(h);
  o.Tag(ID_MCOL);
  // 17 floats of 4 bytes; the 28 for the 7 uvw values comes about in the same way.
  o.U32(68);
  o.Floats(m.color, 17);
  o.Tag(ID_MUVW);
  o.U32(28);
  o.Floats(m.uvw, 7);
  o.Tag(ID_MTRA);
  o.U32(8);
  o.F32(m.transparency);
  o.I32(m.transparencyType);
  o.Tag(ID_MCFL);
  o.U32(4);
  o.I32(m.creationFlags);
  size_t t = o.Open(ID_MTEX);
  o.I32(int32_t(m.textures.size()));
  for (const std::string& s : m.textures)
    if (!o.String(s.c_str())) return false;
  o.Close(t);
  size_t s = o.Open(ID_MSUB);
  o.I32(int32_t(m.subs.size()));
  // The nested call appends to the same buffer while this chunk is open, so the length filled in
  // by Close(s) covers the sub-materials too.
  for (const DDofMaterial& sub : m.subs)
    if (!WriteMaterial(buf, sub)) return false;
  o.Close(s);
  o.Tag(ID_MEND);
  // The chunks inside are shorter than the one around them, so this length check covers theirs,
  // whose results are not looked at.
  return o.Close(mat);
}

// Keeps the folder of the model file and drops its name: with skin number 2, "Tracks/car.dof" and
// "Body" give "skin2/tracks/body". Only A to Z are lowered.
qstring ShaderName(const char* fileName, const char* cleaned) {
  std::string f = fileName ? fileName : "";
  size_t cut = f.find_last_of("/\\");
  std::string folder = cut == std::string::npos ? "" : f.substr(0, cut + 1);
  std::string n = std::string("skin") + std::to_string(marlGetDGlobal()->skinNumber) + "/" + folder + cleaned;
  for (char& c : n)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return qstring(n.c_str());
}

// Builds a DMaterial, with its sub-materials, from a record read from file; the caller owns the
// result. model may be null, which changes only how textures are found.
DMaterial* MakeMaterial(const DDofMaterial& rec, DGeode* model, const char* fileName) {
  DGlobal* global = marlGetDGlobal();
  DMaterial* m = new DMaterial();
  m->name = DMaterialCleanName(rec.name.cstr());
  m->className = rec.className;
  m->createFlags = uint32_t(rec.creationFlags);
  std::memcpy(m->ambient, &rec.color[0], 16);
  std::memcpy(m->diffuse, &rec.color[4], 16);
  std::memcpy(m->specular, &rec.color[8], 16);
  std::memcpy(m->emission, &rec.color[12], 16);
  m->shininess = rec.color[16];
  std::memcpy(m->uv, rec.uvw, sizeof rec.uvw);
  m->transparency = rec.transparency;
  m->transparencyType = rec.transparencyType;
  if (rec.transparencyType != 0) m->SetTransparent();
  // Looked up before the textures, because a material with a shader loads none of those named in
  // the record.
  if (global->shaderWorld)
    m->shader = global->shaderWorld->FindShader(ShaderName(fileName, m->GetName()).cstr());
  m->SetTextureCount(0);
  if (!m->shader) {
    const char* modelName = model ? model->GetName() : nullptr;
    for (const std::string& t : rec.textures) {
      qstring path;
      if (model) {
        // The global texture path is tried first, then the model's own search. Without a model the
        // name is simply taken to lie under "images/".
        if (!global->GetTexturePath() || !global->GetTexturePath()->FindFile(t.c_str(), path))
          model->FindImage(t.c_str(), path);
      } else {
        path = "images/";
        path += t.c_str();
      }
      m->AddTexture(path.cstr(), modelName);
    }
  }
  for (const DDofMaterial& sub : rec.subs) {
    DMaterial* s = MakeMaterial(sub, model, fileName);
    // A refused sub-material still belongs to this function and would leak if not deleted.
    if (!m->AddSubMaterial(s)) delete s;
  }
  if (!m->shader) {
    qdbg("No shader found for material '%s' in '%s' (default '%s')\n", m->GetName(), fileName ? fileName : "",
         rec.textures.empty() ? "<no texture>" : rec.textures[0].c_str());
    // Done last, since the shader lookup and the report above need the name from the file.
    if (m->GetTextureCount() == 0 && m->GetSubMaterialCount() > 0) m->name = "multisub";
  }
  return m;
}

// The way back from MakeMaterial, used for writing. Names, lists and values already in rec are
// replaced.
void StoreMaterial(const DMaterial* m, DDofMaterial* rec) {
  rec->name = m->name;
  rec->className = m->className;
  std::memcpy(&rec->color[0], m->ambient, 16);
  std::memcpy(&rec->color[4], m->diffuse, 16);
  std::memcpy(&rec->color[8], m->specular, 16);
  std::memcpy(&rec->color[12], m->emission, 16);
  rec->color[16] = m->shininess;
  std::memcpy(rec->uvw, m->uv, sizeof rec->uvw);
  rec->transparency = m->transparency;
  rec->transparencyType = m->transparencyType;
  rec->creationFlags = int32_t(m->createFlags);
  rec->textures.clear();
  // A material bound to a shader holds no textures of its own.
  if (!m->shader)
    for (int i = 0; i < m->GetTextureCount(); i++)
      if (DTexture* t = m->GetTexture(i)) rec->textures.push_back(t->GetName());
  rec->subs.clear();
  for (int i = 0; i < m->GetSubMaterialCount(); i++) {
    // The entry is added first and filled in place, so a finished tree of records need not be
    // copied.
    rec->subs.emplace_back();
    StoreMaterial(m->GetSubMaterial(i), &rec->subs.back());
  }
}

// --- Geobs ---

namespace {

// Grows or cuts a per-vertex array to `want` entries of `per` floats; new
// entries are 0. False when memory runs out.
bool Fit(float*& a, int have, int want, int per) {
  // A missing array stays missing; only one that exists is brought to the new length.
  if (!a || have == want) return true;
  if (want <= 0) {
    qfree(a);
    a = nullptr;
    return true;
  }
  float* n = NewFloats(long(want) * per);
  // On failure the old array is left in place, still owned by the geob.
  if (!n) return false;
  // From 4 to 6 entries of 3 floats, 48 bytes are copied and the last 6 floats stay 0.
  std::memcpy(n, a, size_t(have < want ? have : want) * per * 4);
  qfree(a);
  a = n;
  return true;
}

// Reads a per-vertex chunk of `count` entries of `per` floats into an array
// of `want` entries (extra entries are read and dropped).
bool ReadPerVertex(QByteReader& r, float*& a, int32_t count, int want, int per) {
  // A repeated chunk replaces the array of the earlier one.
  if (a) qfree(a);
  // Cleared memory is needed only when the file has fewer entries than wanted, as the tail is then
  // never written.
  a = count >= want ? NewFloatsRaw(long(want) * per) : NewFloats(long(want) * per);
  if (!a && want > 0) return false;
  int keep = count < want ? count : want;
  ReadFloats(r, a, long(keep) * per);
  // Moves past the surplus so that the next chunk id is read from the right place: 10 entries for
  // 8 vertices at 3 floats skip 24 bytes.
  if (count > keep) SkipBytes(r, uint32_t(count - keep) * per * 4);
  return true;
}

}  // namespace

// Fills g from one geob chunk, discarding the arrays it had. False means a GOB0 chunk, which is
// skipped, or lack of memory; ReadGeode then removes the geob and stops. Data that merely ends
// early still gives true.
bool ReadGeob(QByteReader& r, DGeob* g) {
  const char* model = g->GetModelName();
  g->FreeArrays();
  g->flags = 0;
  uint32_t id = r.U32LE();
  uint32_t len = r.U32LE();
  if (id == ID_GOB0) {
    SkipBytes(r, len);
    return false;
  }
  // Entries held by each per-vertex array, to fit them to the final count.
  int haveNorm = 0, haveCol = 0, haveTex = 0, haveOrig = 0;
  auto oom = [&]() {
    qwarn("DGeob:ImportDOF(%s); out of memory", model);
    return false;
  };
  while (r.Has(4)) {
    id = r.U32LE();
    if (id == ID_GEND) break;
    len = r.U32LE();
    if (!r.Ok()) break;
    if (id == ID_GHDR) {
      r.U32LE();  // stored flags: a read geob starts with none
      g->paintFlags = r.S32LE();
      g->materialRef = r.S32LE();
    } else if (id == ID_INDI) {
      int32_t n = FitCount(r, r.S32LE(), 2);
      if (g->index) qfree(g->index);
      g->index = n > 0 ? static_cast<uint16_t*>(qmalloc(long(n) * 2)) : nullptr;
      if (n > 0 && !g->index) return oom();
      g->indices = n;
      ReadU16s(r, g->index, n);
      if (n == 0) qwarn("Geode %s has empty index geob; better to remove it.", model);
    } else if (id == ID_VERT) {
      int32_t n = FitCount(r, r.S32LE(), 12);
      if (g->vertex) qfree(g->vertex);
      g->vertex = NewFloatsRaw(long(n) * 3);
      if (n > 0 && !g->vertex) return oom();
      // Per-vertex arrays read before this chunk may now have the wrong length; the have counts
      // remember their old size for the fitting after the loop.
      g->vertices = n;
      ReadFloats(r, g->vertex, long(n) * 3);
      if (n == 0) qwarn("Geode %s has empty vertex (VERT) chunk; better to remove it.", model);
    } else if (id == ID_OVRT) {
      int32_t n = FitCount(r, r.S32LE(), 12);
      // The positions must come first: before VERT the vertex count is still 0, and any copy with
      // entries is dropped.
      if (n != g->vertices) {
        // A copy of another length would not match the positions it
        // stands for.
        qwarn("Geode %s has %d untransformed vertices for %d vertices; dropping them", model, n, g->vertices);
        SkipBytes(r, uint32_t(n) * 12);
      } else {
        if (!ReadPerVertex(r, g->vertexOriginal, n, n, 3)) return oom();
        haveOrig = n;
      }
    } else if (id == ID_NORM || id == ID_VCOL) {
      bool isNorm = id == ID_NORM;
      int32_t n = FitCount(r, r.S32LE(), 12);
      float*& a = isNorm ? g->normal : g->vcolor;
      // An empty chunk removes the array. The have count may keep an old value, which does no harm
      // since Fit ignores null arrays.
      if (n == 0) {
        if (a) qfree(a);
        a = nullptr;
        continue;
      }
      if (n < g->vertices)
        qwarn(isNorm ? "Geode %s doesn't have enough normals (%d, need %d)"
                     : "Geode %s doesn't have enough vertex colors (%d, need %d)",
              model, n, g->vertices);
      // Missing entries become 0 and surplus ones are passed over. Ahead of VERT, with 0 vertices
      // wanted, no array results at all.
      if (!ReadPerVertex(r, a, n, g->vertices, 3)) return oom();
      (isNorm ? haveNorm : haveCol) = g->vertices;
    } else if (id == ID_TVER) {
      // For 10 vertices a length of 84, 4 for this count and 80 for the pairs, outweighs whatever
      // the count says.
      int32_t stored = r.S32LE();
      if (g->vertices == 0) {
        // The count just read is part of len, hence the 4 less.
        SkipBytes(r, len >= 4 ? len - 4 : 0);
        continue;
      }
      // Normally exactly one pair per vertex. A chunk whose length says so
      // is read that way whatever its count; otherwise the stored count
      // says how many pairs follow, and they are fitted to the vertices.
      int32_t n = (len == 4 + 8u * uint32_t(g->vertices)) ? g->vertices : FitCount(r, stored, 8);
      if (n != g->vertices)
        qwarn("Geode %s has %d texture coordinates for %d vertices", model, n, g->vertices);
      if (!ReadPerVertex(r, g->tvertex, n, g->vertices, 2)) return oom();
      haveTex = g->vertices;
    } else if (id == ID_BRST) {
      // 16 bytes per burst: one 32-bit value in each of the four arrays.
      int32_t n = FitCount(r, r.S32LE(), 16);
      if (n > MAX_BURSTS) qwarn("Geode %s has a geob with %d bursts but max=%d", model, n, int(MAX_BURSTS));
      int keep = n < MAX_BURSTS ? n : MAX_BURSTS;
      // The file holds one array after the other, not burst by burst. All n values of each must be
      // read, even those past the limit, or the next array would start in the wrong place.
      int* arrays[4] = {g->burstStart, g->burstCount, g->burstMtlID, g->burstVperP};
      for (int* arr : arrays) {
        for (int i = 0; i < n; i++) {
          int32_t v = r.S32LE();
          if (i < keep) arr[i] = v;
        }
      }
      g->bursts = keep;
    } else {
      qwarn("Skipping unknown geob chunk '%s' of length 0x%x (geode %s)\n", IdText(id).s, len, model);
      SkipBytes(r, len);
    }
  }

  // Every per-vertex array holds exactly one entry per vertex.
  if (!Fit(g->normal, haveNorm, g->vertices, 3) || !Fit(g->vcolor, haveCol, g->vertices, 3) ||
      !Fit(g->tvertex, haveTex, g->vertices, 2))
    return oom();
  // A later VERT changed the vertex count, so the untransformed copy no longer matches the
  // positions. It is dropped, not padded with zeros.
  if (g->vertexOriginal && haveOrig != g->vertices) {
    qfree(g->vertexOriginal);
    g->vertexOriginal = nullptr;
  }

  // Waits until after the loop because the indices may precede the vertices. A bad index is
  // pointed at vertex 0, which keeps it inside the arrays.
  for (int i = 0; i < g->indices; i++) {
    if (g->index[i] < g->vertices) continue;
    qwarn("Geode %s has bad indices in geob (index[%d]=%d>%d vertices.", model, i, g->index[i], g->vertices);
    g->index[i] = 0;
  }
  if (g->vertices == 0 && g->indices > 0) {
    // Index 0 names nothing either: there is nothing to draw.
    qfree(g->index);
    g->index = nullptr;
    g->indices = 0;
  }
  // Bursts draw only inside the index list.
  for (int b = 0; b < g->bursts; b++) {
    // Start and count are stored multiplied by the values per vertex. With 3 per vertex, start 30
    // and count 60 mean 20 indices from index 10; if the list has only 25, 15 remain and the count
    // becomes 45.
    int vpp = g->burstVperP[b];
    if (vpp <= 0) continue;  // reported when drawn
    long first = g->burstStart[b] / vpp, count = g->burstCount[b] / vpp;
    if (first < 0 || count < 0 || first > g->indices) {
      qwarn("Geode %s has burst %d outside its %d indices; dropped", model, b, g->indices);
      g->burstStart[b] = g->burstCount[b] = 0;
    } else if (first + count > g->indices) {
      qwarn("Geode %s has burst %d beyond its %d indices; cut", model, b, g->indices);
      g->burstCount[b] = int(g->indices - first) * vpp;
    }
  }

  g->ComputeBounds();
  if (!g->tvertex && g->vertices > 0) {
    qwarn("Geode %s has geobs without texcoords; generating fake values", model);
    // All zero: every vertex gets the same coordinate pair.
    g->tvertex = NewFloats(long(g->vertices) * 2);
    if (!g->tvertex) return oom();
  }
  // Runs once the vertex count, indices and texture coordinates are final; tangents are commonly
  // worked out from these and the normals.
  g->EnsureNormals();
  g->EnsureTangents();
  return true;
}

// Writes the positions ahead of the other per-vertex arrays, because ReadGeob needs the vertex
// count to read those. The stored flags are ignored when read back.
bool WriteGeob(std::vector<uint8_t>* buf, const DGeob* g) {
  Out o(buf);
  size_t gob = o.Open(ID_GOB1);
  o.Tag(ID_GHDR);
  o.U32(12);
  o.I32(g->flags);
  o.I32(g->paintFlags);
  o.I32(g->materialRef);
  size_t c = o.Open(ID_INDI);
  o.I32(g->indices);
  o.U16s(g->index, g->indices);
  o.Close(c);
  long nv = g->vertices;
  c = o.Open(ID_VERT);
  o.I32(g->vertices);
  o.Floats(g->vertex, nv * 3);
  o.Close(c);
  struct {
    uint32_t id;
    const float* a;
    int per;
  } opt[3] = {{ID_TVER, g->tvertex, 2}, {ID_NORM, g->normal, 3}, {ID_VCOL, g->vcolor, 3}};
  for (auto& x : opt) {
    // A missing array gets no chunk at all, so it is also missing when read, until ReadGeob
    // supplies a replacement.
    if (!x.a) continue;
    c = o.Open(x.id);
    o.I32(g->vertices);
    o.Floats(x.a, nv * x.per);
    o.Close(c);
  }
  c = o.Open(ID_BRST);
  o.I32(g->bursts);
  // Array after array, in the order in which ReadGeob takes them apart.
  for (const int* arr : {g->burstStart, g->burstCount, g->burstMtlID, g->burstVperP})
    for (int i = 0; i < g->bursts; i++) o.I32(arr[i]);
  o.Close(c);
  if (g->vertexOriginal) {
    c = o.Open(ID_OVRT);
    o.I32(g->vertices);
    o.Floats(g->vertexOriginal, nv * 3);
    o.Close(c);
  }
  o.Tag(ID_GEND);
  return o.Close(gob);
}

// --- Models ---

bool ReadGeode(QByteReader& r, DGeode* model, const char* fileName) {
  // Replaces whatever the model held. A file without the DOF1 id gives false and an empty model,
  // one that breaks off between chunks keeps what was read and gives true, and a geob that fails
  // gives false with the earlier geobs kept.
  model->Clear();
  model->geobs = 0;
  model->materials = 0;
  if (r.U32LE() != ID_DOF1 || !r.Ok()) return false;
  r.U32LE();  // length, not needed
  const char* name = model->GetName();
  while (r.Has(4)) {
    uint32_t id = r.U32LE();
    if (id == ID_EDOF) break;
    uint32_t len = r.U32LE();
    if (!r.Ok()) break;  // the file ends: what was read stays
    if (id == ID_MATS) {
      int32_t n = r.S32LE();
      if (n > MAX_MATERIALS) qwarn("Geode %s contains %d materials but max=%d", name, n, int(MAX_MATERIALS));
      // The smallest material is its id, length and end tag, 4 bytes each.
      n = FitCount(r, n, 12);
      // Materials of an earlier "MATS" give way.
      for (int i = 0; i < model->materials; i++) {
        delete model->material[i];
        model->material[i] = nullptr;
      }
      model->materials = 0;
      for (int32_t i = 0; i < n && r.Ok(); i++) {
        DDofMaterial m;
        ReadMaterial(r, &m, fileName);
        // Materials past the limit are read to stay in step with the file, but no DMaterial is
        // made for them.
        if (i < MAX_MATERIALS) model->material[model->materials++] = MakeMaterial(m, model, fileName);
      }
    } else if (id == ID_GEOB) {
      // A later "GEOB" adds to the geobs of the earlier ones: together they
      // get only the room the model has left. The chunks past it are then
      // skipped as unknown ones, as in a single chunk that holds too many.
      int32_t n = r.S32LE();
      const int32_t room = MAX_GEOBS - model->geobs;
      if (n > room) {
        // In 64 bits, because a damaged n close to the largest int would overflow when the geobs
        // already read are added.
        const int64_t total = int64_t(n) + model->geobs;
        qwarn("Geode contains %lld geobs but max=%d", static_cast<long long>(total), int(MAX_GEOBS));
        n = room;
      }
      // A geob needs at least the 8 bytes of its id and length, so a count that is too high ends
      // with the data.
      for (int32_t i = 0; i < n && r.Has(8); i++) {
        DGeob* g = model->AddGeob();
        if (!g) break;
        if (!ReadGeob(r, g)) {
          // AddGeob has already counted the new geob; lowering the count first makes it the index
          // of the one to delete.
          model->geobs--;
          delete model->geob[model->geobs];
          model->geob[model->geobs] = nullptr;
          return false;
        }
      }
    } else if (id == 0) {
      qwarn(
          "Empty chunk id in geode '%s'; probably an old ZModeler buggy export; use geodemend to "
          "correct.\n",
          name);
      break;
    } else {
      qwarn("Skipping unknown geode chunk '%s' of length 0x%x (in %s)\n", IdText(id).s, len, name);
      SkipBytes(r, len);
    }
  }
  model->EnsureNormals();
  return true;
}

bool WriteGeode(std::vector<uint8_t>* buf, const DGeode* model) {
  Out o(buf);
  size_t dof = o.Open(ID_DOF1);
  size_t mats = o.Open(ID_MATS);
  o.I32(model->materials);
  for (int i = 0; i < model->materials; i++) {
    DDofMaterial rec;
    // An empty slot is written as a default record, so the materials after it keep their numbers.
    if (model->material[i]) StoreMaterial(model->material[i], &rec);
    if (!WriteMaterial(buf, rec)) return false;
  }
  o.Close(mats);
  size_t geobs = o.Open(ID_GEOB);
  o.I32(model->geobs);
  for (int i = 0; i < model->geobs; i++)
    if (!WriteGeob(buf, model->geob[i])) return false;
  o.Close(geobs);
  o.Tag(ID_EDOF);
  // Fills in the outermost length last, so it takes in the end tag as well; false if the whole
  // exceeds 0x7FFFFFFF bytes.
  return o.Close(dof);
}

}  // namespace ddof
