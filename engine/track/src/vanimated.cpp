/*
 * Holds the pose and the model that the other animated objects build on. Position and orientation
 * are the source and UpdateMatrix derives the matrix from them, so code that changes either one
 * directly has to call it afterwards. LoadOffsets reads the pose from the settings, loads the
 * model, may move its vertices to their centre, and hands the matrix to the model's node. Update,
 * PaintDebug and Command do nothing at this level.
 */
#include <engine/track/vanimated.h>

#include <dynel/pnewtonbody.h>
#include <engine/track/venv.h>
#include <engine/track/vmovablebody.h>
#include <engine/track/vtrackmodel.h>
#include <marl/dbox.h>
#include <marl/dgeode.h>
#include <marl/dgl.h>
#include <tessel/qinfo.h>
#include <world/worldgeodenode.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

// Models are shared by file, and moving one to its centre moves it for
// every user: the first user moves it and notes by how much, later users
// of the same model take that centre instead of moving it again.
std::map<const DGeode*, DVector3>& MovedModels() {
  static std::map<const DGeode*, DVector3> moved;
  return moved;
}

}  // namespace

VAnimated::~VAnimated() {
  DeleteModel();
}

// A shared model is let go, not deleted. The flag describes the model held now, so it must not
// change before this has run.
void VAnimated::DeleteModel() {
  if (model && !(flags & FLAG_MODEL_SHARED)) delete model;
  model = nullptr;
}

void VAnimated::Update(const int* /*deltaMs*/) {}

void VAnimated::PaintDebug(const QColor* /*colour*/) {}

void VAnimated::Command(const qstring& /*text*/) {}

void VAnimated::Reset() {
  if (model) model->SetNodeMatrix(matrix);
}

bool VAnimated::AttachModel(VTrackModel* model_, const DVector3* position_) {
  position = position_ ? *position_ : DVector3();
  DeleteModel();
  model = model_;
  return true;
}

float VAnimated::GetGravity() const {
  return context.environment ? context.environment->GetGravity() : Venv::DEFAULT_GRAVITY;
}

// Elements 12 to 14 are the translation of a column-major matrix, the layout OpenGL takes.
void VAnimated::UpdateMatrix() {
  matrix.FromQuaternion(orientation);
  matrix.m[12] = position.x;
  matrix.m[13] = position.y;
  matrix.m[14] = position.z;
}

void VAnimated::SetPosition(const DVector3& p) {
  position = p;
  UpdateMatrix();
}

void VAnimated::SetRotation(const DQuaternion& q) {
  orientation = q;
  UpdateMatrix();
}

