// Fuzz target: a driver profile (driver.ini) loaded with a car id, changed
// and saved, then loaded again.
#include <engine/session/vdriver.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  // Runs once per process: the pid in the name keeps parallel fuzzing processes off each other's
  // driver.ini, and the chdir makes the relative paths below land there. A failed chdir leaves
  // root empty, so every later input returns at once.
  static const std::string root = [] {
    std::string r = "/tmp/fuzz_vdriver_" + std::to_string(getpid());
    std::filesystem::create_directories(r + "/data/drivers/fuzz");
    if (chdir(r.c_str()) != 0) return std::string();
    return r;
  }();
  if (root.empty()) return 0;
  // "wb" truncates what the previous input's Save may have left here, so each run loads only its
  // own bytes.
  FILE* f = std::fopen("data/drivers/fuzz/driver.ini", "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  VDriver d("fuzz");
  // The choosing byte is also the file's first: 'a' (0x61) is odd and takes the id with a space,
  // 'b' takes "formula", as does an empty input.
  d.SetCarID(size > 0 && (data[0] & 1) ? "gt_2000 evo" : "formula");
  d.Load();
  d.GetBestLaps().Insert(60000 + int(size), "Fuzz Car", d.GetCarID());
  d.SetOdometer(d.GetOdometer() + 1.5f);
  d.Save();
  VDriver again("fuzz");
  again.SetCarID(d.GetCarID());
  again.Load();
  return 0;
}
