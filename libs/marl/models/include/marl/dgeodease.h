// ASE (3ds Max ASCII scene export) import: DGeode::ImportASE reads the
// materials and geometry objects of an export into a model (declared with
// the model, DGeode and DGeob), turning the exporter's z-up coordinates into
// the library's y-up: a position or normal (x, y, z) of the file becomes
// (x, z, -y). Every face gets three vertices of its own (the optimiser
// welds them later), bursts follow the faces' material ids, and multi/sub
// materials are flattened to their first level.
//
// A geob addresses at most 65,536 vertices: faces past that limit are
// dropped (reported, with an "Index limit exceeded" message once per
// import); split such objects in the modelling tool.
//
// The helpers below work on a QFile; ASEMergeFiles joins the exports of a
// folder into one file and ASEImportSkin reads a skinning and animation
// export made for an imported piece.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class DAnimation;
class DGeob;
class DSkeleton;
class DSkin;
class QFile;

// Skips tokens, counting "{" and "}" from depth, up to and including the
// first "}" met at depth 0.
void ASESkipBlock(QFile* file, int depth);
// Reads lines until one contains "*SUBMATERIAL" (true) or "*GEOMOBJECT"
// (false) or the file ends (false).
bool ASEHasSubMaterials(const char* fileName);

// Joins every ".ase" file of the folder (at most 100, the output itself
// left out) into outputFile: one material list with the materials
// renumbered, then every geometry object with its material reference
// renumbered. The merged files are deleted only after the output was
// written whole. False when nothing could be merged or the output could not
// be written (the inputs then stay).
bool ASEMergeFiles(const char* folder, const char* outputFile);

// Bones a skinning export may define.
constexpr int ASE_MAX_BONES = 50;

// Reads a skinning and animation export for the piece that ImportASE read
// last (corners: that import's corner table, the source vertex of every
// corner). Without a root in skeleton the bones are built from the file;
// otherwise the file's bones must match the skeleton's by count and names.
// The skin gets the piece's vertices with up to four weights each; the
// animation gets one sequence named sequenceName with one track per bone
// that has keys. On errors (shown in a message titled "Error" and reported)
// everything the reader made is deleted and the answer is false.
bool ASEImportSkin(const char* fileName, const DGeob* geob, const std::vector<int32_t>& corners,
                   DSkeleton* skeleton, DSkin* skin, DAnimation* animation, const char* sequenceName);