bool VAnimated::LoadOffsets(QInfo& info, const char* prefix, const char* name_) {
  DeleteModel();
  char key[512];
  // Prefix p and name n give keys such as "p.n.rot_dyn.w". The calls share one buffer, which works
  // because each has read its value before the next overwrites it.
  auto read = [&](const char* suffix, float def) {
    std::snprintf(key, sizeof(key), "%s.%s%s", prefix, name_, suffix);
    return info.GetFloat(key, def);
  };
  orientation =
      DQuaternion(read(".rot_dyn.w", 1), read(".rot_dyn.x", 0), read(".rot_dyn.y", 0), read(".rot_dyn.z", 0));
  position = DVector3(read(".offset_dyn.x", 0), read(".offset_dyn.y", 0), read(".offset_dyn.z", 0));
  model = new VTrackModel(context.scene);
  // The new model belongs to this object. DeleteModel above still needed the old value of the
  // flag.
  flags &= ~uint32_t(FLAG_MODEL_SHARED);
  if (!model->Load(info, prefix, name_, context.folder, context.archive)) {
    DeleteModel();
    return false;
  }
  model->Enable();
  UpdateMatrix();
  DGeode* geode = model->GetGeode();
  std::snprintf(key, sizeof(key), "%s.%s.trans_movable_to_zero", prefix, name_);
  if (info.GetBool(key, true) && geode) {
    flags |= FLAG_CENTRED;
    auto& moved = MovedModels();
    auto it = moved.find(geode);
    // A first user measures again even if there is an entry: entries are not removed here, so one
    // may stem from an earlier model at the same address.
    if (model->WasFirstUser() || it == moved.end()) {
      DBox box;
      geode->GetBoundingBox(&box);
      centre =
          DVector3((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2);
      // For a box from 2 to 6 in x the centre is 4: the vertices now run from -2 to 2 and the
      // position gains 4 below. Unrotated, the model stays where it was; rotated, it turns about
      // its own centre.
      geode->TranslateVertices(-centre.x, -centre.y, -centre.z);
      moved[geode] = centre;
    } else {
      centre = it->second;
    }
    position = position + centre;
    UpdateMatrix();
    model->SetNodeMatrix(matrix);
    if (model->GetGeodeNode()) model->GetGeodeNode()->UpdateBoundingBox();
  } else {
    flags &= ~uint32_t(FLAG_CENTRED);
    centre = DVector3();
    model->SetNodeMatrix(matrix);
  }
  return true;
}

void VAnimated::PaintBodyOutline(const VMovableBody* body, const QColor* colour) {
  if (!body) return;
  const DGL& gl = DGL::Get();
  const bool lighting = gl.IsEnabled(GL_LIGHTING), depth = gl.IsEnabled(GL_DEPTH_TEST),
             texture = gl.IsEnabled(GL_TEXTURE_2D);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_TEXTURE_2D);
  if (colour)
    gl.Color3f(colour->GetR() / 255.0f, colour->GetG() / 255.0f, colour->GetB() / 255.0f);
  else
    gl.Color3f(1, 1, 1);
  DMatrix4 m;
  body->GetKitMatrix(&m);
  DMatrix4 shape;
  if (body->hasOffsetRotation) shape.FromQuaternion(body->offsetRotation);
  shape.m[12] = body->offset.x;
  shape.m[13] = body->offset.y;
  shape.m[14] = body->offset.z;
  // The shape's offset applies inside the body's frame, so it is multiplied in after the body's
  // pose.
  m.Multiply(shape);
  gl.PushMatrix();
  gl.MultMatrixf(m.m);
  gl.Begin(GL_LINES);
  const DVector3& s = body->GetShapeSize();
  if (body->GetShapeCode() == PRigidBody::SHAPE_BOX) {
    // The twelve edges of the box: for each axis the four edges along it.
    const float h[3] = {s.x / 2, s.y / 2, s.z / 2};
    for (int axis = 0; axis < 3; axis++)
      for (int k = 0; k < 4; k++) {
        // The two bits of k choose the signs on the other two axes. A size of (2, 4, 6) with axis
        // 0 and k = 1 gives the line from (-1, 2, -3) to (1, 2, -3).
        float a[3], b[3];
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        a[axis] = -h[axis];
        b[axis] = h[axis];
        a[u] = b[u] = (k & 1) ? h[u] : -h[u];
        a[v] = b[v] = (k & 2) ? h[v] : -h[v];
        gl.Vertex3f(a[0], a[1], a[2]);
        gl.Vertex3f(b[0], b[1], b[2]);
      }
  } else {
    // A sphere (or the hull's stand-in) as three rings of its radii.
    constexpr int kSegments = 24;
    const float r[3] = {s.x, s.y, s.z};
    for (int plane = 0; plane < 3; plane++)
      for (int i = 0; i < kSegments; i++) {
        // GL_LINES needs both ends of each 15 degree segment; the last one ends at a full turn and
        // closes the ring.
        for (int e = 0; e < 2; e++) {
          const float t = float(i + e) * 6.2831853f / kSegments;
          float p[3] = {0, 0, 0};
          const int u = plane, v = (plane + 1) % 3;
          p[u] = r[u] * std::cos(t);
          p[v] = r[v] * std::sin(t);
          gl.Vertex3f(p[0], p[1], p[2]);
        }
      }
  }
  gl.End();
  gl.PopMatrix();
  // The pivot is worked out from the initial pose, not the current one, so it is drawn after the
  // body's matrix has been popped.
  if (body->HasJoint()) {
    DMatrix4 r;
    r.FromQuaternion(body->GetInitialRotation());
    DVector3 pivot;
    r.TransformVector(body->jointPivotOffset, &pivot);
    const DVector3 p = body->GetInitialPosition() + pivot;
    gl.PointSize(10);
    gl.Color3f(0, 0, 1);
    gl.Begin(GL_POINTS);
    gl.Vertex3f(p.x, p.y, p.z);
    gl.End();
  }
  if (lighting) gl.Enable(GL_LIGHTING);
  if (depth) gl.Enable(GL_DEPTH_TEST);
  if (texture) gl.Enable(GL_TEXTURE_2D);
}
