// VRML 2.0 (VRML 97) import and export of models.
//
// DGeode::ImportVRML (declared with the model) reads the subset that scenery
// exporters write: materials, image textures and indexed face sets with
// coordinates, normals and texture coordinates (fields in any order, commas
// and blanks alike as separators, "#" comments, DEF names). Transforms and
// every other node are ignored: positions are taken as the file gives them.
// Polygons become triangle fans; every triangle corner becomes a vertex of
// its own (the optimiser welds them later). VRML transparency 0 is opaque:
// a material's diffuse alpha is 1 - transparency.
//
// DGeodeExportVRML writes one Transform with one Shape per geob, optionally
// in the dialect of the VRL2VRML tool (CR LF line ends, MASTER and VRL_
// wrappers), or appended to an existing file without a header, so that
// several models can share one file.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class DGeob;
class DGeode;
class DMaterial;
class QFile;

enum : int {
  VRML_EXPORT_VRL2VRML = 0x1,  // the VRL2VRML tool's dialect
  VRML_EXPORT_APPEND = 0x2,    // append to the file, no header
};

// Polygons of an index list (runs up to the next 65535, which -1 becomes in
// 16-bit lists, or the end) as triangles: a fan (p0, p1, p2), (p0, p2, p3),
// ... for every polygon of three or more values; shorter ones are reported
// and dropped.
std::vector<uint16_t> VRMLTriangulate(const uint16_t* list, int count);

// The model's geobs as VRML shapes named after the model name's file-name
// part without extension ("wall" for tracks/x/wall.dof: wall_01, wall_02,
// ...). False when the file cannot be opened or a geob cannot be written.
bool DGeodeExportVRML(DGeode* model, const char* modelName, const char* fileName, int flags);
// One geob as a Transform with a Shape; number counts from 0.
bool DGeobExportVRML(QFile* file, DGeob* geob, int number, const char* baseName, int flags);
// The Appearance node of a material; false (reported) without a material.
bool DMaterialExportVRML(const DMaterial* material, QFile* file, int flags = 0);
