// The bytes of .dof model files: chunks of a four-character id and a 32-bit
// little-endian length that counts everything after the length field up to
// the end of the chunk (nested chunks and closing ids included); the closing
// ids "EDOF", "MEND" and "GEND" carry no length.
//
//   "DOF1" len { "MATS" len n {"MAT0" ...}*n   "GEOB" len n {"GOB1" ...}*n } "EDOF"
//   "MAT0" len { "MHDR" "MCOL" "MUVW" "MTRA" "MCFL" "MTEX" "MSUB" } "MEND"
//   "GOB1" len { "GHDR" "INDI" "VERT" ["TVER"] ["NORM"] ["VCOL"] "BRST" ["OVRT"] } "GEND"
//
// The reader works on the bytes in memory through a bounded reader: no
// count or length from a file moves a read or a write outside a buffer. It
// repairs what older exporters left (alpha 0, missing normals and texture
// coordinates, bad indices, counts beyond the capacities) and reports each
// repair; unknown chunks are skipped by their length.
#pragma once

#include <tessel/qstring.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DGeode;
class DGeob;
class DMaterial;
class QByteReader;
class QFile;

// One "MAT0" chunk as stored.
struct DDofMaterial {
  qstring name, className;  // the name as stored (not cleaned)
  // Ambient, diffuse, specular and emission RGBA, then the shininess.
  float color[17] = {0.2f, 0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  float uvw[7] = {0, 0, 1, 1, 0, 0, 0};  // offsets, tiling, angle, blur, blur offset
  float transparency = 0;
  int32_t transparencyType = 0;
  int32_t creationFlags = 0;
  std::vector<std::string> textures;
  std::vector<DDofMaterial> subs;
};

namespace ddof {

enum {
  MAX_MATERIALS = 1000,
  MAX_SUB_MATERIALS = 610,
  MAX_GEOBS = 200,
  MAX_BURSTS = 100,
  // Sub-materials nested deeper than this are skipped by their length.
  MAX_NESTING = 8,
};

// Whole model. False when the bytes do not start with "DOF1" or a geob
// fails. fileName: the name of the file (shader names and image folders
// are built from it).
bool ReadGeode(QByteReader& r, DGeode* model, const char* fileName);
// One "GOB1" chunk at the reader's position.
bool ReadGeob(QByteReader& r, DGeob* geob);
// One "MAT0" chunk at the reader's position; never fails.
void ReadMaterial(QByteReader& r, DDofMaterial* m, const char* fileName, int depth = 0);

// Appends the chunks to out. False when something cannot be stored (a text
// of 65,536 bytes or more, a count that does not fit).
bool WriteGeode(std::vector<uint8_t>* out, const DGeode* model);
bool WriteGeob(std::vector<uint8_t>* out, const DGeob* geob);
bool WriteMaterial(std::vector<uint8_t>* out, const DDofMaterial& m);

// A stored material made into a material of the model (may be null): name
// cleaned, shader looked up in the global's shader world, else textures
// loaded. Never fails.
DMaterial* MakeMaterial(const DDofMaterial& rec, DGeode* model, const char* fileName);
// A material as it is stored.
void StoreMaterial(const DMaterial* m, DDofMaterial* rec);
// The shader name of a material of a file: "skin%d/" and the file's path
// with its file name replaced by the cleaned material name, lower case.
qstring ShaderName(const char* fileName, const char* cleanedName);

// The bytes of a file from its current position to its end.
bool ReadRest(QFile* file, std::unique_ptr<uint8_t[]>* out, size_t* size);

// Back to "the alpha report was not given yet in this run" (tests).
void ResetAlphaReport();

}  // namespace ddof
