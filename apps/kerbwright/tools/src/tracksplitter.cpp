/*
 * Cuts a track's geometry into one DOF file per material and square grid cell, and lists the files
 * in geometry.ini. Split() drives it: CollectMaterials() fills the material table,
 * SplitByMaterial() lays a grid over each material's geobs, SplitGeob() gathers a cell's triangles
 * in shared buffers, and MakeGeode() writes them as a model. The buffers serve one cell at a time
 * and must be cleared between cells. WriteShaderFile() uses the same material table, so it needs a
 * collection first.
 */
#include <kerbwright_tools/toolfilename.h>
#include <kerbwright_tools/toolprogress.h>
#include <kerbwright_tools/tracksplitter.h>

#include <engine/track/vtracknode.h>
#include <engine/track/vtrackvrml.h>
#include <marl/dbitmaptexture.h>
#include <marl/dbox.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodeoptimize.h>
#include <marl/dmaterial.h>
#include <marl/dshader.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Returns a new qcalloc() block with a copy of n elements, or null when memory runs out. One spare
// element is requested, so that the size isn't zero even for n = 0.
template <class T>
T* CopyArray(const T* from, int n) {
  T* p = static_cast<T*>(qcalloc(long(n) * long(sizeof(T)) + long(sizeof(T))));
  if (p && n > 0) std::memcpy(p, from, size_t(n) * sizeof(T));
  return p;
}

// The material a geob draws with, as the splitter sorts by it: its first
// sub-material for a multi material.
const DMaterial* GeobMaterial(const DGeob* g) {
  return g->GetMaterial(0);
}

}  // namespace

TrackSplitter::TrackSplitter(VTrackVRML* track_, DTexture* stub_, ToolProgress* progress_)
    : track(track_), progress(progress_) {
  if (stub_) {
    stub = stub_;
    // The splitter takes a reference of its own, so the destructor can give one back in the same
    // way for a passed and a self-made texture.
    stub->Attach();
  } else {
    // The new texture comes with its creator's reference, which is ours.
    stub = new DBitMapTexture("stub.tga");
  }
}

TrackSplitter::~TrackSplitter() {
  // Detach() tells whether the last reference is gone; the texture is deleted only then, since
  // others may still hold it.
  if (stub && stub->Detach()) delete stub;
}

void TrackSplitter::MapName(const DMaterial* m, qstring& out) {
  if (DTexture* t = m->GetTexture(0))
    out = t->GetName();
  else if (m->shader)
    out = m->shader->GetName();
  else
    out = "?shader?";
}

// Lists the track's materials by name: two nodes that each have an "asphalt" give one entry, made
// from the first. The entries point at the track's own materials, so the track must stay loaded
// while the table is in use.
int TrackSplitter::CollectMaterials() {
  materials.clear();
  bool full = false;
  for (int i = 0; track && i < track->GetNodeCount(); i++) {
    const VTrackNode* n = track->GetNode(i);
    if (!n || !n->geode) continue;
    for (int j = 0; j < n->geode->GetMaterialCount(); j++) {
      DMaterial* m = n->geode->GetMaterial(j);
      if (!m) continue;
      bool known = std::any_of(materials.begin(), materials.end(), [m](const Entry& e) {
        return std::strcmp(e.material->GetName(), m->GetName()) == 0;
      });
      if (known) continue;
      if (int(materials.size()) >= MAX_MATERIALS) {
        if (!full)
          qwarn("TrackSplitter:CollectMaterials(); more than %d materials; the rest are left out",
                MAX_MATERIALS);
        // The scan goes on when the table is full, but warns only once.
        full = true;
        continue;
      }
      Entry e{m, qstring()};
      MapName(m, e.mapName);
      materials.push_back(e);
    }
  }
  return int(materials.size());
}

