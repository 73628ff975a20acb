// Fuzz target: the motion blur's settings and the files they name, as the
// renderer reads them: the full-screen filter (a fragment program file) and
// the projector blend mask (a .tga picture, DMasker::Load), with the
// projector warp's settings. The input is three parts, each of the first
// two a 16-bit little-endian length and that many bytes: the settings (ini
// text under "renderer.motion_blur"), the mask picture and, the rest, the
// filter program. Settings that name no filter or mask name the input's
// files. With a display the FBO method makes its targets and the filter is
// compiled; without one the method falls back and the mask and filter are
// still read. Any values are fine; crashes, hangs and sanitizer reports are
// not.
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <world/worldmotionblur.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gl_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static testkit::TempDir dir;  // removed when the process ends
  fuzz::OpenGraphics();
  static const std::string mask = dir.file("mask.tga"), filter = dir.file("filter_f.cg");
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  testkit::WriteFile(mask, parts[1]);
  testkit::WriteFile(filter, parts[2]);
  QInfo info("", QInfo::QUIET);  // no file: nothing is written back
  info.ReadText(parts[0].c_str(), parts[0].size());
  const char* p = "renderer.motion_blur";
  // Without a renderer the filter's folder is the root: its path without
  // the leading separator.
  if (!info.PathExists("renderer.motion_blur.fs_filter1"))
    info.SetString("renderer.motion_blur.fs_filter1", filter.c_str() + 1);
  if (!info.PathExists("renderer.motion_blur.masker.file"))
    info.SetString("renderer.motion_blur.masker.file", mask.c_str());
  WorldMotionBlur blur(nullptr);
  blur.LoadSettings(&info, p);
  blur.LoadSettings(&info, p);  // settings read again start afresh
  return 0;
}
