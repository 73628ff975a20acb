// EditorModeState: the seven editing modes and the current one.
#pragma once

#include <memory>

#include "editormode.h"

struct EditorModeState {
  static constexpr int MODES = 7;

  int mode = 0;
  std::unique_ptr<EditorMode> modes[MODES];
};