bool TrackSplitter::Split() {
  written = failures = 0;
  cancelled = false;
  if (!QIsDirectory(outFolder.cstr()) && !QCreateDir(outFolder.cstr())) {
    qwarn("TrackSplitter:Split(); can't make folder '%s'", outFolder.cstr());
    failures++;
    return false;
  }
  qstring iniName(outFolder);
  iniName += "/geometry.ini";
  // Has to exist before the loop below, because SplitByMaterial() records each written model in
  // it.
  ini = std::make_unique<QInfo>(iniName.cstr(), QInfo::QUIET);

  CollectMaterials();
  qdbg("Found %d materials\n", GetMaterialCount());
  for (int i = 0; i < GetMaterialCount(); i++)
    qdbg("mat[%d]=%s\n", i, materials[size_t(i)].material->GetName());

  // Stands in when there is no progress window, so the loop needs no null checks.
  NullToolProgress none;
  ToolProgress& p = progress ? *progress : none;
  p.Open("Splitting...", "Splitting DOF files by material and location.");
  for (int i = 0; i < GetMaterialCount(); i++) {
    p.SetText(materials[size_t(i)].material->GetName());
    p.SetProgress(i + 1, GetMaterialCount());
    SplitByMaterial(i);
    if (p.Poll()) {
      cancelled = true;
      break;
    }
  }
  p.Close();

  // Also reached after a cancel, so that models already written are still listed.
  if (ini->IsModified() && !ini->Write()) {
    qwarn("TrackSplitter:Split(); can't write '%s'", iniName.cstr());
    failures++;
  }
  // Written above: the tree must not write itself a second time.
  ini.reset();
  return !cancelled && failures == 0;
}

void TrackSplitter::SplitByMaterial(int index) {
  if (index < 0 || index >= GetMaterialCount()) return;
  // Both grid dimensions divide by the cell size, so it is raised to the minimum before any use.
  if (cellSize < MIN_CELL_SIZE) cellSize = MIN_CELL_SIZE;
  const char* matName = materials[size_t(index)].material->GetName();
  qdbg("SplitByMaterial(%d) (%s)\n", index, matName);
  if (!IsSafeOutputName(matName)) {
    qwarn("TrackSplitter:SplitByMaterial(); material name '%s' can't be a file name; skipped", matName);
    failures++;
    return;
  }

  // The geobs of this material, and the box over them.
  struct Piece {
    const DGeob* geob;
    uint32_t flags;
  };
  std::vector<Piece> pieces;
  float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
  for (int i = 0; track && i < track->GetNodeCount(); i++) {
    const VTrackNode* n = track->GetNode(i);
    if (!n || !n->geode) continue;
    for (int j = 0; j < n->geode->GetGeobCount(); j++) {
      const DGeob* g = n->geode->GetGeob(j);
      const DMaterial* m = g ? GeobMaterial(g) : nullptr;
      // Geobs without vertices are left out, so they can't affect the box that sets the size of
      // the grid.
      if (!m || std::strcmp(m->GetName(), matName) != 0 || g->vertices <= 0) continue;
      DBox box;
      g->GetBoundingBox(&box);
      if (pieces.empty()) {
        // The first box sets the limits directly. Starting from the zeros would stretch the grid
        // to the origin.
        minX = box.min.x, minZ = box.min.z, maxX = box.max.x, maxZ = box.max.z;
      } else {
        minX = std::min(minX, box.min.x), minZ = std::min(minZ, box.min.z);
        maxX = std::max(maxX, box.max.x), maxZ = std::max(maxZ, box.max.z);
      }
      pieces.push_back({g, n->flags});
    }
  }
  if (pieces.empty()) return;

  // The grid starts one metre before the box; the extra metre is counted in,
  // so that a centre in the box's last metre still falls into a cell.
  const int nx = int((maxX - minX + 1) / cellSize) + 1;
  // With a cell size of 100 and a box from 0 to 250, 251 / 100 is cut to 2, plus 1 makes 3 cells.
  // They start at -1, 99 and 199 and reach to 299.
  const int nz = int((maxZ - minZ + 1) / cellSize) + 1;
  ClearBuffers();
  uint32_t flagSum = 0;
  for (int cx = 0; cx < nx; cx++) {
    for (int cz = 0; cz < nz; cz++) {
      const float x0 = cellSize * float(cx) + minX - 1;
      const float z0 = cellSize * float(cz) + minZ - 1;
      for (const Piece& piece : pieces) {
        SplitGeob(piece.geob, x0, z0);
        flagSum |= piece.flags;
      }
      // A cell without triangles gets no file and no entry.
      if (vertexCount == 0) continue;
      char cellName[64];
      std::snprintf(cellName, sizeof(cellName), "cell_%d_%d", cx, cz);
      if (MakeGeode(index, cellName)) {
        // Only a model that exists is listed.
        char key[1200], file[1200];
        // Material "grass" in cell 2, 0 gives the key "objects.grasscell_2_0.file" with the value
        // "grass_cell_2_0.dof". The file name has to match the one MakeGeode() builds.
        std::snprintf(key, sizeof(key), "objects.%s%s.file", matName, cellName);
        std::snprintf(file, sizeof(file), "%s_%s.dof", matName, cellName);
        ini->SetString(key, file);
        std::snprintf(key, sizeof(key), "objects.%s%s.flags", matName, cellName);
        ini->SetInt(key, int(flagSum));
        written++;
      } else {
        failures++;
      }
      ClearBuffers();
      flagSum = 0;
    }
  }
}

