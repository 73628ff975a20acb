// VRML import (the model reader and the shape reader) and export.
#include "dvrmlreader.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodevrml.h>
#include <marl/dmaterial.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The 16-bit form of the -1 that ends a polygon in VRML, so a 16-bit list cannot use 65535 as a
// vertex number.
constexpr uint16_t kEndOfPolygon = 65535;

// The memory comes zeroed, and the shape import relies on that for corners that have no normal or
// texture coordinate. A count of zero or less gives null.
template <typename T>
T* Alloc(long count) {
  if (count <= 0) return nullptr;
  return static_cast<T*>(qcalloc(count * long(sizeof(T))));
}

// The copy is needed because atof wants a terminated string and a view has no terminator. Text
// that is not a number gives 0.
float Float(std::string_view t) {
  std::string s(t);
  return float(std::atof(s.c_str()));
}

// A list field: after its keyword, the "[" and the values up to "]".
bool ReadFloatList(DVRMLReader& r, std::vector<float>* out) {
  if (!r.Find("[")) return false;
  r.ReadFloats(out);
  return true;
}

// The per-shape lists, built into the geob when the shape ends, so that the
// fields may come in any order.
struct ShapeLists {
  // Flat values: three floats per coordinate or normal, two per texture coordinate. The Tri lists
  // below hold entry numbers, three per triangle.
  std::vector<float> coord, normal, texCoord;
  std::vector<int32_t> coordTri, normalTri, texTri;  // whole values, not 16 bits
  // These record that an index list was present, even an empty one, because an absent list falls
  // back to the coordinate indices.
  bool hasCoordIndex = false, hasNormalIndex = false, hasTexIndex = false;
  bool hasNormal = false, hasTexCoord = false;
  int texIndexEntries = 0;
};

}  // namespace

namespace {

// Polygons (runs up to the end marker) as triangle fans.
template <typename T>
std::vector<T> Triangulate(const T* list, int count, T end) {
  // A run of n sides gives n-2 triangles that share its first corner: 4 5 6 7 becomes 4 5 6 and 4
  // 6 7. The last run needs no end marker. Runs of one or two are dropped with a warning, empty
  // runs silently.
  std::vector<T> out;
  int i = 0;
  while (i < count) {
    int first = i;
    while (i < count && list[i] != end) i++;
    int sides = i - first;
    if (sides >= 3) {
      for (int k = 1; k + 1 < sides; k++) {
        out.push_back(list[first]);
        out.push_back(list[first + k]);
        out.push_back(list[first + k + 1]);
      }
    } else if (sides > 0) {
      qwarn("DGeobImportVRML; non-3/4/6/8/16-sided polygon found (%d sides)", sides);
    }
    i++;  // the end marker
  }
  return out;
}

}  // namespace

std::vector<uint16_t> VRMLTriangulate(const uint16_t* list, int count) {
  return Triangulate<uint16_t>(list, count, kEndOfPolygon);
}

// --- Import ---

bool DGeode::ImportVRML(const char* fileName) {
  qdbg("ImportVRML(%s)\n", fileName ? fileName : "");
  QFile f(fileName ? fileName : "", QFile::READ);
  if (!f.IsOpen()) return false;
  return ImportVRML(&f);
}

