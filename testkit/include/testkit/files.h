// Whole files for tests: read one into memory, or write one from memory in a
// single call. Bytes go through unchanged (binary mode), so fixtures of any
// format and texts with any line ends compare exactly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace testkit {

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::string bytes;
  if (std::FILE* fp = std::fopen(path.c_str(), "rb")) {
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof(block), fp)) > 0) bytes.append(block, n);
    std::fclose(fp);
  }
  return bytes;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  const std::string bytes = ReadFile(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Creates or replaces the file with exactly these bytes, making the folders
// that lead to it; false when it could not be written whole.
inline bool WriteFile(const std::string& path, std::string_view bytes) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  // Empty bytes may have no storage at all: fwrite takes no null pointer.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
  if (std::fclose(fp) != 0) ok = false;
  return ok;
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A program's installation in the working folder: data/ with every entry
// of the sample installation linked in, except the settings the engine
// writes back when it ends (vorta.ini, server.ini), which are copied so a
// test never changes the sample installation.
inline void LinkSampleData(const std::filesystem::path& source) {
  namespace fs = std::filesystem;
  fs::create_directory("data");
  for (const fs::directory_entry& e : fs::directory_iterator(source)) {
    const fs::path name = e.path().filename();
    if (name == "vorta.ini" || name == "server.ini")
      fs::copy_file(e.path(), fs::path("data") / name);
    else if (name == "dump")
      // What the engine writes (lap log, race logs, telemetry) stays the test's own.
      fs::create_directory(fs::path("data") / name);
    else if (e.is_directory())
      fs::create_directory_symlink(e.path(), fs::path("data") / name);
    else
      fs::create_symlink(e.path(), fs::path("data") / name);
  }
}

// The sample installation as above with a track of its own: loading a track
// writes its collision cache into the track's folder, so a test that loads
// one copies it rather than writing into the sample installation.
inline void LinkSampleDataWithOwnTrack(const std::filesystem::path& source, const char* track = "ringwood") {
  namespace fs = std::filesystem;
  LinkSampleData(source);
  fs::remove("data/tracks");
  fs::create_directories(fs::path("data/tracks") / track);
  fs::copy(source / "tracks" / track, fs::path("data/tracks") / track, fs::copy_options::recursive);
}

}  // namespace testkit
