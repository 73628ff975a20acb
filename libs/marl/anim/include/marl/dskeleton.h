// DSkeleton: the bone tree of a skinned model and the flat bone-matrix array
// that the skinning shaders read (their "boneMatrixArray": three rows of four
// floats per bone, at the bone's index times 12).
//
// Loaded from the skeleton section of a model's .anim file ("BONS" ...
// "BOES"); the skin and animation sections follow it in the same file. The
// owner (the model, an animated object) updates and paints it on its own
// thread; no shared state.
#pragma once

#include <cstdint>

class DAnimMixer;
class DBone;
class DMatrix4;
class DVector3;
class QColor;
class QFile;

class DSkeleton {
 public:
  // Bones a loaded skeleton may hold; further bones are refused as a bone
  // whose parent is full is.
  static constexpr int MAX_BONES = 4096;

  DSkeleton();
  ~DSkeleton();
  DSkeleton(const DSkeleton&) = delete;
  DSkeleton& operator=(const DSkeleton&) = delete;

  // Deletes the bone tree and the matrix array.
  void Clear();
  // Takes ownership; a second root is reported and refused (and deleted).
  void SetRoot(DBone* bone);
  DBone* GetRoot() const { return root; }
  DBone* FindBone(const char* name) const;
  // The root's absolute bind matrix becomes m times it.
  void Transform(const DMatrix4& m);
  // Moves the root's relative bind matrix.
  void Translate(const DVector3& v);

  // Numbers the bones in pre-order and (re)builds the matrix array.
  void BuildMatrixArray();
  // Refills the matrix array from the current world matrices.
  void UpdateBoneMatrixArray();
  const float* GetBoneMatrixArray() const { return matrixArray; }
  int GetBoneCount() const { return boneCount; }

  // Recomputes the animation matrices of the animated bones from the mixer
  // (null: they stay) and the world matrices of all bones.
  void ApplyAnimation(DAnimMixer* mixer);
  void UpdatePaintMatrices();
  // Draws the bones (m null: the identity). Needs a current OpenGL context.
  void Paint(const DMatrix4* m, const QColor* color) const;

  // The skeleton section. Load answers false (the skeleton unchanged) when
  // the section does not start here; otherwise it answers true, also for a
  // section without bones (no root).
  bool Load(QFile* file);
  bool Save(QFile* file) const;

 private:
  void ReadBone(QFile* file, int* bonesRead);
  // Deletes a bone tree without recursion (a loaded chain may be long).
  static void DeleteTree(DBone* top);
  void FillMatrix(const DBone* bone);

  DBone* root;
  float* matrixArray;  // 12 floats per bone (qcalloc)
  int32_t boneCount;
};