// Scans the file as a flat stream of keywords without tracking the nesting of nodes. Values go to
// the material begun last, and a shape takes that material too. When the model already holds
// materials, the last one serves until the file brings its own. Reaching the geob or material
// limit stops the scan but still returns true with what was read so far.
bool DGeode::ImportVRML(QFile* file) {
  if (!file) return false;
  DVRMLReader r(file);
  DMaterial* current = materials > 0 ? material[materials - 1] : nullptr;
  std::string_view t;
  while (r.NextToken(&t)) {
    if (t == "geometry") {
      if (geobs >= MAX_GEOBS) {
        qerr("Too many shapes in VRML, max=%d", int(MAX_GEOBS));
        break;
      }
      DGeob* g = AddGeob();
      // The shape reader continues on the same reader and consumes tokens up to the next Shape, so
      // the material has to be known before the geometry.
      if (!g || !g->ImportVRML(r)) return false;
      g->materialRef = materials - 1;
      g->burstMtlID[0] = materials - 1;
      if (current && current->GetTextureCount() == 0) current->AddTexture("stub.tga");
    } else if (t == "material") {
      r.NextToken(&t);  // the node type
      if (materials >= MAX_MATERIALS) {
        qerr("Too many materials in VRML, max=%d", int(MAX_MATERIALS));
        break;
      }
      current = new DMaterial();
      material[materials++] = current;
    } else if (t == "url") {
      std::string_view u;
      r.ReadToken(&u);
      // The url may be one string or a bracketed list; of a list, the first entry is taken.
      if (u == "[") r.ReadToken(&u);
      if (!current) continue;  // no material to take the texture
      qstring path;
      FindImage(DVRMLReader::Unescape(u).c_str(), path);
      current->AddTexture(path.cstr(), GetName());
    } else if (t == "ambientIntensity") {
      // One grey intensity fills the three emission channels; the export writes the first of them
      // back.
      r.ReadToken(&t);
      float a = Float(t);
      if (current) current->SetEmission(a, a, a, 1);
    } else if (t == "diffuseColor" || t == "specularColor") {
      bool diffuse = t == "diffuseColor";
      float c[3];
      // The three values are read even without a material, so that they are not taken for keywords
      // afterwards.
      for (float& v : c) {
        r.ReadToken(&t);
        v = Float(t);
      }
      if (!current) continue;
      if (diffuse)
        current->SetDiffuse(c[0], c[1], c[2], 1);
      else
        current->SetSpecular(c[0], c[1], c[2], 1);
    } else if (t == "shininess") {
      r.ReadToken(&t);
      // VRML keeps shininess in 0..1 while the material uses 0..128: 0.25 becomes 32. The export
      // divides by 128 again.
      if (current) current->shininess = Float(t) * 128;
    } else if (t == "transparency") {
      r.ReadToken(&t);
      float tr = Float(t);
      // VRML transparency 0 is opaque; the diffuse alpha is the opacity.
      if (current) {
        current->diffuse[3] = 1 - tr;
        current->transparency = tr;
      }
    }
  }
  return true;
}

// Reads one shape at the file's current position. The reader counts from where it began, so the
// file is then moved to start plus the consumed length: start 100 and 40 consumed give 140. This
// happens on failure too, and lets a caller go on with the next shape.
bool DGeob::ImportVRML(QFile* file) {
  if (!file) return false;
  int start = file->Tell();
  DVRMLReader r(file);
  bool ok = ImportVRML(r);
  file->Seek(start + int(r.Tell()));
  return ok;
}

