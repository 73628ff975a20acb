// Model optimisation: turns a model as exporters and converters leave it
// (duplicated and unused vertices, many small bursts of one material, unused
// materials, multi materials of which one sub-material is used) into fewer,
// larger draws over smaller arrays before it is saved as .dof.
//
// Everything works in place on a loaded model and its geobs; the lower
// levels of detail are left alone and buffer objects are not re-uploaded,
// so run these on models that are not being drawn, then save or reload.
// Packing and sorting carry tangents and the untransformed vertex copy along
// with the other per-vertex arrays; bounding boxes are left as they were.
//
// The engine's optimise command reports "%d indices equalized, %d vertices,
// %d bursts and %d materials removed." from the counts of
// DGeodeWeldVertices, DGeodePackIndices, DGeodeOptimizeBursts and
// DGeodeOptMaterials.
//
// Main thread only.
#pragma once

class DGeob;
class DGeode;

// Rewrites every index of a vertex to the first earlier vertex that is
// exactly equal to it (position, and the texture coordinates and normals
// where the geob has them; colours are not compared). Gives the number of
// equal pairs: three equal vertices count 3. The arrays keep their size.
int DGeobWeldVertices(DGeob* geob);
// Drops the vertex numbers no index uses below the highest used one, moving
// the highest used vertices down into the gaps. Gives the number dropped.
int DGeobPackIndices(DGeob* geob);
// Renumbers the vertices in the order the index list first uses them.
void DGeobSortVertices(DGeob* geob);
// Merges the bursts of one material (and one primitive size) into one,
// in order of first appearance. Gives the number of bursts removed.
int DGeobOptimizeBursts(DGeob* geob);
// Not available: reports "DGeobTriangulate() NYI".
void DGeobTriangulate(DGeob* geob);

// The geob operations over every geob of the model, in order, summed.
int DGeodeWeldVertices(DGeode* model);
int DGeodePackIndices(DGeode* model);
void DGeodeSortVertices(DGeode* model);
int DGeodeOptimizeBursts(DGeode* model);
void DGeodeTriangulate(DGeode* model);
// DGeob::GenerateNormals on every geob, also those that have normals.
void DGeodeGenerateNormals(DGeode* model);
// DGeob::TransformNormals (nine floats, row by row) on every geob.
void DGeodeTransformNormals(DGeode* model, const float* m3);

// Replaces every multi material of which exactly one sub-material is used
// by that sub-material (the geobs using it get burst id 0). Gives the
// number of sub-material entries removed.
int FlattenMaterials(DGeode* model);
// FlattenMaterials, then drops the materials no geob names and renumbers
// the rest in their old order. Gives the number of materials removed
// (sub-material entries included).
int DGeodeOptMaterials(DGeode* model);
// DGeodeOptimizeBursts, DGeodeWeldVertices, DGeodePackIndices,
// DGeodeSortVertices and DGeodeOptMaterials in that order; gives the last's
// result.
int DGeodeOptimize(DGeode* model);
