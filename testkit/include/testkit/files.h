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

// What a race leaves in an installation's track or car folder: the lap
// records, the saved ghosts and skid marks, the track's collision cache and
// the compiled scripts beside their sources. A user's races write them into
// the installation a test starts from; no test takes them over.
inline bool IsRaceWritten(const std::filesystem::path& entry) {
  const std::filesystem::path name = entry.filename();
  return name == "bestlaps.ini" || name == "ghosts" || name == "skids.bin" || name == "cache" ||
         name.extension() == ".vcx";
}

// A folder of the installation (a track's, the tracks') made in `to` with
// the files of `from` linked in one by one (the folders made, not linked),
// leaving out what a race wrote: what the engine writes there lands in the
// test's own folder.
inline void LinkInstalledFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  for (const fs::directory_entry& e : fs::directory_iterator(from)) {
    if (IsRaceWritten(e.path())) continue;
    const fs::path target = to / e.path().filename();
    if (e.is_directory())
      LinkInstalledFolder(e.path(), target);
    else
      fs::create_symlink(e.path(), target);
  }
}

// A copy of a folder of the installation without what a race wrote into it.
inline void CopyInstalledFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  for (const fs::directory_entry& e : fs::directory_iterator(from)) {
    if (IsRaceWritten(e.path())) continue;
    const fs::path target = to / e.path().filename();
    if (e.is_directory())
      CopyInstalledFolder(e.path(), target);
    else
      fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
  }
}

// A program's installation in the working folder: data/ with every entry
// of the sample installation linked in, except the settings the engine
// writes back when it ends (vorta.ini, server.ini), which are copied so a
// test never changes the sample installation, and the tracks, whose
// folders are the test's own with their files linked (LinkInstalledFolder).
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
    else if (name == "tracks")
      LinkInstalledFolder(e.path(), fs::path("data") / name);
    else if (e.is_directory())
      fs::create_directory_symlink(e.path(), fs::path("data") / name);
    else
      fs::create_symlink(e.path(), fs::path("data") / name);
  }
}

// The sample installation as above with a copy of a track of its own, which
// a test may change (its settings, its scripts) without changing the
// sample installation.
inline void LinkSampleDataWithOwnTrack(const std::filesystem::path& source, const char* track = "ringwood") {
  namespace fs = std::filesystem;
  LinkSampleData(source);
  fs::remove_all(fs::path("data/tracks") / track);
  CopyInstalledFolder(source / "tracks" / track, fs::path("data/tracks") / track);
}

}  // namespace testkit
