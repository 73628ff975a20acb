/*
 * Keeps a model together as geobs, materials and lower detail levels, and does whole-model work by
 * handing it on to each geob. AddGeob fills the geob slots from 0 without gaps, and the loops up
 * to geobs rely on that. Scaling, turning, moving and the mark flags also go down into the detail
 * levels, while painting, normals, tangents and the index check stay with this model. Deleting a
 * model frees its geobs and materials, and its levels too unless FLAG_LODS_NOT_OWNED is set, as it
 * is in a clone.
 */
#include "ddofformat.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <tessel/qbytereader.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qos.h>

#include <vector>

DGeode::DGeode(const char* n) {
  if (n) name = n;
}

DGeode::~DGeode() {
  Clear();
}

void DGeode::Clear() {
  if (!(flags & FLAG_LODS_NOT_OWNED)) {
    // Starts at 1 because slot 0 can hold the model itself, as Clone sets it. The test against
    // this covers the other slots: deleting the model from its own destructor would free it twice.
    for (int i = 1; i < MAX_LODS; i++) {
      if (lodModel[i] && lodModel[i] != this) delete lodModel[i];
      lodModel[i] = nullptr;
    }
  }
  for (int i = 0; i < MAX_GEOBS; i++) {
    delete geob[i];
    geob[i] = nullptr;
  }
  ClearMaterials();
}

// The model owns the new geob and frees it in Clear. A full list gives null, which callers have to
// test.
DGeob* DGeode::AddGeob() {
  if (geobs >= MAX_GEOBS) {
    qwarn("DGeode:AddGeob(%s); max (%d) reached", GetName(), int(MAX_GEOBS));
    return nullptr;
  }
  DGeob* g = new DGeob(this);
  geob[geobs++] = g;
  return g;
}

void DGeode::SetMapPath(const char* folder) {
  mapPath = folder ? folder : "";
}

// Looks in the map folder, then in "images/", and last gives back the bare name without testing
// that it exists. With map path "maps" and image "a.tga" the order is "maps/a.tga",
// "images/a.tga", "a.tga"; an empty map path skips the first.
void DGeode::FindImage(const char* imageName, qstring& out) const {
  qstring path;
  if (mapPath.IsNotEmpty()) {
    path = mapPath;
    path += "/";
    path += imageName;
    if (QFileExists(path.cstr())) {
      out = path;
      return;
    }
  }
  path = "images/";
  path += imageName;
  if (QFileExists(path.cstr())) {
    out = path;
    return;
  }
  out = imageName;
}

