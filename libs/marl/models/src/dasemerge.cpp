// ASEMergeFiles: joins the ASE exports of a folder into one file.
#include <marl/dgeodease.h>
#include <marl/dmodeldialogs.h>
#include <platform/os_path.h>
#include <tessel/qdebug.h>
#include <tessel/qdirectory.h>
#include <tessel/qfile.h>
#include <tessel/qos.h>
#include <tessel/qstring.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kMaxFiles = 100;
constexpr int kMaxMaterialsPerFile = 100;

// Ignores case, so "Car.ASE" counts as well as "car.ase". Names under four characters are turned
// away first because substr would otherwise get a wrapped-around start.
bool EndsWithAse(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".ase";
}

// The path made absolute and lexically normal, so that two spellings of
// one file compare equal.
std::string AbsolutePath(std::string p) {
  // Works on the text alone: "a/./b.ase" and "a\b.ase" both become "<current directory>/a/b.ase",
  // but links on disk are not followed.
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.empty() || p[0] != '/') p = platform::CurrentDirectory() + "/" + p;
  return std::filesystem::path(p).lexically_normal().string();
}

// Strips the front only. MergeFile relies on that: the difference in length between a line and its
// trimmed form is exactly the indent.
std::string Trimmed(const std::string& line) {
  size_t a = 0;
  while (a < line.size() && (line[a] == ' ' || line[a] == '\t')) a++;
  return line.substr(a);
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Opening minus closing braces of a line, outside double quotes.
int BraceBalance(const std::string& line) {
  // "*MATERIAL 0 {" gives 1, a lone "}" gives -1, and a brace inside a quoted file name gives 0.
  // The quote state starts afresh on each line.
  int d = 0;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '{') d++;
    if (c == '}') d--;
  }
  return d;
}

// The lines of a file (carriage returns dropped); false when it cannot be
// read.
bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
  QFile f(path.c_str(), QFile::READ);
  if (!f.IsOpen()) return false;
  qstring line;
  while (!f.IsEOF()) {
    f.GetLine(line);
    // A line end at the very end of the file leads to one more, empty read; it is not a line of
    // its own. Empty lines further up are kept.
    if (f.IsEOF() && line.IsEmpty()) break;
    lines->push_back(line.cstr());
  }
  return true;
}

// What has been gathered from the files so far. A body's position in materials is its number in
// the output, and each body carries its own closing brace, so only the opening line has to be
// added when writing.
struct Merged {
  std::string header;
  std::vector<std::string> materials;  // bodies, without the "*MATERIAL n {" line
  std::string geometry;
};

// One file's material blocks and geometry objects into the merge.
void MergeFile(const std::string& path, const std::vector<std::string>& lines, bool first, Merged* out) {
  // Maps this file's material numbers to merged ones; -1 marks a number the file has not defined.
  int table[kMaxMaterialsPerFile];
  for (int& t : table) t = -1;
  bool seenList = false;
  bool tooMany = false;
  size_t i = 0;
  while (i < lines.size()) {
    const std::string t = Trimmed(lines[i]);
    // The list has to precede the objects that use it: references are renumbered as they are met,
    // from what table holds at that moment.
    if (StartsWith(t, "*MATERIAL_LIST")) {
      seenList = true;
      // Inside the list: material blocks, one by one.
      int depth = BraceBalance(lines[i]);
      i++;
      while (i < lines.size() && depth > 0) {
        const std::string m = Trimmed(lines[i]);
        // The space after the word keeps "*MATERIAL_COUNT" out. That line is dropped with whatever
        // else stands directly in the list; the merged list gets a count of its own.
        if (StartsWith(m, "*MATERIAL ")) {
          int old = std::atoi(m.c_str() + 10);
          int blockDepth = BraceBalance(lines[i]);
          std::string body;
          i++;
          while (i < lines.size() && blockDepth > 0) {
            // The balance is updated before the line is stored and the loop tests again, so the
            // line with the closing brace still goes into the body.
            blockDepth += BraceBalance(lines[i]);
            body += lines[i];
            body += "\n";
            i++;
          }
          if (old >= 0 && old < kMaxMaterialsPerFile) {
            // The size before the push is the new number: when the first file brought 3 materials,
            // material 0 of the second becomes 3.
            table[old] = int(out->materials.size());
            out->materials.push_back(body);
          } else if (!tooMany) {
            tooMany = true;
            qwarn("ASEMergeFiles: '%s' has materials past %d; they are left out", path.c_str(),
                  kMaxMaterialsPerFile - 1);
          }
          // The block opened and closed its own braces, so the depth of the list is unchanged and
          // i already stands on the line after it.
          continue;
        }
        depth += BraceBalance(lines[i]);
        i++;
      }
      continue;
    }
    if (StartsWith(t, "*GEOMOBJECT")) {
      int depth = BraceBalance(lines[i]);
      out->geometry += lines[i] + "\n";
      i++;
      while (i < lines.size() && depth > 0) {
        const std::string g = Trimmed(lines[i]);
        depth += BraceBalance(lines[i]);
        if (StartsWith(g, "*MATERIAL_REF ")) {
          int old = std::atoi(g.c_str() + 14);
          // Renumbers the reference; a number that is negative, too large or not defined in this
          // file falls back to merged material 0.
          int fresh = old >= 0 && old < kMaxMaterialsPerFile && table[old] >= 0 ? table[old] : 0;
          std::string indent = lines[i].substr(0, lines[i].size() - g.size());
          out->geometry += indent + "*MATERIAL_REF " + std::to_string(fresh) + "\n";
        } else {
          out->geometry += lines[i] + "\n";
        }
        i++;
      }
      continue;
    }
    // What stands before the first file's material list is the header.
    if (first && !seenList) out->header += lines[i] + "\n";
    i++;
  }
}

}  // namespace