// Works in two phases: collect the lists up to the next Shape or the end of the text, then check
// them and build the arrays. A failure while reading or in the texture index check returns before
// FreeArrays, so the geob keeps its old contents.
bool DGeob::ImportVRML(DVRMLReader& r) {
  ShapeLists s;
  std::vector<int32_t> raw;
  std::string_view t;
  for (;;) {
    // Taken before the token is read, so that seeking back makes the next Shape readable again.
    size_t mark = r.Tell();
    if (!r.NextToken(&t)) break;
    if (t == "Shape") {
      r.Seek(mark);  // the next shape is the model reader's
      break;
    }
    if (t == "coord" || t == "normal") {
      bool isCoord = t == "coord";
      if (!ReadFloatList(r, isCoord ? &s.coord : &s.normal)) return false;
      if (!isCoord) s.hasNormal = true;
    } else if (t == "texCoord") {
      if (!ReadFloatList(r, &s.texCoord)) return false;
      // An empty list (as written for a piece without coordinates) leaves
      // the coordinates at zero.
      s.hasTexCoord = s.texCoord.size() >= 2;
    } else if (t == "coordIndex" || t == "normalIndex" || t == "texCoordIndex") {
      if (!r.Find("[")) return false;
      r.ReadIndices(&raw);
      std::vector<int32_t> tri = Triangulate<int32_t>(raw.data(), int(raw.size()), -1);
      if (t == "coordIndex") {
        s.coordTri = std::move(tri);
        s.hasCoordIndex = true;
      } else if (t == "normalIndex") {
        s.normalTri = std::move(tri);
        s.hasNormalIndex = true;
      } else {
        s.texTri = std::move(tri);
        s.texIndexEntries = int(raw.size());
        s.hasTexIndex = true;
      }
    }
  }

  // Build the geob: one vertex per triangle corner.
  const int corners = int(s.coordTri.size());
  // The lists are matched by position: corner i of the texture triangles belongs to corner i of
  // the coordinate triangles. With different lengths that pairing is lost.
  if (s.hasTexIndex && int(s.texTri.size()) != corners) {
    qerr("DGeob:ImportVRML; #texcoords (%d)!= #indices (%d)", s.texIndexEntries, corners);
    return false;
  }
  if (s.hasNormalIndex && int(s.normalTri.size()) != corners) {
    qwarn("DGeob:ImportVRML; #normal indices (%d) != #indices (%d); normals left out",
          int(s.normalTri.size()), corners);
    s.hasNormalIndex = false;
  }
  // Without their own index list, normals and texture coordinates follow
  // the coordinate indices (as VRML defines for per-vertex values).
  const std::vector<int32_t>* normalIdx =
      s.hasNormalIndex ? &s.normalTri : (s.hasNormal ? &s.coordTri : nullptr);
  const std::vector<int32_t>* texIdx = s.hasTexIndex ? &s.texTri : (s.hasTexCoord ? &s.coordTri : nullptr);
  const size_t nCoord = s.coord.size() / 3, nNormal = s.normal.size() / 3, nTex = s.texCoord.size() / 2;

  // Triangles naming a coordinate that does not exist are dropped; a piece
  // holds at most 65,536 vertices, the rest is dropped with a report.
  std::vector<int> keep;
  // Holds the position in coordTri where each kept triangle starts, not a triangle number.
  keep.reserve(size_t(corners / 3));
  bool badIndex = false;
  for (int tri = 0; tri + 2 < corners; tri += 3) {
    bool ok = true;
    // The cast turns a negative index into a huge value, so one comparison catches both ends of
    // the range.
    for (int c = 0; c < 3; c++)
      if (size_t(s.coordTri[size_t(tri + c)]) >= nCoord) ok = false;
    if (!ok) {
      badIndex = true;
      continue;
    }
    keep.push_back(tri);
  }
  if (badIndex)
    qwarn("DGeob:ImportVRML; coordIndex out of range (0..%d); triangles dropped", int(nCoord) - 1);
  if (keep.size() * 3 > size_t(MAX_VERTICES)) {
    qwarn("DGeob:ImportVRML; %d vertices in one shape, only %d fit; the rest is dropped",
          int(keep.size() * 3), int(MAX_VERTICES));
    // Cuts to whole triangles: 65,536 / 3 gives 21,845 triangles or 65,535 vertices, so the
    // highest index, 65,534, fits in 16 bits.
    keep.resize(size_t(MAX_VERTICES) / 3);
  }
  const int m = int(keep.size()) * 3;

  // The old arrays go only now, after the checks that can reject the shape.
  FreeArrays();
  if (m > 0) {
    vertex = Alloc<float>(long(m) * 3);
    normal = Alloc<float>(long(m) * 3);
    tvertex = Alloc<float>(long(m) * 2);
    index = Alloc<uint16_t>(m);
    if (!vertex || !normal || !tvertex || !index) {
      qerr("DGeob:ImportVRML; not enough memory");
      FreeArrays();
      return false;
    }
  }
  vertices = indices = m;
  for (int k = 0; k < m; k++) {
    // Maps new vertex k to its source corner: k = 7 is corner 1 of kept triangle 2, so with
    // keep[2] = 9 the source is position 10.
    size_t src = size_t(keep[size_t(k / 3)] + k % 3);
    const size_t ci = size_t(s.coordTri[src]);
    std::memcpy(&vertex[k * 3], &s.coord[ci * 3], 3 * sizeof(float));
    if (normalIdx) {
      const size_t ni = size_t((*normalIdx)[src]);
      // An index outside the list leaves the zeros from Alloc in place; the triangle itself stays.
      if (ni < nNormal) std::memcpy(&normal[k * 3], &s.normal[ni * 3], 3 * sizeof(float));
    }
    if (texIdx) {
      const size_t ti = size_t((*texIdx)[src]);
      if (ti < nTex) std::memcpy(&tvertex[k * 2], &s.texCoord[ti * 2], 2 * sizeof(float));
    }
    // Corners are not shared at this point, so the index list simply counts up. DGeobWeldVertices
    // can redirect equal corners to one vertex later.
    index[k] = uint16_t(k);
  }
  bursts = 1;
  burstStart[0] = 0;
  // Stored times the vertices per primitive, as the burst optimiser and the export expect when
  // they divide by burstVperP.
  burstCount[0] = indices * 3;
  // No material yet; the model reader sets the number after this returns.
  burstMtlID[0] = -1;
  burstVperP[0] = 3;
  return true;
}

