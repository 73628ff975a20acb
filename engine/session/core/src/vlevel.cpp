/*
 * Reads one level's values from the settings, under keys built from its number, such as
 * "levels.level3.grip".
 */
#include <engine/session/vlevel.h>

#include <tessel/qinfo.h>

#include <cstdio>

bool VLevel::Load(QInfo* info) {
  char key[64];
  std::snprintf(key, sizeof(key), "levels.level%d.name", number);
  // Without the key the level keeps its present name, while the other values fall back to 1.
  if (info->IsKey(key)) name = info->GetStringDirect(key, "<level>");
  std::snprintf(key, sizeof(key), "levels.level%d.grip", number);
  grip = info->GetFloat(key, 1.0f);
  std::snprintf(key, sizeof(key), "levels.level%d.torque", number);
  torque = info->GetFloat(key, 1.0f);
  std::snprintf(key, sizeof(key), "levels.level%d.system_model_switch", number);
  systemModelSwitch = info->GetInt(key, 1);
  return true;
}
