/*
 * Keeps borrowed plug-in pointers in a fixed array, in the order they were added, and searches it
 * from the front by name. A plug-in must stay alive for as long as Find can reach it.
 */
#include <engine/vehicle/vplugin.h>
#include <engine/vehicle/vplugingroup.h>

#include <tessel/qdebug.h>

#include <cstring>

VPluginGroup::VPluginGroup(const char* name_) : name(name_ ? name_ : "") {}

bool VPluginGroup::Add(VPlugin* plugin) {
  if (count >= MAX_PLUGINS) {
    qwarn("VPluginGroup %s: out of plugin space (max=%d)", name.cstr(), MAX_PLUGINS);
    return false;
  }
  // count is also the next free index. Null and duplicates are taken as they come; Find skips
  // nulls and returns the earliest match.
  plugins[count++] = plugin;
  return true;
}

VPlugin* VPluginGroup::Find(const char* n) const {
  if (!n) return nullptr;
  for (int i = 0; i < count; i++)
    if (plugins[i] && std::strcmp(plugins[i]->GetName(), n) == 0) return plugins[i];
  return nullptr;
}

bool VPluginGroup::Remove(VPlugin*) {
  qwarn("VPluginGroup:Remove() NYI");
  return false;
}
