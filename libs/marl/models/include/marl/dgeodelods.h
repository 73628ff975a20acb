// The loader of a model's levels of detail: the model's own file is the
// highest level, "<name>_lod1.dof" to "<name>_lod9.dof" beside it the lower
// ones. Every level is taken from the global model manager (from disk, else
// from the given archive) and gets its switch distances.
//
// Main thread only.
#pragma once

class QArchive;

// distances: switch-in distance of each level (10 entries); lastDistance:
// the switch-out distance of the last level present. Both are multiplied by
// the global level-of-detail factor. refs receives each level's model
// manager reference (10 entries; 0 past the last level). Without withLevels
// only the model itself is loaded. False (reported) when the model itself
// does not load.
bool marlLoadGeodeLODs(const char* path, QArchive* archive, const float* distances, float lastDistance,
                       int* refs, bool withLevels);
