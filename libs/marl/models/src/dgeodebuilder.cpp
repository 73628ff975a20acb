/*
 * Collects geometry in builder records and turns them into a DGeode with a single material.
 * MakeGeob hands out records that the builder keeps and deletes in its destructor, so callers must
 * not delete them. Build copies the record arrays, which leaves the builder and the finished model
 * without shared geometry memory.
 */
#include <marl/dbitmaptexture.h>
#include <marl/dbuildergeob.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodebuilder.h>
#include <marl/dmaterial.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

#include <cstring>

DGeodeBuilder::~DGeodeBuilder() {
  for (int i = 0; i < geobs; i++) delete geob[i];
}

DBuilderGeob* DGeodeBuilder::MakeGeob() {
  if (geobs >= MAX_GEOBS) {
    qwarn("DGeodeBuilder::MakeGeob() out of geobs (max=%d)", int(MAX_GEOBS));
    return nullptr;
  }
  DBuilderGeob* g = new DBuilderGeob();
  // A record that fails IsValid is deleted before it gets a slot, so geob[0..geobs-1] holds usable
  // records.
  if (!g->IsValid()) {
    qwarn("DGeodeBuilder::MakeGeob(); out of memory");
    delete g;
    return nullptr;
  }
  geob[geobs++] = g;
  return g;
}

namespace {
void* Copy(const void* src, long bytes) {
  void* p = qmalloc(bytes);
  if (p) std::memcpy(p, src, size_t(bytes));
  return p;
}
}  // namespace

DGeode* DGeodeBuilder::Build(const char* modelName, const char* imageFile) {
  // The material and its texture from the image (a stub checker when the
  // image cannot be read).
  DMaterial* mat = new DMaterial();
  DBitMapTexture* tex = new DBitMapTexture(imageFile ? imageFile : "");
  DGeode* model = new DGeode(modelName);
  if (!mat->GetTexture(0)) {
    mat->SetTexture(0, tex);
    mat->SetTextureCount(1);
  } else {
    if (tex->Detach()) delete tex;
  }
  model->material[0] = mat;
  model->materials = 1;
  // Sizes are bytes per vertex: 12 is three floats, 8 is two floats, and 2 is one 16-bit index.
  const long cap = DBuilderGeob::CAPACITY;
  for (int i = 0; i < geobs; i++) {
    const DBuilderGeob* b = geob[i];
    DGeob* g = model->AddGeob();
    // The arrays keep the records' full capacity, copied whole.
    g->vertex = static_cast<float*>(Copy(b->vertex, cap * 12));
    g->index = static_cast<uint16_t*>(Copy(b->index, cap * 2));
    g->tvertex = static_cast<float*>(Copy(b->tvertex, cap * 8));
    g->normal = static_cast<float*>(Copy(b->normal, cap * 12));
    g->vcolor = static_cast<float*>(Copy(b->vcolor, cap * 12));
    if (!g->vertex || !g->index || !g->tvertex || !g->normal || !g->vcolor) {
      qwarn("DGeodeBuilder::Build(%s); out of memory", modelName ? modelName : "");
      delete model;
      return nullptr;
    }
    g->vertices = g->indices = b->vertices;
    g->bursts = 1;
    g->burstStart[0] = 0;
    // Burst counts are stored times the vertices per primitive: 6 vertices give 18, and dividing
    // by burstVperP (3) gives the 6 indices back.
    g->burstCount[0] = b->vertices * 3;
    g->burstMtlID[0] = 0;
    g->burstVperP[0] = 3;
    g->materialRef = 0;
    g->ComputeBounds();
  }
  return model;
}

void DGeodeBuilder::DetachArrays(DGeode* model) {
  if (!model || model->geobs < 1) return;
  DGeob* g = model->geob[0];
  // The index array stays attached to the geob.
  g->vertex = g->normal = g->tvertex = g->vcolor = nullptr;
}
