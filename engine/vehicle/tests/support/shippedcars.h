// The cars the installation ships, copied into the working folder of a test.
#pragma once

#include <filesystem>

namespace standin {

// data/cars/default and data/cars/sample copied from the source tree into
// data/cars below the current folder.
inline void CopyShippedSampleCar() {
  namespace fs = std::filesystem;
  fs::create_directories("data/cars");
  fs::copy(VT_SOURCE_DIR "/data/cars/default", "data/cars/default");
  fs::copy(VT_SOURCE_DIR "/data/cars/sample", "data/cars/sample");
}

}  // namespace standin
