/*
 * Ties a mapper to its scene with no flags set; loading settings changes nothing.
 */
#include <world/worldshadowmapper.h>

WorldShadowMapper::WorldShadowMapper(WorldScene* scene_) : flags(0), scene(scene_) {}

void WorldShadowMapper::LoadSettings(QInfo*, const char*, const char*) {}
