/*
 * Creates the levels that the settings define, and owns them.
 */
#include <engine/session/vleveltable.h>

#include <engine/session/vlevel.h>

#include <tessel/qinfo.h>

#include <cstdio>

VLevelTable::VLevelTable(QInfo* info) {
  for (int n = 0; n < MAX_LEVEL; n++) {
    char path[32];
    std::snprintf(path, sizeof(path), "levels.level%d", n);
    // Level 0 exists even without settings. Numbers may have gaps, so count is not the highest
    // number.
    if (n != 0 && !(info && info->PathExists(path))) continue;
    level[n] = new VLevel(n);
    if (info) level[n]->Load(info);
    count++;
  }
}

VLevelTable::~VLevelTable() {
  for (VLevel*& l : level) {
    delete l;
    l = nullptr;
  }
}
