// VPluginGroup: a named list of up to 50 plug-ins, which it does not own.
// The engine manager keeps one named "motion".
//
// Thread: main thread.
#pragma once

#include <tessel/qstring.h>

class VPlugin;

class VPluginGroup {
 public:
  static constexpr int MAX_PLUGINS = 50;

  explicit VPluginGroup(const char* name);
  VPluginGroup(const VPluginGroup&) = delete;
  VPluginGroup& operator=(const VPluginGroup&) = delete;

  // Appends; false (warned) when the group is full.
  bool Add(VPlugin* plugin);
  // The first plug-in whose name equals `name` exactly, or null.
  VPlugin* Find(const char* name) const;
  // Not supported: warns and returns false.
  bool Remove(VPlugin* plugin);
  int GetCount() const { return count; }
  VPlugin* Get(int i) const { return i >= 0 && i < count ? plugins[i] : nullptr; }
  const char* GetName() const { return name.cstr(); }

 private:
  qstring name;
  VPlugin* plugins[MAX_PLUGINS] = {};
  int count = 0;
};
