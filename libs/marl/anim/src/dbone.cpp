/*
 * Each bone holds its children in a fixed-size array and owns them: AddChild creates and links a
 * child, and the destructor deletes the whole subtree. Find, IsAncestorOf and Paint recurse
 * downwards through the same array. Paint draws from the world matrices as they stand, so these
 * must be up to date first.
 */
#include <marl/dbone.h>
#include <tessel/qcolor.h>

#include <GL/gl.h>

#include <cstring>

DBone::DBone() : length(0), childCount(0), parent(nullptr), index(0), trackIndex(-1), child() {}

DBone::DBone(const char* n, DBone* p)
    : length(0), childCount(0), parent(p), name(n ? n : ""), index(0), trackIndex(-1), child() {}

DBone::~DBone() {
  for (int i = 0; i < childCount; i++) delete child[i];
}

DBone* DBone::AddChild(const char* n) {
  // A full bone creates nothing and returns null, so callers must check the result.
  if (childCount >= MAX_CHILDREN) return nullptr;
  DBone* b = new DBone(n, this);
  child[childCount++] = b;
  return b;
}

DBone* DBone::Find(const char* n) {
  if (!n) return nullptr;
  if (std::strcmp(name.cstr(), n) == 0) return this;
  // Direct children are compared before any subtree is entered, so a child wins over a deeper bone
  // of the same name below an earlier sibling.
  for (int i = 0; i < childCount; i++)
    if (std::strcmp(child[i]->name.cstr(), n) == 0) return child[i];
  for (int i = 0; i < childCount; i++)
    if (DBone* b = child[i]->Find(n)) return b;
  return nullptr;
}

bool DBone::IsAncestorOf(const DBone* bone) const {
  for (int i = 0; i < childCount; i++)
    if (child[i] == bone || child[i]->IsAncestorOf(bone)) return true;
  return false;
}

void DBone::TranslateRelative(float dx, float dy, float dz) {
  relBind.Translate(dx, dy, dz);
}

void DBone::Paint(const DMatrix4* m, const QColor* color) const {
  GLboolean lighting = glIsEnabled(GL_LIGHTING), texture = glIsEnabled(GL_TEXTURE_2D),
            depth = glIsEnabled(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);

  DMatrix4 mw;
  if (m)
    m->MultiplyTo(world, &mw);
  else
    mw = world;
  DVector3 tip, origin;
  // A bone runs along its own x axis; one of length 0 is drawn 0.5 long so that it still shows.
  mw.TransformPoint(DVector3(length != 0 ? length : 0.5f, 0, 0), &tip);
  mw.TransformPoint(DVector3(0, 0, 0), &origin);

  if (color)
    glColor3f(float(color->GetR()) / 255, float(color->GetG()) / 255, float(color->GetB()) / 255);
  else if (parent)
    glColor3f(1, 1, 1);
  else
    glColor3f(0, 0, 1);
  glBegin(GL_LINES);
  glVertex3f(tip.x, tip.y, tip.z);
  glVertex3f(origin.x, origin.y, origin.z);
  glEnd();

  glPointSize(5);
  if (parent)
    glColor3f(0, 1, 0);
  else
    glColor3f(1, 0, 0);
  glBegin(GL_POINTS);
  glVertex3f(origin.x, origin.y, origin.z);
  glEnd();
  glPointSize(1);

  if (lighting) glEnable(GL_LIGHTING);
  if (texture) glEnable(GL_TEXTURE_2D);
  if (depth) glEnable(GL_DEPTH_TEST);

  // The colour is not passed on: it tints only the bone Paint was called on, while its descendants
  // get white lines.
  for (int i = 0; i < childCount; i++) child[i]->Paint(m, nullptr);
}