// --- Export ---

namespace {

// Text of one export, line ends "\n" until written.
class VRMLText {
 public:
  explicit VRMLText(int flags_) : flags(flags_) {}
  [[gnu::format(printf, 2, 3)]] void Add(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n <= 0) return;
    // vsnprintf returns the full length without the terminator, so a result of 256 or more means
    // that the 256-byte buffer cut the text. An empty result or an error has already returned
    // above.
    if (size_t(n) < sizeof buf) {
      text.append(buf, size_t(n));
      return;
    }
    // Longer than the buffer (a long name): formatted again at full length,
    // never cut.
    std::string big(size_t(n) + 1, '\0');
    // The argument list was used up by the first call and has to be started again.
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    text.append(big.data(), size_t(n));
  }
  // A VRML string: quoted, with " and \ escaped.
  void AddString(const char* s) {
    // The text must not be null. Example: a\b.tga is written as "a\\b.tga" with its quotes, which
    // the import undoes through Unescape.
    text += '"';
    for (; *s; s++) {
      if (*s == '"' || *s == '\\') text += '\\';
      text += *s;
    }
    text += '"';
  }
  // Writes the text, with CR LF line ends in the VRL2VRML dialect.
  bool WriteTo(QFile* f) {
    // The conversion happens once here, so the code that adds text can use plain "\n" in both
    // dialects.
    if (flags & VRML_EXPORT_VRL2VRML) {
      std::string crlf;
      crlf.reserve(text.size() + text.size() / 16);
      for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
      }
      text.swap(crlf);
    }
    bool ok = f->Write(text.data(), int(text.size())) == int(text.size());
    // Emptied even when the write failed, so the object can be refilled without repeating old
    // text.
    text.clear();
    return ok;
  }
  std::string text;

 private:
  int flags;
};

// Three-float (or two-float) values, three per line.
void AddValues(VRMLText& out, const float* v, int n, int per) {
  // Commas go between values and not after the last. Four values fill one row and start a second,
  // which ends in a space instead of a line end; VRML accepts either. With n = 0 the pointer is
  // not read, so it may be null.
  for (int i = 0; i < n; i++) {
    if (i % 3 == 0) out.Add("         ");
    if (per == 3)
      out.Add("%.3f %.3f %.3f", v[i * 3], v[i * 3 + 1], v[i * 3 + 2]);
    else
      out.Add("%.3f %.3f", v[i * 2], v[i * 2 + 1]);
    if (i != n - 1) out.Add(",");
    out.Add(i % 3 == 2 ? "\n" : " ");
  }
}