// On success the input files are deleted. Each return of false comes before the deletion, so the
// inputs are then still there.
bool ASEMergeFiles(const char* folder, const char* outputFile) {
  const DModelDialogs& dlg = DModelDialogs::Get();
  dlg.progressOpen("Merging ASE", "Merging ASE files together.");
  dlg.progressSet("Preparing", 5, 10);
  qdbg("Initializing\n");
  // Closes the progress dialog on every way out of the function, early returns included.
  struct Close {
    const DModelDialogs& d;
    ~Close() { d.progressClose(); }
  } close{dlg};

  std::string dir = folder && *folder ? folder : ".";
  if (dir.back() != '/' && dir.back() != '\\') dir += "/";
  std::string output = outputFile ? outputFile : "";
  // The output may lie in the folder itself: it is never one of the inputs
  // (a later run would otherwise merge it again and delete it).
  const std::string outputPath = AbsolutePath(output);

  QDirectory d;
  if (!d.Open(dir.c_str())) {
    qwarn("ASEMergeFiles: can't list folder '%s'", dir.c_str());
    return false;
  }
  std::vector<std::string> names;
  qstring name;
  QDirectoryInfo info;
  while (d.ReadFile(name, &info)) {
    std::string n = name.cstr();
    if (info.is_dir || !EndsWithAse(n)) continue;
    if (AbsolutePath(dir + n) == outputPath) continue;
    names.push_back(n);
  }
  d.Close();
  // Listing order depends on the file system; sorting fixes the material numbers, the file that
  // supplies the header, and which files fall within the limit.
  std::sort(names.begin(), names.end());
  if (int(names.size()) > kMaxFiles) {
    qwarn("ASEMergeFiles: %d files in '%s', only the first %d are merged", int(names.size()), dir.c_str(),
          kMaxFiles);
    // Files past the limit are not deleted either, since only paths in mergedPaths are.
    names.resize(kMaxFiles);
  }
  if (names.empty()) {
    qwarn("ASEMergeFiles: no .ase files in '%s'", dir.c_str());
    return false;
  }

  Merged merged;
  std::vector<std::string> mergedPaths;
  for (size_t f = 0; f < names.size(); f++) {
    std::string path = dir + names[f];
    std::vector<std::string> lines;
    if (!ReadLines(path, &lines)) {
      qwarn("ASEMergeFiles: can't read '%s'", path.c_str());
      continue;
    }
    // mergedPaths stays empty until a file could be read, so the header comes from the first
    // readable file, not necessarily the first name.
    MergeFile(path, lines, mergedPaths.empty(), &merged);
    mergedPaths.push_back(path);
    dlg.progressSet(names[f].c_str(), int(f) + 1, int(names.size()));
    // Asked before anything is written, so a cancelled merge leaves the disk as it was.
    if (!dlg.progressPoll()) {
      qwarn("ASEMergeFiles: cancelled; nothing written");
      return false;
    }
  }
  if (mergedPaths.empty()) return false;

  std::string text = merged.header;
  text += "*MATERIAL_LIST {\n\t*MATERIAL_COUNT " + std::to_string(merged.materials.size()) + "\n";
  for (size_t m = 0; m < merged.materials.size(); m++) {
    text += "\t*MATERIAL " + std::to_string(m) + " {\n";
    text += merged.materials[m];
  }
  text += "}\n";
  text += merged.geometry;

  bool written = false;
  {
    QFile out(output.c_str(), QFile::WRITE);
    if (out.IsOpen()) {
      written = out.Write(text.data(), int(text.size())) == int(text.size());
      out.Flush();
    }
  }
  // Only a complete output lets the inputs go.
  if (written) {
    // The inner scope above has closed the output by now, so this opens it afresh and compares its
    // size with the text before the inputs are given up.
    QFile check(output.c_str(), QFile::READ);
    written = check.IsOpen() && check.Size() == int(text.size());
  }
  if (!written) {
    qwarn("ASEMergeFiles: can't write '%s'; the merged files are kept", output.c_str());
    return false;
  }
  // A file that can't be deleted only causes a warning; the merge itself has succeeded and still
  // returns true.
  for (const std::string& p : mergedPaths)
    if (!QRemoveFile(p.c_str())) qwarn("ASEMergeFiles: can't delete '%s'", p.c_str());
  return true;
}