void TrackSplitter::ClearBuffers() {
  pos.clear();
  tex.clear();
  nrm.clear();
  vertexCount = 0;
  warnedFull = false;
}

// Adds the triangles whose centre lies in the cell at x0, z0 to the buffers. Only x and z decide;
// height plays no part. Triangles are not cut at the cell border, so a model can reach beyond its
// cell.
void TrackSplitter::SplitGeob(const DGeob* g, float x0, float z0) {
  if (!g || !g->vertex || !g->index) return;
  const int triangles = g->indices / 3;
  for (int t = 0; t < triangles; t++) {
    const uint16_t* tri = g->index + 3 * t;
    // A triangle that refers to a vertex outside the geob is dropped before the arrays are read.
    if (tri[0] >= g->vertices || tri[1] >= g->vertices || tri[2] >= g->vertices) continue;
    float cx = 0, cz = 0;
    for (int k = 0; k < 3; k++) {
      cx += g->vertex[3 * tri[k]];
      cz += g->vertex[3 * tri[k] + 2];
    }
    cx /= 3;
    cz /= 3;
    // The lower edge belongs to the cell and the upper one doesn't, so a centre on a border isn't
    // taken twice. With cells of 100 from -1, a centre at 99 goes to the second.
    if (cx < x0 || cx >= x0 + cellSize || cz < z0 || cz >= z0 + cellSize) continue;
    if (vertexCount + 3 > MAX_VERTICES) {
      // Triangles are kept whole: a full cell drops all three vertices.
      for (int k = 0; k < 3; k++) qwarn("TrackSplitter:SplitGeob(); out of vertices (max=%d)", MAX_VERTICES);
      continue;
    }
    for (int k = 0; k < 3; k++) {
      const int v = tri[k];
      pos.insert(pos.end(), g->vertex + 3 * v, g->vertex + 3 * v + 3);
      // Missing texture coordinates and normals get default values, because the three buffers must
      // stay in step: MakeGeode() reads them at the same vertex offsets.
      if (g->tvertex)
        tex.insert(tex.end(), g->tvertex + 2 * v, g->tvertex + 2 * v + 2);
      else
        tex.insert(tex.end(), {0.0f, 0.0f});
      if (g->normal)
        nrm.insert(nrm.end(), g->normal + 3 * v, g->normal + 3 * v + 3);
      else
        nrm.insert(nrm.end(), {0.0f, 1.0f, 0.0f});
      vertexCount++;
    }
  }
}