void DGeode::GetBoundingBox(DBox* out) {
  // Only geobs with vertices widen the box; a model without any vertex
  // keeps the empty start box (its middle, the centre, is the origin).
  DBox b(DVector3(EMPTY_BOX, EMPTY_BOX, EMPTY_BOX), DVector3(-EMPTY_BOX, -EMPTY_BOX, -EMPTY_BOX));
  bool any = false;
  for (int i = 0; i < geobs; i++) {
    if (!geob[i] || geob[i]->vertices <= 0) continue;
    DBox gb;
    geob[i]->GetBoundingBox(&gb);
    if (!any) {
      b = gb;
      any = true;
    } else {
      b.Union(gb);
    }
  }
  // Besides filling out, the call refreshes center: x from -2 to 6 gives 2.
  center.Set((b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f);
  *out = b;
}

void DGeode::ScaleVertices(float fx, float fy, float fz) {
  for (int i = 0; i < geobs; i++) geob[i]->ScaleVertices(fx, fy, fz);
  for (int l = 1; l < MAX_LODS; l++)
    if (lodModel[l] && lodModel[l] != this) lodModel[l]->ScaleVertices(fx, fy, fz);
}

void DGeode::RotateVertices(float a, float b, float c) {
  for (int i = 0; i < geobs; i++) geob[i]->RotateVertices(a, b, c);
  for (int l = 1; l < MAX_LODS; l++)
    if (lodModel[l] && lodModel[l] != this) lodModel[l]->RotateVertices(a, b, c);
}

void DGeode::RotateVerticesY(float a) {
  for (int i = 0; i < geobs; i++) geob[i]->RotateVerticesY(a);
  for (int l = 1; l < MAX_LODS; l++)
    if (lodModel[l] && lodModel[l] != this) lodModel[l]->RotateVerticesY(a);
}

void DGeode::TranslateVertices(float dx, float dy, float dz) {
  for (int i = 0; i < geobs; i++) geob[i]->TranslateVertices(dx, dy, dz);
  for (int l = 1; l < MAX_LODS; l++) {
    if (!lodModel[l]) break;
    if (lodModel[l] != this) lodModel[l]->TranslateVertices(dx, dy, dz);
  }
}

bool DGeode::CheckIndices() {
  for (int i = 0; i < geobs; i++)
    if (!geob[i]->CheckIndices()) return false;
  return true;
}

void DGeode::EnsureNormals() {
  for (int i = 0; i < geobs; i++) geob[i]->EnsureNormals();
}

void DGeode::EnsureTangents() {
  for (int i = 0; i < geobs; i++)
    if (!geob[i]->HasTangents()) geob[i]->EnsureTangents();
}

void DGeode::DeleteNormals() {
  for (int i = 0; i < geobs; i++) geob[i]->DeleteNormals();
}

void DGeode::SetGeobFlags(int bits) {
  bits &= DGeob::FLAG_MARK1 | DGeob::FLAG_MARK2;
  for (int l = 0; l < MAX_LODS; l++) {
    DGeode* m = l == 0 ? this : lodModel[l];
    if (!m) break;
    for (int i = 0; i < m->geobs; i++) m->geob[i]->flags |= bits;
  }
}

void DGeode::ClearGeobFlags(int bits) {
  bits &= DGeob::FLAG_MARK1 | DGeob::FLAG_MARK2;
  for (int l = 0; l < MAX_LODS; l++) {
    DGeode* m = l == 0 ? this : lodModel[l];
    if (!m) break;
    for (int i = 0; i < m->geobs; i++) m->geob[i]->flags &= ~bits;
  }
}

void DGeode::SetBurstColors(bool on) {
  if (on)
    flags |= FLAG_BURST_COLORS;
  else
    flags &= ~FLAG_BURST_COLORS;
}

DGeode* DGeode::Clone() const {
  DGeode* g = new DGeode(GetName());
  g->mapPath = mapPath;
  g->flags = flags;
  g->center = center;
  g->lodLevel = lodLevel;
  g->lodStart = lodStart;
  g->lodEnd = lodEnd;
  g->lodCenter = lodCenter;
  // The clone takes the same lower levels but never owns them: only the
  // source deletes them.
  g->flags |= FLAG_LODS_NOT_OWNED;
  g->lodModel[0] = g;
  for (int l = 1; l < MAX_LODS; l++) g->lodModel[l] = lodModel[l];
  // Each geob gets its own copy of the arrays, so that deleting either
  // model leaves the other whole.
  for (int i = 0; i < geobs; i++) {
    DGeob* c = g->AddGeob();
    if (!c || !c->CopyFrom(*geob[i])) {
      qwarn("DGeode:Clone(%s); out of memory", GetName());
      // The flag set above keeps this delete from taking the source's detail levels with it.
      delete g;
      return nullptr;
    }
  }
  CloneMaterialsInto(g);
  return g;
}

void DGeode::PaintGeometry() {
  for (int i = 0; i < geobs; i++) geob[i]->Paint();
  // Transparent bursts again, after every opaque one of the model.
  for (int i = 0; i < geobs; i++) {
    // The flag is on only during this Paint call; left set, it would still be on in the first pass
    // of the next PaintGeometry.
    geob[i]->flags |= DGeob::FLAG_TRANSPARENT_PASS;
    geob[i]->Paint();
    geob[i]->flags &= ~DGeob::FLAG_TRANSPARENT_PASS;
  }
}

void DGeode::ClearMaterials() {
  for (int i = 0; i < MAX_MATERIALS; i++) {
    delete material[i];
    material[i] = nullptr;
  }
}

// g must have no materials yet, since its slots are overwritten without a delete. Slot numbers
// stay the same, so an index found in the source also fits the copy.
void DGeode::CloneMaterialsInto(DGeode* g) const {
  for (int i = 0; i < materials; i++) g->material[i] = material[i] ? new DMaterial(*material[i]) : nullptr;
  g->materials = materials;
}

DMaterial* DGeode::FindMaterial(const char* n) const {
  for (int i = 0; i < materials; i++)
    if (material[i] && material[i]->name == n) return material[i];
  return nullptr;
}

// An unknown name gives 0, the same as a match in slot 0; FindMaterial tells the two apart by
// returning null.
int DGeode::FindMaterialIndex(const char* n) const {
  for (int i = 0; i < materials; i++)
    if (material[i] && material[i]->name == n) return i;
  return 0;
}

bool DGeode::ImportDOF(QFile* file) {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  int start = file->Tell();
  ddof::ReadRest(file, &bytes, &size);
  QByteReader r(bytes.get(), size);
  bool ok = ddof::ReadGeode(r, this, file->GetName());
  // ReadRest took the bytes up to the end of the file, so the position is set back to just after
  // those the model used, on failure too.
  file->Seek(start + int(r.Pos()));
  return ok;
}

bool DGeode::ExportDOF(QFile* file) {
  std::vector<uint8_t> bytes;
  // The model is built in memory first, so a failed WriteGeode leaves the file untouched. A short
  // write counts as failure.
  if (!ddof::WriteGeode(&bytes, this)) return false;
  return file->Write(bytes.data(), int(bytes.size())) == int(bytes.size());
}