// Writes the fields that the import reads, with the same conversions reversed. The opacity goes
// out through transparency, not through the diffuse alpha.
void AddMaterial(VRMLText& out, const DMaterial* m) {
  out.Add("      appearance Appearance {\n");
  out.Add("        material Material {\n");
  out.Add("        diffuseColor %.3f %.3f %.3f\n", m->diffuse[0], m->diffuse[1], m->diffuse[2]);
  out.Add("        ambientIntensity %.3f\n", m->emission[0]);
  out.Add("        specularColor %.3f %.3f %.3f\n", m->specular[0], m->specular[1], m->specular[2]);
  out.Add("        shininess %.3f\n", m->shininess / 128);
  out.Add("        transparency %.3f\n", m->transparency);
  out.Add("        }\n");
  out.Add("        texture ImageTexture {\n");
  // Used when neither the material nor the first shader layer has a texture.
  const char* tex = "texture_not_found.jpg";
  if (DTexture* t = m->GetTexture(0)) {
    tex = t->GetName();
  } else if (m->shader && m->shader->layers > 0 && m->shader->layer[0].texture) {
    tex = m->shader->layer[0].texture->GetName();
  }
  out.Add("          url ");
  out.AddString(tex);
  out.Add("\n");
  out.Add("        }\n");
  out.Add("      }\n");
}

}  // namespace

bool DMaterialExportVRML(const DMaterial* m, QFile* file, int flags) {
  // A missing material is a failure, which also makes DGeobExportVRML give up on a geob without
  // one.
  if (!m) {
    qwarn("No material to export.\n");
    return false;
  }
  if (!file) return false;
  VRMLText out(flags);
  AddMaterial(out, m);
  return out.WriteTo(file);
}

// Writes one geob as a Transform holding a Shape. The order matters: opening lines, then the
// appearance through DMaterialExportVRML, then the geometry and the closing brackets.
bool DGeobExportVRML(QFile* file, DGeob* g, int number, const char* baseName, int flags) {
  if (!file || !g) return false;
  char name[300];
  // The compatibility dialect uses the bare name; otherwise the number is added counting from 1,
  // so geob 0 of "car" becomes "car_01".
  if (flags & VRML_EXPORT_VRL2VRML)
    std::snprintf(name, sizeof name, "%s", baseName ? baseName : "");
  else
    std::snprintf(name, sizeof name, "%s_%02d", baseName ? baseName : "", number + 1);
  VRMLText out(flags);
  if (flags & VRML_EXPORT_VRL2VRML) {
    out.Add("DEF MASTER Transform {\n");
    out.Add(" children [\n");
    out.Add(" DEF VRL_%s_vrl Transform {\n", name);
    out.Add("  children [\n");
    out.Add("DEF MESH_%s Transform {\n", name);
  } else {
    out.Add("DEF %s Transform {\n", name);
  }
  out.Add("  children [\n");
  out.Add("    Shape {\n");
  // The collected text must reach the file first, because the material export writes through its
  // own VRMLText.
  if (!out.WriteTo(file)) return false;
  if (!DMaterialExportVRML(g->GetMaterial(0), file, flags)) return false;

  out.Add("      geometry DEF %s IndexedFaceSet {\n", name);
  out.Add("         ccw TRUE\n");
  out.Add("         solid TRUE\n");
  out.Add("        coord DEF %s-COORD Coordinate { point [\n", name);
  // A geob without a vertex array gets an empty point list.
  AddValues(out, g->vertex, g->vertex ? g->vertices : 0, 3);
  out.Add("        ] }\n");
  if (g->normal) {
    // Damaged normals would poison other tools' lighting: written as up.
    std::vector<float> n(g->normal, g->normal + size_t(g->vertices) * 3);
    // Works on the copy, so the geob keeps its own normals.
    for (int i = 0; i < g->vertices; i++) {
      float* v = &n[size_t(i) * 3];
      if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
        qwarn("NaN's found in normals");
        v[0] = 0, v[1] = 1, v[2] = 0;
        continue;
      }
      float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      // Lengths from 0.5 to 1.5 pass unchanged and are not normalised. A zero normal has length 0
      // and is written as 0 1 0.
      if (len < 0.5f || len > 1.5f) {
        qwarn("Weird normal (%.3f %.3f %.3f) detected.", v[0], v[1], v[2]);
        v[0] = 0, v[1] = 1, v[2] = 0;
      }
    }
    out.Add("        normal Normal { vector [\n");
    AddValues(out, n.data(), g->vertices, 3);
    out.Add("        ] }\n");
    out.Add("         normalPerVertex TRUE\n");
  }
  out.Add("        texCoord DEF %s-TEXCOORD TextureCoordinate { point [\n", name);
  if (g->tvertex) {
    AddValues(out, g->tvertex, g->vertices, 2);
  } else {
    // A piece without texture coordinates gets zeros, so that the index
    // lists stay valid for readers.
    std::vector<float> zero(size_t(g->vertices) * 2, 0.0f);
    AddValues(out, zero.data(), g->vertices, 2);
  }
  out.Add("        ] }\n");

  // Where a polygon ends: every third index, except in bursts of quads.
  const int n = g->index ? g->indices : 0;
  std::vector<char> ends(size_t(n), 0);
  for (int k = 0; k < n; k++) ends[size_t(k)] = k % 3 == 2;
  for (int b = 0; b < g->bursts && b < DGeob::MAX_BURSTS; b++) {
    if (g->burstVperP[b] != 4) continue;
    // Start and count are stored times 4, so dividing gives index positions: start 24 and count 32
    // cover indices 6..13, with polygon ends at 9 and 13. The bounds tests keep a burst that
    // reaches past the index list from writing outside ends.
    long first = g->burstStart[b] / 4, count = g->burstCount[b] / 4;
    for (long k = 0; k < count && first + k < n; k++)
      if (first + k >= 0) ends[size_t(first + k)] = k % 4 == 3;
  }
  const char* lists[3] = {"        coordIndex [\n", "        texCoordIndex [\n", "        normalIndex [\n"};
  // The geob has one index per corner for all its arrays, so the lists repeat the same numbers.
  // The normal list stands last so that a count of 2 leaves it out when there are no normals.
  for (int l = 0; l < (g->normal ? 3 : 2); l++) {
    out.Add("%s", lists[l]);
    for (int k = 0; k < n; k++) {
      if (k % 12 == 0) out.Add("         ");
      out.Add("%d, ", g->index[k]);
      // Two triangles come out as "0, 1, 2, -1, 3, 4, 5, -1", without a comma after the final
      // marker.
      if (ends[size_t(k)]) {
        out.Add("-1");
        if (k != n - 1) out.Add(", ");
      }
      if (k % 12 == 11) out.Add("\n");
    }
    out.Add("        ]\n");
  }
  out.Add("       }\n");
  out.Add("     }\n");
  out.Add("   ]\n");
  out.Add("}\n");
  // Closes the two outer Transforms, MASTER and VRL_, that this dialect opened above.
  if (flags & VRML_EXPORT_VRL2VRML) {
    out.Add(" ] }\n");
    out.Add(" ] }\n");
  }
  return out.WriteTo(file);
}

