// ASE import: the model reader (materials, the geometry objects in turn),
// the object reader, and the small helpers that work on a QFile.
#include "dasereader.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodease.h>
#include <marl/dmaterial.h>
#include <marl/dmodeldialogs.h>
#include <marl/dvector3.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qos.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Faces whose three vertices (3n .. 3n + 2) 16-bit indices can address
// (n = 0 .. 21844); later faces are dropped.
constexpr int kMaxFaces = (DGeob::MAX_VERTICES - 1) / 3;

// Smallest bytes an entry of each list takes in the file ("*MESH_FACE" and
// so on), which bounds the arrays a damaged count can ask for.
constexpr int kMinEntryBytes = 10;

std::string Str(std::string_view t) {
  return std::string(t.data(), t.size());
}

// The file-name part of a path written with '/' or '\'.
std::string FileNamePart(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return Str(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// The folder part including its separator; empty without one.
std::string FolderPart(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string() : Str(path.substr(0, cut + 1));
}

template <typename T>
T* Alloc(long count) {
  // A count of zero or less gives null, just like a failed allocation, so callers need to test
  // only the pointer.
  if (count <= 0) return nullptr;
  return static_cast<T*>(qcalloc(count * long(sizeof(T))));
}

// The material keywords of the model reader.
struct MaterialState {
  DMaterial* current = nullptr;
  // -1 until a *SUBMATERIAL turns up in the current material; after that *MATERIAL_NAME no longer
  // renames it.
  int sub = -1;
};

void ReadColor(DASEReader& r, DMaterial* m, float* dst) {
  float c[3];
  // The values are read even without a material, so that the reader moves past them. Callers pass
  // a null dst exactly when m is null, hence the return before the writes.
  for (float& v : c) v = r.NextFloat();
  if (!m) return;
  dst[0] = c[0];
  dst[1] = c[1];
  dst[2] = c[2];
  dst[3] = 1;
}

// Drops the folder stored with the bitmap and looks next to the ASE file, then one folder up, and
// else keeps the bare name. For "cars/a/body.ase" and "C:\maps\red.tga" that is "cars/a/red.tga",
// "cars/a/../red.tga", "red.tga".
void AddBitmap(DGeode* model, DASEReader& r, DMaterial* m, std::string_view bitmap) {
  std::string base = Str(bitmap);
  qdbg("Bitmap '%s'\n", base.c_str());
  std::string folder = FolderPart(r.fileName.cstr());
  std::string name = FileNamePart(bitmap);
  std::string path = folder + name;
  qdbg("  try '%s'\n", path.c_str());
  if (!QFileExists(path.c_str())) {
    path = folder + "../" + name;
    qdbg("  try2 '%s'\n", path.c_str());
    if (!QFileExists(path.c_str())) path = name;
  }
  qdbg("  material image %s (base %s)\n", path.c_str(), base.c_str());
  if (m) m->AddTexture(path.c_str(), model->GetName());
}

// Whether face f (a number from the file) has its three vertices 3f .. 3f + 2
// below `vertices`. Computed wide: a face number near the top of the int
// range must not wrap onto the vertices of other faces.
bool FaceInside(int f, int vertices) {
  // With 9 vertices face 2 ends at 8 and fits, face 3 ends at 11 and does not. Face 1431655766
  // ends at 4294967300, which 32 bits would turn into 4.
  return f >= 0 && int64_t(f) * 3 + 2 < vertices;
}

// Keeps every burst inside the index list, whatever order the faces came in.
void ClampBursts(DGeob* g) {
  // Bursts are counted in floats, three per index. Two faces give 6 indices and a limit of 18, so
  // a burst with start 9 and count 18 is cut to 9. The start is clamped first, which keeps limit
  // minus start from going negative.
  const int limit = g->indices * 3;
  for (int b = 0; b < g->bursts; b++) {
    if (g->burstStart[b] > limit) g->burstStart[b] = limit;
    if (g->burstCount[b] > limit - g->burstStart[b]) g->burstCount[b] = limit - g->burstStart[b];
  }
}

}  // namespace

// --- Helpers on a QFile ---

void ASESkipBlock(QFile* file, int depth) {
  // Reads on until a "}" turns up at depth 0. With depth 0 the file must already stand behind the
  // "{" of the block; with -1 it may stand before it: "{" gives 0, an inner "{" and "}" go to 1
  // and back, and the next "}" ends the skip.
  if (!file) return;
  char token[1025];
  for (;;) {
    file->GetString(token, int(sizeof token));
    // The last token can arrive together with the end of the file, so only an empty token ends the
    // loop here.
    if (file->IsEOF() && token[0] == 0) return;
    if (std::strcmp(token, "{") == 0) {
      depth++;
    } else if (std::strcmp(token, "}") == 0) {
      if (depth == 0) return;
      depth--;
    }
  }
}

// Stops at the first *GEOMOBJECT, so only the material part ahead of the geometry is searched.
// False can also mean that the file did not open.
bool ASEHasSubMaterials(const char* fileName) {
  QFile f(fileName, QFile::READ);
  if (!f.IsOpen()) return false;
  qstring line;
  while (!f.IsEOF()) {
    f.GetLine(line);
    if (line.Contains("*SUBMATERIAL")) return true;
    if (line.Contains("*GEOMOBJECT")) return false;
  }
  return false;
}

// --- The model reader ---

bool DGeode::ImportASE(const char* fileName, std::vector<int32_t>* corners) {
  qdbg("DGeode:ImportASE(fname=%s)\n", fileName ? fileName : "");
  QFile f(fileName ? fileName : "", QFile::READ);
  if (!f.IsOpen()) {
    qwarn("Can't open ASE file '%s'", fileName ? fileName : "");
    return false;
  }
  return ImportASE(&f, fileName, corners);
}

// Picks out the keywords it knows and lets other tokens, braces included, pass by. Material
// keywords act on ms.current, so they take effect only after a *MATERIAL_COUNT and a *MATERIAL.
// Each object is read by DGeob::ImportASE from the same reader, which goes on here where the
// object ended. New geobs are added behind those already in the model.
bool DGeode::ImportASE(QFile* file, const char* fileName, std::vector<int32_t>* corners) {
  if (!file) return false;
  const int start = file->Tell();
  DASEReader r(file, fileName);
  if (corners) corners->clear();
  MaterialState ms;
  std::string_view t;
  while (r.Next(&t)) {
    if (t == "*GEOMOBJECT") {
      // A full model ends the import but still counts as success, with the objects read so far
      // kept.
      if (geobs >= MAX_GEOBS) {
        qerr("Too many geomobjects in ASE, max=%d", int(MAX_GEOBS));
        break;
      }
      // Cleared for each object, so on return corners describes the last one only.
      if (corners) corners->clear();
      DGeob* g = AddGeob();
      qdbg("new Geob @%p\n", static_cast<void*>(g));
      if (!g || !g->ImportASE(r, corners)) return false;
    } else if (t == "*MATERIAL_COUNT") {
      int n = r.NextInt();
      if (n > MAX_MATERIALS) {
        qwarn("ASE import; max #materials exceeded (%d, max %d)", n, int(MAX_MATERIALS));
        n = MAX_MATERIALS;
      }
      if (n < 0) n = 0;
      // A second list replaces the first.
      for (int i = 0; i < materials; i++) {
        delete material[i];
        material[i] = nullptr;
      }
      for (int i = 0; i < n; i++) material[i] = new DMaterial();
      materials = n;
      // The old current pointer may refer to a material just deleted, so it must be dropped before
      // the next keyword.
      ms = MaterialState();
      qdbg("%d materials\n", n);
    } else if (t == "*MATERIAL") {
      int i = r.NextInt();
      // A wrong number falls back to the last material. Without materials that makes i -1 and
      // current null, and the keywords that follow read their values but store nothing.
      if (i < 0 || i >= materials) {
        qwarn("ASE import; material %d out of range (0..%d)", i, materials - 1);
        i = materials - 1;
      }
      ms.current = i >= 0 ? material[i] : nullptr;
      ms.sub = -1;
      qdbg("  material %d (@%p)\n", i, static_cast<void*>(ms.current));
    } else if (t == "*NUMSUBMTLS") {
      qdbg("%d submaterials but multi/sub materials are flattened\n", r.NextInt());
    } else if (t == "*SUBMATERIAL") {
      int k = r.NextInt();
      qdbg("    submaterial %d\n", k);
      if (!ms.current) {
        qerr("ASE import: no current material, but SUBMATERIAL seen.");
      } else {
        ms.sub = k;
        // Submaterial 0 is read straight into its parent: its colours replace the parent's and its
        // bitmaps are added, but the parent's name stays because sub is no longer -1.
        if (k == 0) {
          qwarn("ASE multi/sub materials: submaterial #0 read in material itself, not as a submaterial");
        } else {
          qwarn("ASE multi/sub materials: submaterial #%d skipped", k);
          r.SkipBlock(0);
        }
      }
    } else if (t == "*BITMAP") {
      std::string_view path;
      r.Next(&path);
      AddBitmap(this, r, ms.current, path);
    } else if (t == "*UVW_U_OFFSET" || t == "*UVW_V_OFFSET" || t == "*UVW_U_TILING" || t == "*UVW_V_TILING" ||
               t == "*UVW_ANGLE") {
      int slot = t == "*UVW_U_OFFSET"   ? DMaterial::UV_U_OFFSET
                 : t == "*UVW_V_OFFSET" ? DMaterial::UV_V_OFFSET
                 : t == "*UVW_U_TILING" ? DMaterial::UV_U_TILING
                 : t == "*UVW_V_TILING" ? DMaterial::UV_V_TILING
                                        : DMaterial::UV_ANGLE;
      float v = r.NextFloat();
      if (ms.current) ms.current->uv[slot] = v;
    } else if (t == "*MATERIAL_NAME" || t == "*MATERIAL_CLASS") {
      std::string_view n;
      // t is compared again after this call, so the reader has to keep the text of earlier tokens
      // in place.
      r.Next(&n);
      if (!ms.current) continue;
      if (t == "*MATERIAL_CLASS")
        ms.current->className = Str(n).c_str();
      else if (ms.sub == -1)
        ms.current->name = Str(n).c_str();
    } else if (t == "*MATERIAL_AMBIENT") {
      ReadColor(r, ms.current, ms.current ? ms.current->ambient : nullptr);
    } else if (t == "*MATERIAL_DIFFUSE") {
      ReadColor(r, ms.current, ms.current ? ms.current->diffuse : nullptr);
    } else if (t == "*MATERIAL_SPECULAR") {
      ReadColor(r, ms.current, ms.current ? ms.current->specular : nullptr);
    } else if (t == "*MATERIAL_SHINE") {
      float s = r.NextFloat();
      if (ms.current) ms.current->shininess = s * 128;
    } else if (t == "*MATERIAL_TRANSPARENCY") {
      float tr = r.NextFloat();
      if (ms.current) {
        // A transparency of 0.25 gives alpha 0.75. ReadColor sets alpha to 1, so a
        // *MATERIAL_DIFFUSE that came after this would undo it.
        ms.current->diffuse[3] = 1 - tr;
        ms.current->transparency = tr;
      }
    }
  }
  // The position is set relative to where the import began, just after the text used, so ASE data
  // inside a larger file can be followed by other data.
  file->Seek(start + int(r.Consumed()));
  return true;
}

// --- The object reader ---

bool DGeob::ImportASE(QFile* file, std::vector<int32_t>* corners) {
  if (!file) return false;
  int start = file->Tell();
  DASEReader r(file, file->GetName());
  bool ok = ImportASE(r, corners);
  file->Seek(start + int(r.Consumed()));
  return ok;
}

// Each face gets three vertices of its own, so its corners can differ in normal, texture
// coordinate and colour from those of its neighbours. Source lists are gathered first and then
// copied out per corner, slot 3 * face + corner, when the face lines arrive. That needs
// *MESH_NUMVERTEX and the vertices before the faces, *MESH_NUMFACES before anything stored per
// corner, and texture vertices and colours before the faces that use them. A "}" at depth 1 ends
// the object; the end of the file before that gives false.
bool DGeob::ImportASE(DASEReader& r, std::vector<int32_t>* corners) {
  // Whatever way the object ends, its bursts stay inside its index list.
  struct Clamp {
    DGeob* g;
    ~Clamp() { ClampBursts(g); }
  } clamp{this};
  materialRef = 0;
  int lastMtlID = -1;
  // The node's rotation rows; vertex normals are turned by them.
  DVector3 row[3] = {DVector3(1, 0, 0), DVector3(0, 1, 0), DVector3(0, 0, 1)};
  std::vector<float> srcVertex;  // source vertices, 3 floats each, y-up
  std::vector<float> workTVert;  // texture vertices u, v, w
  std::vector<float> workColor;  // vertex colours r, g, b
  int faces = 0;                 // faces the object announced
  int normalSlot = 0, faceMapCounter = 0;
  bool reportedFace = false, reportedTFace = false, reportedVertex = false, reportedBursts = false;
  int depth = 0;
  std::string_view t;

  if (!r.Next(&t)) {
    qwarn("DGeodImportASE: unexpected EOF");
    return false;
  }
  for (;;) {
    if (t == "{") {
      depth++;
    } else if (t == "}") {
      if (depth == 1) break;
      depth--;
    } else if (t == "*NODE_NAME") {
      std::string_view n;
      r.Next(&n);
      qdbg("Node name '%s'\n", Str(n).c_str());
    } else if (t == "*TM_ROW0" || t == "*TM_ROW1" || t == "*TM_ROW2") {
      // Character 7 is the digit of the keyword, which the test above limits to 0, 1 or 2.
      int k = t[7] - '0';
      // Separate declarators are evaluated from left to right; as arguments of one call the three
      // reads could happen in another order.
      float x = r.NextFloat(), y = r.NextFloat(), z = r.NextFloat();
      row[k].Set(x, y, z);
    } else if (t == "*MESH_NUMVERTEX") {
      int n = r.Bounded(r.NextEval(), kMinEntryBytes);
      // Vertices the file announces but never lists stay at the origin.
      srcVertex.assign(size_t(n > 0 ? n : 0) * 3, 0.0f);
    } else if (t == "*MESH_VERTEX") {
      int i = r.NextEval();
      float x = r.NextFloat(), y = r.NextFloat(), z = r.NextFloat();
      if (i < 0 || size_t(i) * 3 >= srcVertex.size()) {
        if (!reportedVertex) qwarn("ASE: MESH_VERTEX %d out of range 0..%d", i, int(srcVertex.size() / 3));
        reportedVertex = true;
      } else {
        // Turns z-up into y-up: (1, 2, 3) becomes (1, 3, -2). The normals below are turned the
        // same way and have to stay in step.
        srcVertex[i * 3] = x;
        srcVertex[i * 3 + 1] = z;
        srcVertex[i * 3 + 2] = -y;
      }
    } else if (t == "*MESH_NUMFACES") {
      int f = r.NextInt();
      int sources = int(srcVertex.size() / 3);
      qdbg("%d faces\n", f);
      qdbg("%d vertices\n", sources);
      if (f <= 0) return false;
      // A second mesh in the same object replaces the first, so the arrays and the running
      // counters start over.
      FreeArrays();
      lastMtlID = -1;
      normalSlot = faceMapCounter = 0;
      faces = r.Bounded(f, kMinEntryBytes);
      // faces keeps the announced number, so that the face reader can tell a wrong face number
      // from one beyond the 16-bit limit. The arrays are sized by kept: 2 faces give 6 vertices,
      // 18 position floats and 6 indices, while 30000 faces are cut to 21845.
      int kept = faces < kMaxFaces ? faces : kMaxFaces;
      vertices = kept * 3;
      vertex = Alloc<float>(long(vertices) * 3);
      if (!vertex) qerr("?vertex");
      normal = Alloc<float>(long(vertices) * 3);
      if (!normal) qerr("?normal");
      qdbg("ASE: allocate %d indices", vertices);
      index = Alloc<uint16_t>(vertices);
      if (!index) qerr("DGeob:ImportASE out of memory (index)");
      // The face and normal readers write into these arrays together, so the import goes on only
      // with all three.
      if (!vertex || !normal || !index) {
        FreeArrays();
        return false;
      }
      indices = vertices;
      if (corners) corners->assign(size_t(vertices), 0);
    } else if (t == "*MESH_FACE") {
      int n = r.NextInt();
      int v[3];
      for (int c = 0; c < 3; c++) {
        r.Next(&t);  // "A:", "B:", "C:"
        v[c] = r.NextInt();
      }
      // The edge flags and the smoothing group, then the material id. A
      // face written without its smoothing group reaches the material id
      // within those eight tokens: it is taken there, not from the next face.
      for (int k = 0; k < 8 && t != "*MESH_MTLID"; k++) r.Next(&t);
      // Passes over whatever else stands before the material id; the result of Next ends the loop
      // if the file stops short.
      while (t != "*MESH_MTLID" && r.Next(&t)) {
      }
      int mtl = r.NextInt();
      const int sources = int(srcVertex.size() / 3);
      static const char* const kRange[3] = {"MESH_FACE v1 (%d) out of range (0..%d)",
                                            "MESH_FACE v2 (%d) out of range (0..%d)",
                                            "MESH_FACE v3 (%d) out of range (0..%d)"};
      for (int c = 0; c < 3; c++) {
        if (v[c] < 0 || v[c] >= sources) {
          qerr(kRange[c], v[c], sources);
          v[c] = 0;
        }
      }
      // Together with the FaceInside test below this keeps n under the number of faces the arrays
      // were sized for.
      if (n < 0 || n >= faces || !vertex) {
        if (!reportedFace) qwarn("ASE: MESH_FACE %d out of range 0..%d", n, faces - 1);
        reportedFace = true;
      } else if (!FaceInside(n, DGeob::MAX_VERTICES)) {
        // Such a face cannot be addressed with 16-bit indices: it is left
        // out (drawing it would wrap its indices onto other vertices).
        qerr("DGeodeASEImport: indices overflow (n=%d giving index %lld; limit is 65536)", n,
             static_cast<long long>(n) * 3 + 2);
        if (!r.indexLimitShown) {
          r.indexLimitShown = true;
          DModelDialogs::Get().message(
              "Index limit exceeded",
              "Index limit per material exceeded.\nThis will clip a number of triangles.");
        }
      } else {
        for (int c = 0; c < 3; c++) {
          int k = n * 3 + c;
          // Remembers which source vertex the corner came from, which is lost once the positions
          // are copied.
          if (corners) (*corners)[size_t(k)] = v[c];
          // v[c] was set to 0 if out of range, but without source vertices even entry 0 does not
          // exist.
          if (sources > 0) std::memcpy(&vertex[k * 3], &srcVertex[size_t(v[c]) * 3], 3 * sizeof(float));
          index[k] = uint16_t(k);
        }
        // A change of material id opens a new burst; one face is 9 floats. Faces 0 and 1 with id 4
        // and face 2 with id 7 give bursts with start 0, count 18 and start 18, count 9. The test
        // for no bursts makes sure the first face opens one even if its id is -1, as the count
        // below needs a last burst.
        if (mtl != lastMtlID || bursts == 0) {
          if (bursts < MAX_BURSTS) {
            burstStart[bursts] = 9 * n;
            burstCount[bursts] = 0;
            burstMtlID[bursts] = mtl;
            burstVperP[bursts] = 3;
            bursts++;
            lastMtlID = mtl;
          } else if (!reportedBursts) {
            // Once per object: the faces that follow all stay in the last
            // burst.
            qwarn("DGeode:ImportASE(): max face burst (%d) maxed out", int(MAX_BURSTS));
            reportedBursts = true;
          }
        }
        burstCount[bursts - 1] += 9;
      }
    } else if (t == "*MESH_VERTEXNORMAL") {
      r.Next(&t);  // the vertex number
      float x = r.NextFloat(), y = r.NextFloat(), z = r.NextFloat();
      DVector3 n(x * row[0].x + y * row[1].x + z * row[2].x, x * row[0].y + y * row[1].y + z * row[2].y,
                 x * row[0].z + y * row[1].z + z * row[2].z);
      // The rows can carry a scale, which this takes out again.
      n.NormalizeToUnit();
      // Normals are placed by their order in the file, not by the vertex number: the fourth one
      // goes to the first corner of face 1. The slot moves on even when nothing is stored.
      if (normal && normalSlot < vertices) {
        normal[normalSlot * 3] = n.x;
        normal[normalSlot * 3 + 1] = n.z;
        normal[normalSlot * 3 + 2] = -n.y;
      }
      normalSlot++;
    } else if (t == "*MESH_NUMTVERTEX") {
      int n = r.Bounded(r.NextEval(), kMinEntryBytes);
      qdbg("%d temporary texture vertices; actual #tvertices allocated=%d\n", n, vertices);
      if (n > 0) {
        workTVert.assign(size_t(n) * 3, 0.0f);
        // An array that is already there is kept, so a repeated keyword does not leak it. With no
        // vertices yet there is nothing to size it by.
        if (!tvertex && vertices > 0) {
          tvertex = Alloc<float>(long(vertices) * 2);
          if (!tvertex) qerr("?texCoord out of memory");
        }
      }
    } else if (t == "*MESH_TVERT") {
      int i = r.NextEval();
      float u = r.NextFloat(), v = r.NextFloat(), w = r.NextFloat();
      int n = int(workTVert.size() / 3);
      if (i < 0 || i >= n) {
        qerr("ASE: MESH_TVERT %d out of range 0..%d", i, n);
        i = 0;
      }
      if (n > 0) {
        workTVert[size_t(i) * 3] = u;
        workTVert[size_t(i) * 3 + 1] = v;
        workTVert[size_t(i) * 3 + 2] = w;
      }
    } else if (t == "*MESH_NUMTVFACES") {
      qdbg("ASE: %d texture faces\n", r.NextEval());
    } else if (t == "*MESH_TFACE") {
      int f = r.NextInt();
      int a[3];
      for (int& x : a) x = r.NextInt();
      int n = int(workTVert.size() / 3);
      for (int c = 0; tvertex && FaceInside(f, vertices) && c < 3; c++) {
        if (a[c] < 0 || a[c] >= n) {
          if (!reportedTFace)
            qwarn("ASE: MESH_TFACE %d texture vertex %d out of range 0..%d", f, a[c], n - 1);
          reportedTFace = true;
          a[c] = 0;
        }
        if (n > 0) {
          // Two floats per corner: face 2, corner 1 is slot 7 and fills floats 14 and 15. The
          // third coordinate, w, is not carried over.
          tvertex[(f * 3 + c) * 2] = workTVert[size_t(a[c]) * 3];
          tvertex[(f * 3 + c) * 2 + 1] = workTVert[size_t(a[c]) * 3 + 1];
        }
      }
    } else if (t == "*MESH_FACEMAPLIST") {
      if (tvertex) {
        qwarn("%s: has both regular texcoords (MESH_NUMTVERTEX) and MESH_FACEMAPLIST types",
              r.fileName.cstr());
      } else if (vertices > 0) {
        tvertex = Alloc<float>(long(vertices) * 2);
        if (!tvertex) qerr("?texCoord out of memory");
      }
      // Entries carry no face number, so they fill the corners in file order from the first one.
      faceMapCounter = 0;
    } else if (t == "*MESH_FACEMAPVERT") {
      float p = r.NextFloat(), q = r.NextFloat();
      r.NextFloat();
      if (tvertex && faceMapCounter < vertices) {
        tvertex[faceMapCounter * 2] = q;
        tvertex[faceMapCounter * 2 + 1] = p;
      } else {
        qwarn("ASE: too many MESH_FACEMAPVERT entries; current %d, max %d\n", faceMapCounter, vertices);
      }
      faceMapCounter++;
    } else if (t == "*MESH_NUMCVERTEX") {
      int n = r.Bounded(r.NextEval(), kMinEntryBytes);
      if (n > 0) {
        workColor.assign(size_t(n) * 3, 0.0f);
        if (!vcolor && vertices > 0) {
          vcolor = Alloc<float>(long(vertices) * 3);
          if (!vcolor) qerr("?vcolor");
        }
      }
    } else if (t == "*MESH_VERTCOL") {
      int i = r.NextInt();
      float c[3];
      for (float& x : c) x = r.NextFloat();
      if (i >= 0 && size_t(i) * 3 < workColor.size()) std::memcpy(&workColor[size_t(i) * 3], c, sizeof c);
    } else if (t == "*MESH_CFACE") {
      int f = r.NextInt();
      int a[3];
      for (int& x : a) x = r.NextInt();
      int n = int(workColor.size() / 3);
      // A corner with a colour number out of range is left as allocated, without a message.
      for (int c = 0; vcolor && FaceInside(f, vertices) && c < 3; c++)
        if (a[c] >= 0 && a[c] < n)
          std::memcpy(&vcolor[(f * 3 + c) * 3], &workColor[size_t(a[c]) * 3], 3 * sizeof(float));
    } else if (t == "*MATERIAL_REF") {
      materialRef = r.NextInt();
    } else if (t == "*MESH_MAPPINGCHANNEL") {
      // Further mapping channels repeat the *MESH_TVERT and *MESH_TFACE keywords; read here, they
      // would write over the coordinates of the first one.
      r.SkipBlock(-1);
    }
    if (!r.Next(&t)) {
      qwarn("DGeodImportASE: unexpected EOF");
      return false;
    }
  }

  // Texture tiling and offset of the material, about the middle of the map.
  if (DMaterial* m = GetMaterial(0)) {
    // Changes the coordinates in place, so it must run once, after all corners are filled. With
    // tiling 2 and offset 0.25, u = 0.75 becomes 0.25 * 2 + 0.5 - 0.5 = 0.5; tiling 1 and offset 0
    // leave it as it is.
    if (tvertex) {
      const float ut = m->uv[DMaterial::UV_U_TILING], vt = m->uv[DMaterial::UV_V_TILING];
      const float uo = m->uv[DMaterial::UV_U_OFFSET], vo = m->uv[DMaterial::UV_V_OFFSET];
      for (int i = 0; i < vertices; i++) {
        float& u = tvertex[i * 2];
        float& v = tvertex[i * 2 + 1];
        u = (u - 0.5f) * ut + 0.5f - ut * uo;
        v = (v - 0.5f) * vt + 0.5f - vt * vo;
      }
    } else {
      qwarn("DGeobImportASE: file %s has no texture coordinates", r.fileName.cstr());
    }
  }
  return true;
}