bool TrackSplitter::MakeGeode(int index, const char* cellName) {
  if (index < 0 || index >= GetMaterialCount() || vertexCount <= 0) return false;
  const DMaterial* trackMat = materials[size_t(index)].material;
  const char* matName = trackMat->GetName();
  qdbg("MakeGeode(%s) with %d vertices\n", matName, vertexCount);
  if (!IsSafeOutputName(matName) || !IsSafeOutputName(cellName)) return false;

  char name[1200];
  std::snprintf(name, sizeof(name), "%s_%s", matName, cellName);
  DGeode geode(name);
  // A copy of the track's material: the model owns it, and the stub texture
  // goes into the copy, not into the loaded track.
  DMaterial* mat = new DMaterial(*trackMat);
  if (!mat->GetTexture(0) && stub) {
    // The copied material gets a reference of its own to the stub, besides the one the splitter
    // keeps until its destructor.
    stub->Attach();
    mat->SetTexture(0, stub);
    if (mat->GetTextureCount() < 1) mat->SetTextureCount(1);
  }
  geode.material[0] = mat;
  geode.materials = 1;

  // 16-bit indices: pieces of at most 65,535 vertices (whole triangles).
  for (int first = 0; first < vertexCount; first += MAX_PIECE_VERTICES) {
    // A cell of 90,000 vertices would give pieces of 65,535 and 24,465. Both divide by three, so
    // no triangle is split between geobs.
    const int n = std::min(MAX_PIECE_VERTICES, vertexCount - first);
    DGeob* g = geode.AddGeob();
    if (!g) {
      qwarn("TrackSplitter:MakeGeode(%s); too many pieces", name);
      return false;
    }
    g->vertices = n;
    g->vertex = CopyArray(pos.data() + 3 * first, 3 * n);
    g->normal = CopyArray(nrm.data() + 3 * first, 3 * n);
    g->tvertex = CopyArray(tex.data() + 2 * first, 2 * n);
    g->index = static_cast<uint16_t*>(qcalloc(long(n) * 2 + 2));
    if (!g->vertex || !g->normal || !g->tvertex || !g->index) {
      qwarn("TrackSplitter:MakeGeode(%s); out of memory", name);
      return false;
    }
    // The indices just count up, since SplitGeob() has already written out every triangle corner
    // as its own vertex, in order.
    for (int i = 0; i < n; i++) g->index[i] = uint16_t(i);
    g->indices = n;
    g->materialRef = 0;
    g->bursts = 1;
    g->burstStart[0] = 0;
    // Holds three for each index, not one: 300 indices give a burst count of 900.
    g->burstCount[0] = 3 * n;
    g->burstMtlID[0] = 0;
    g->burstVperP[0] = 3;
  }
  DGeodeOptimize(&geode);

  char path[1400];
  std::snprintf(path, sizeof(path), "%s/%s.dof", outFolder.cstr(), name);
  QFile f(path, QFile::WRITE);
  if (!f.IsOpen()) {
    qwarn("TrackSplitter:MakeGeode(); can't write '%s'", path);
    return false;
  }
  if (!geode.ExportDOF(&f)) {
    qwarn("TrackSplitter:MakeGeode(); writing '%s' failed", path);
    return false;
  }
  return true;
}

// Writes a shader block with a map for each collected material. Before CollectMaterials() or
// Split() has run, the table is empty and only the header comes out.
bool TrackSplitter::WriteShaderFile() {
  qstring path(outFolder);
  path += "/track.shd";
  FILE* f = QFOpen(path.cstr(), "wb");
  if (!f) {
    qwarn("TrackSplitter:WriteShaderFile(); can't write '%s'", path.cstr());
    return false;
  }
  std::fprintf(f, ";\n; Default shader file generated by Kerbwright Splitter - %d materials\n;\n",
               GetMaterialCount());
  auto oneLine = [](const char* t) {
    for (; *t; t++)
      if (*t == '\n' || *t == '\r') return false;
    return true;
  };
  for (const Entry& e : materials) {
    // A name with a line break would add lines of its own to the file.
    if (!oneLine(e.material->GetName()) || !oneLine(e.mapName.cstr())) {
      qwarn("TrackSplitter:WriteShaderFile(); material name or map of '%s' spans lines; left out",
            e.material->GetName());
      continue;
    }
    std::fprintf(f, "shader_%s\n{\n", e.material->GetName());
    std::fprintf(f, "  layer0\n  {\n");
    std::fprintf(f, "    map=%s\n", e.mapName.cstr());
    std::fprintf(f, "  }\n");
    std::fprintf(f, "}\n");
  }
  // The error state must be read before the file is closed, as the handle can't be used
  // afterwards.
  bool ok = std::ferror(f) == 0;
  QFClose(f);
  return ok;
}