bool DGeodeExportVRML(DGeode* model, const char* modelName, const char* fileName, int flags) {
  if (!model) return false;
  QFile f(fileName ? fileName : "", (flags & VRML_EXPORT_APPEND) ? QFile::APPEND : QFile::WRITE);
  if (!f.IsOpen()) {
    qwarn("DGeodeExportVRML(); can't open file '%s' for writing", fileName ? fileName : "");
    return false;
  }
  qstring base(modelName ? modelName : "");
  base.ReplaceAll('\\', '/');
  base.CutPath();
  base.CutExtension();
  // VRML wants its header as the first line of the file, so appended shapes rely on the one
  // already there.
  if (!(flags & VRML_EXPORT_APPEND)) {
    VRMLText out(flags);
    out.Add("#VRML V2.0 utf8\n\n");
    out.Add("# Produced by Tessel's VRML export, version 2\n");
    if (flags & VRML_EXPORT_VRL2VRML) out.Add("# In VRL2VRML compatibility mode (hopefully).\n");
    out.Add("\n");
    if (!out.WriteTo(&f)) return false;
  }
  // The first geob that fails ends the export; what was written before it stays in the file.
  for (int i = 0; i < model->geobs; i++)
    if (!DGeobExportVRML(&f, model->geob[i], i, base.cstr(), flags)) return false;
  return true;
}
