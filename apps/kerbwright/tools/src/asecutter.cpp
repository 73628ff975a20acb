/*
 * Cuts an ASE text file into smaller files that each hold one object and one material, finding its
 * way by searching lines for tokens instead of building a tree. Both entry points share the open
 * input, the current line buffer and the header length. One writes a file per object; the other
 * first fills a material table, then passes over each object once per sub-material, writing a
 * temporary file that is renamed when faces matched and removed otherwise. The helpers read on
 * from the current file position, so the seeks before them are part of their contract.
 */
#include <kerbwright_tools/asecutter.h>
#include <kerbwright_tools/toolfilename.h>
#include <kerbwright_tools/toolprogress.h>

#include <tessel/qdebug.h>
#include <tessel/qeval.h>
#include <tessel/qos.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Longest renaming chain tried for one output before it is given up.
constexpr int kMaxOccurrences = 10000;

// A case-sensitive substring test, so the asterisk and the trailing space in a token do the
// separating: "*MATERIAL " matches neither a "*MATERIAL_REF" line nor a "*SUBMATERIAL " line.
bool Has(const char* line, const char* token) {
  return std::strstr(line, token) != nullptr;
}

// The token followed by exactly the number n (no further digit), so that
// "*MATERIAL 1" does not take the line of material 10.
bool HasIndexed(const char* line, const char* token, int n) {
  char want[64];
  std::snprintf(want, sizeof(want), "%s%d", token, n);
  // A rejected hit does not end the search: a later occurrence on the same line may still carry
  // exactly n. At the end of the line next is the terminating zero, which is no digit and so
  // counts as a match.
  for (const char* p = std::strstr(line, want); p; p = std::strstr(p + 1, want)) {
    const char next = p[std::strlen(want)];
    if (!std::isdigit(static_cast<unsigned char>(next))) return true;
  }
  return false;
}

// The integer expression after a token's characters.
int ValueAfter(const char* line, const char* token) {
  // A missing token gives 0, which looks the same as a real index 0; the callers here have matched
  // the token on this line before asking.
  const char* p = std::strstr(line, token);
  return p ? int(Eval(p + std::strlen(token))) : 0;
}

// The text after the first double quote up to the next one (or the line's
// end, without its CR LF); "unknown" without a quote.
qstring ObjectName(const char* line) {
  const char* q = std::strchr(line, '"');
  if (!q) return qstring("unknown");
  std::string s(q + 1);
  size_t end = s.find('"');
  if (end != std::string::npos) s.resize(end);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return qstring(s.c_str());
}

// A face line of sub-material k: "MESH_MTLID " and k, then CR or LF.
bool FaceOf(const char* line, int k) {
  // The line end is part of the pattern, so sub-material 1 does not take a face of 12. Both
  // endings are tried because the input is opened in binary mode, where a CR stays in the line.
  char cr[40], lf[40];
  std::snprintf(cr, sizeof(cr), "MESH_MTLID %d\r", k);
  std::snprintf(lf, sizeof(lf), "MESH_MTLID %d\n", k);
  return Has(line, cr) || Has(line, lf);
}

std::string Lower(std::string s) {
  // The cast matters for names with bytes above 127: tolower is undefined for a negative char.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// folder + "/" + the file name in lower case (the folder keeps its case).
qstring OutName(const qstring& folder, const std::string& file) {
  qstring out(folder);
  out += "/";
  out += Lower(file).c_str();
  return out;
}

bool Exists(const qstring& path) {
  return QFileExists(path.cstr());
}

}  // namespace

ASECutter::ASECutter(ToolProgress* progress_) : progress(progress_) {}

ASECutter::~ASECutter() {
  CloseInput();
}

// May be called again at no cost, as the handle is cleared after closing; the destructor relies on
// this after a run that has closed its input.
void ASECutter::CloseInput() {
  if (in) QFClose(in);
  in = nullptr;
}

// Goes to the message callback when one is set and to the warning log otherwise, so a cutter
// without a user interface still reports why it stopped.
void ASECutter::Message(const char* title, const char* text) {
  if (message)
    message(title, text);
  else
    qwarn("%s: %s", title, text);
}

// The face lists grow only as far as the highest sub-material written, so an index past the end is
// normal and means 0. When several objects use the same material, the count is that of the last
// object copied.
int ASECutter::GetFaceCount(int m, int k) const {
  if (m < 0 || m >= int(table.size()) || k < 0 || k >= int(table[size_t(m)].faces.size())) return 0;
  return table[size_t(m)].faces[size_t(k)];
}

// The pointer refers to a string in the table and holds only until the next multi-sub run clears
// that material. Sub-materials without a recorded name give "".
const char* ASECutter::GetSubMaterialName(int m, int k) const {
  if (m < 0 || m >= int(table.size()) || k < 0 || k >= int(table[size_t(m)].names.size())) return "";
  return table[size_t(m)].names[size_t(k)].c_str();
}

// 0 stands for a plain material as well as for an unknown one; the multi-sub loop then makes a
// single pass with k = 0.
int ASECutter::GetSubMaterialCount(int m) const {
  return m >= 0 && m < int(table.size()) ? table[size_t(m)].subCount : 0;
}

// Each call overwrites the shared line, so values must be taken from it before reading on. fgets
// keeps the line end and returns a line longer than the buffer in pieces, each of which counts as
// a line.
bool ASECutter::ReadLine() {
  return in && std::fgets(line, sizeof(line), in) != nullptr;
}

// On success the matching line is in the buffer and the file stands just after it. On failure the
// input has been read to its end, so the caller must seek before searching again.
bool ASECutter::FindLine(const char* token) {
  while (ReadLine())
    if (Has(line, token)) return true;
  return false;
}

// Leaves the input just before the original "*MATERIAL_COUNT" line, ready for a forward search for
// a material. The header was counted with ReadLine too, so overlong lines split the same way both
// times. The count becomes 1 because an output holds a single material.
void ASECutter::CopyHeader(FILE* out) {
  std::rewind(in);
  for (int i = 0; i < headerLines && ReadLine(); i++) std::fputs(line, out);
  std::fputs("\t*MATERIAL_COUNT 1\n", out);
}

// --- Cut by object ------------------------------------------------------------

bool ASECutter::ASECut(const char* path) {
  written.clear();
  NullToolProgress none;
  ToolProgress& p = progress ? *progress : none;
  p.Open("Cut ASE", "Cutting ASE apart.");
  qdbg("ASECut: input file %s.\n", path);
  in = QFOpen(path, "rb");
  if (!in) {
    qwarn("ASECut: can't open %s", path);
    p.Close();
    return false;
  }
  // This pass only provides the total for the progress display.
  int geoms = 0;
  while (ReadLine())
    if (Has(line, "*GEOMOBJECT")) geoms++;
  qdbg("%d geoms\n", geoms);
  std::rewind(in);

  headerLines = 0;
  int lines = 0;
  bool found = false;
  while (ReadLine()) {
    if (Has(line, "*GEOMOBJECT")) {
      found = true;
      break;
    }
    // The number of lines before the count line, not including it: with "*MATERIAL_COUNT" on the
    // tenth line, headerLines is 9 and CopyHeader copies nine lines before writing its own count.
    if (Has(line, "*MATERIAL_COUNT")) headerLines = lines;
    lines++;
  }
  if (!found) {
    qwarn("ASECut(%s); no GEOMOBJECT found", path);
    CloseInput();
    p.Close();
    return false;
  }
  qdbg("%d material lines.\n", lines);
  QCreateDir(cutFolder.cstr());
  std::rewind(in);

  std::vector<std::string> names;  // written in this run, for the occurrence suffix
  int done = 0;
  if (FindLine("*GEOMOBJECT")) {
    for (;;) {
      if (!FindLine("*NODE_NAME")) break;
      qstring name = ObjectName(line);
      // The position after the name line serves twice: the object's body is copied from here, and
      // the search for the next object starts here again after the material search has moved the
      // file elsewhere.
      const long objectPos = std::ftell(in);
      qdbg("Exporting GEOMOBJECT %s...\n", name.cstr());
      if (!FindLine("*MATERIAL_REF")) break;
      const int ref = ValueAfter(line, "*MATERIAL_REF");
      qdbg("  Material ref %d\n", ref);

      if (!IsSafeOutputName(name.cstr())) {
        qwarn("ASECut; object name '%s' can't be a file name; object skipped", name.cstr());
      } else {
        // A second object of the same name must not overwrite the first.
        std::string base = Lower(name.cstr()), file = base;
        // Compared in lower case, as the files are named: "Box01" and then "BOX01" give box01.ase
        // and box01_occ2.ase. Only names of this run count, so cutting the same file again
        // replaces the earlier outputs.
        for (int occ = 2; std::find(names.begin(), names.end(), file) != names.end(); occ++)
          file = base + "_occ" + std::to_string(occ);
        names.push_back(file);
        qstring outName = OutName(cutFolder, file + ".ase");
        FILE* out = QFOpen(outName.cstr(), "wb");
        if (!out) {
          qwarn("ASECut; can't open output '%s'", outName.cstr());
          break;
        }
        qdbg("  Copying header.\n");
        CopyHeader(out);
        qdbg("  Copying single material.\n");
        bool have = false;
        while (ReadLine()) {
          if (HasIndexed(line, "*MATERIAL ", ref)) {
            have = true;
            break;
          }
        }
        if (have) {
          // Renumbered to 0 whatever its index was, to agree with the "*MATERIAL_REF 0" written at
          // the end of the object.
          std::fputs("\t*MATERIAL 0 {\n", out);
          while (ReadLine() && !Has(line, "*MATERIAL ") && !Has(line, "*GEOMOBJECT")) std::fputs(line, out);
          std::fputs("}\n", out);
        } else {
          qwarn("ASECut: can't find material %d for object %s", ref, name.cstr());
        }
        qdbg("  Copying GEOMOBJECT.\n");
        // The material search may have run to the end of the input; the seek also clears the
        // end-of-file state, without which no further line could be read.
        std::fseek(in, objectPos, SEEK_SET);
        std::fputs("*GEOMOBJECT {\n", out);
        while (ReadLine() && !Has(line, "*MATERIAL_REF") && line[0] != '}') std::fputs(line, out);
        std::fputs("\t*MATERIAL_REF 0\n", out);
        std::fputs("}\n", out);
        // Has to be asked before closing, as the stream's error state is gone afterwards.
        bool ok = std::ferror(out) == 0;
        QFClose(out);
        if (ok)
          written.push_back(outName.cstr());
        else
          qwarn("ASECut; writing '%s' failed", outName.cstr());
      }
      done++;
      p.SetProgress(done, geoms);
      char text[400];
      std::snprintf(text, sizeof(text), "%d out of %d (%s)", done, geoms, name.cstr());
      p.SetText(text);
      p.Poll();
      std::fseek(in, objectPos, SEEK_SET);
      if (!FindLine("*GEOMOBJECT")) break;
    }
  }
  CloseInput();
  p.Close();
  return true;
}

// --- Cut by object and sub-material -------------------------------------------

bool ASECutter::ParseMaterials(const char* path) {
  int lineNo = 0, depth = 0, m = -1, s = -1;
  char text[200];
  while (ReadLine()) {
    const bool open = Has(line, "{"), close = Has(line, "}");
    // Depth follows the braces line by line, and a line with both an opening and a closing brace
    // leaves it alone. The material list is depth 1, a material 2 and a sub-material 3, which is
    // how a "*NUMSUBMTLS" nested inside a sub-material is told from the material's own.
    if (open && !close) depth++;
    if (close && !open) depth--;
    if (Has(line, "*MATERIAL_COUNT")) headerLines = lineNo;
    if (Has(line, "*MATERIAL ")) {
      m = ValueAfter(line, "*MATERIAL ");
      if (m < 0 || m >= MAX_MATERIALS) {
        std::snprintf(text, sizeof(text), "Too many materials; max=%d, material index read: %d\n",
                      MAX_MATERIALS, m);
        Message("Error - aborting operation", text);
        return false;
      }
      qdbg("Material found (count=%d)\n", m);
      // Remembered so that the next run can clear this entry without walking the whole table;
      // duplicates do no harm.
      touched.push_back(m);
      // Until a "*SUBMATERIAL" line follows, a name belongs to the material itself and must not be
      // stored under the previous material's last sub-material.
      s = -1;
    }
    if (Has(line, "*NUMSUBMTLS ")) {
      if (depth >= 3) {
        qdbg("Ignore *NUMSUBMTLS at submaterial level\n");
      } else if (m < 0) {
        qwarn("*NUMSUBMTLS found without *MATERIAL seen before");
      } else {
        int n = ValueAfter(line, "*NUMSUBMTLS ");
        if (n < 0 || n > MAX_SUBMATERIALS) {
          std::snprintf(text, sizeof(text), "ASE submaterial count %d out of range 0..%d", n,
                        MAX_SUBMATERIALS);
          Message("Error - aborting operation", text);
          return false;
        }
        table[size_t(m)].subCount = n;
        qdbg("Material %d: %d submaterials\n", m, n);
      }
    }
    if (const char* sub = std::strstr(line, "*SUBMATERIAL ")) {
      s = std::atoi(sub + 13);
      if (s < 0 || s >= MAX_SUBMATERIALS) {
        std::snprintf(text, sizeof(text), "ASE submaterial %d out of range 0..%d", s, MAX_SUBMATERIALS - 1);
        Message("Error - aborting operation", text);
        return false;
      }
    }
    if (const char* mn = std::strstr(line, "*MATERIAL_NAME ")) {
      // Quotes left out, ending at the second quote or the line's end.
      std::string name;
      int quotes = 0;
      // Starts after the 15 characters of the token. A name is stored in lower case without its
      // quotes, so "Road Edge" becomes road edge.
      for (const char* c = mn + 15; *c && *c != '\r' && *c != '\n'; c++) {
        if (*c == '"') {
          if (++quotes == 2) break;
          continue;
        }
        name += char(std::tolower(static_cast<unsigned char>(*c)));
      }
      if (s < 0 || m < 0) {
        qdbg("Material '%s'\n", name.c_str());
      } else {
        std::vector<std::string>& names = table[size_t(m)].names;
        // Sub-materials may appear with gaps; the skipped indices get empty names.
        if (int(names.size()) <= s) names.resize(size_t(s) + 1);
        names[size_t(s)] = name;
        qdbg("Submat %d = '%s'\n", s, name.c_str());
      }
    }
    if (Has(line, "*GEOMOBJECT")) return true;
    lineNo++;
  }
  qwarn("ASECutMS(%s); no GEOMOBJECT found", path);
  return false;
}

// Expects the input where CopyHeader left it and c already checked against the table's size, since
// it indexes the table directly.
bool ASECutter::CopySubMaterial(FILE* out, int k, int c) {
  // From the header's end: material c, then its sub-material k; the search
  // for the sub-material stays inside material c.
  bool have = false;
  while (ReadLine())
    if (HasIndexed(line, "*MATERIAL ", c)) {
      have = true;
      break;
    }
  if (!have) {
    qwarn("ASECutMS: Can't find material %d", c);
    return false;
  }
  if (table[size_t(c)].subCount > 0) {
    have = false;
    while (ReadLine()) {
      if (Has(line, "*MATERIAL ") || Has(line, "*GEOMOBJECT")) break;
      if (HasIndexed(line, "*SUBMATERIAL ", k)) {
        have = true;
        break;
      }
    }
    if (!have) {
      qwarn("ASECutMS: Can't find material %d, submaterial %d", c, k);
      return false;
    }
  }
  // A material without sub-materials is copied whole (up to its first
  // sub-material, which it does not have, or the next material). The copy
  // also ends with the block's own closing brace: the last sub-material of
  // a material (or the last material) is followed by the braces that close
  // its material and the material list, which are not part of it.
  std::fputs("\t*MATERIAL 0 {\n", out);
  // The opening brace was just written, so counting starts at 1. A nested map block raises it to 2
  // and back to 1, and the block's own closing brace brings it to 0, is copied, and ends the loop.
  int depth = 1;
  while (ReadLine() && !Has(line, "*MATERIAL ") && !Has(line, "*GEOMOBJECT") && !Has(line, "*SUBMATERIAL")) {
    for (const char* p = line; *p; p++) depth += *p == '{' ? 1 : *p == '}' ? -1 : 0;
    std::fputs(line, out);
    if (depth <= 0) break;
  }
  // The block's own brace is already copied, so this one closes the material list that the header
  // opened.
  std::fputs("}\n", out);
  return true;
}

// Expects the input just after the object's name line. Two passes are needed because the face
// count is written before the faces it counts. Vertices are copied unchanged, even those that no
// remaining face uses, so the vertex indices in the faces stay valid.
ASECutter::GeomResult ASECutter::CopyGeom(FILE* out, int k, int c, const char* objectName) {
  std::fputs("*GEOMOBJECT {\n", out);
  const long q = std::ftell(in);
  int count = 0, faces = 0;
  while (ReadLine()) {
    if (Has(line, "*MESH_FACE ")) faces++;
    if (FaceOf(line, k)) count++;
    if (Has(line, "*MATERIAL_REF") || line[0] == '}') break;
  }
  qdbg("CopyGeom: %d faces with the right MTLID\n", count);
  if (count == 0) return GEOM_EMPTY;
  if (faces > MAX_FACES) {
    qwarn("ASECutMS: object %s has %d faces, more than %d; skipped", objectName, faces, MAX_FACES);
    return GEOM_REFUSED;
  }
  std::fseek(in, q, SEEK_SET);
  int n = 0, j = 0, skipNormals = 0;
  char buf[2 * MAX_LINE + 64];
  // Translates an old face number to its new one, or -1 for a dropped face. The check against j
  // keeps out entries left from an earlier object or pass, and means the face list has to come
  // before the lists that refer to it.
  auto mapped = [&](int old) { return old >= 0 && old < j && old < MAX_FACES ? faceMap[size_t(old)] : -1; };
  while (ReadLine()) {
    if (Has(line, "*MATERIAL_REF") || line[0] == '}') break;
    if (skipNormals > 0) {
      // The vertex normals of a dropped face.
      skipNormals--;
      continue;
    }
    const char* text = line;
    if (Has(line, "*MESH_NUMFACES ")) {
      qdbg("Replace NUMFACES with count=%d\n", count);
      std::vector<int>& faces = table[size_t(c)].faces;
      if (int(faces.size()) <= k) faces.resize(size_t(k) + 1);
      faces[size_t(k)] = count;
      // The material may be one that ParseMaterials never met, so it is noted here as well, or its
      // counts would survive into the next run.
      touched.push_back(c);
      std::snprintf(buf, sizeof(buf), "\t\t*MESH_NUMFACES %d\n", count);
      text = buf;
    } else if (Has(line, "*MESH_NUMTVFACES ")) {
      qdbg("Replace TVNUMFACES with count=%d\n", count);
      std::snprintf(buf, sizeof(buf), "\t\t*MESH_NUMTVFACES %d\n", count);
      text = buf;
    } else if (Has(line, "*MESH_NUMCVFACES ")) {
      qdbg("Replace NUMCVFACES with count=%d\n", count);
      std::snprintf(buf, sizeof(buf), "\t\t*MESH_NUMCVFACES %d\n", count);
      text = buf;
    } else if (Has(line, "*MESH_FACE ")) {
      if (j >= MAX_FACES) break;  // counted above; cannot happen
      if (FaceOf(line, k)) {
        // With k = 1 and faces 0 to 3 using sub-materials 1, 0, 1, 1, the map becomes 0, -1, 1, 2;
        // the texture face of old face 2 is then written as number 1.
        faceMap[size_t(j)] = n;
        const char* colon = std::strchr(line, ':');
        std::string rest = colon ? colon + 1 : "";
        size_t id = rest.find("*MESH_MTLID");
        // Everything before the sub-material number, such as the smoothing groups, is kept; the
        // number becomes 0 because the output has only one material.
        if (id != std::string::npos) rest = rest.substr(0, id) + "*MESH_MTLID 0\n";
        std::snprintf(buf, sizeof(buf), "\t\t\t*MESH_FACE %4d: %s", n, rest.c_str());
        text = buf;
        n++;
      } else {
        faceMap[size_t(j)] = -1;
        text = nullptr;
      }
      j++;
    } else if (Has(line, "*MESH_TFACE ") || Has(line, "*MESH_CFACE ")) {
      const bool tface = Has(line, "*MESH_TFACE ");
      const int to = mapped(ValueAfter(line, tface ? "*MESH_TFACE " : "*MESH_CFACE "));
      if (to < 0) {
        text = nullptr;
      } else {
        const char* after = std::strstr(line, tface ? "*MESH_TFACE " : "*MESH_CFACE ") + 12;
        if (const char* tab = std::strchr(after, '\t')) {
          std::snprintf(buf, sizeof(buf), tface ? "\t\t\t*MESH_TFACE %4d  %s" : "\t\t\t*MESH_CFACE %4d  %s",
                        to, tab);
          text = buf;
        }
      }
    } else if (Has(line, "*MESH_FACENORMAL ")) {
      const int to = mapped(ValueAfter(line, "*MESH_FACENORMAL "));
      if (to < 0) {
        text = nullptr;
        skipNormals = 3;
      } else if (const char* tab = std::strchr(std::strstr(line, "*MESH_FACENORMAL ") + 17, '\t')) {
        std::snprintf(buf, sizeof(buf), "\t\t\t*MESH_FACENORMAL %4d  %s", to, tab);
        text = buf;
      }
    }
    if (text) std::fputs(text, out);
  }
  std::fputs("\t*MATERIAL_REF 0\n", out);
  std::fputs("}\n", out);
  return GEOM_KEPT;
}

// Settles the temporary file: removed when not kept, otherwise renamed. Sub-material "road" with k
// = 2 and object "Box01" gives road_2_box01.ase, then road_2_box01_occ2.ase. The index in the name
// keeps equally named sub-materials of one object apart.
bool ASECutter::FinishOutput(const qstring& folder, const qstring& temp, int k, int c, const char* name,
                             bool keep) {
  if (!keep) {
    if (!QRemoveFile(temp.cstr())) qwarn("Can't remove temp file '%s'", temp.cstr());
    return false;
  }
  const std::string sub = GetSubMaterialName(c, k);
  const std::string base = sub + "_" + std::to_string(k) + "_" + name;
  qstring target = OutName(folder, base + ".ase");
  for (int occ = 2; !QRenameFile(temp.cstr(), target.cstr()); occ++) {
    // Another suffix is tried only while the target exists. A rename that failed for some other
    // reason would fail under every name, so it ends here and the temporary file is removed.
    if (occ > kMaxOccurrences || !Exists(target)) {
      qwarn("ASECutMS: can't rename '%s' to '%s'", temp.cstr(), target.cstr());
      QRemoveFile(temp.cstr());
      return false;
    }
    target = OutName(folder, base + "_occ" + std::to_string(occ) + ".ase");
    qwarn("Occ file already existsd, renaming second occurence to\n %s", target.cstr());
  }
  written.push_back(target.cstr());
  return true;
}

bool ASECutter::ASECutMultiSub(const char* path, const char* outFolder, bool showSummary) {
  written.clear();
  faceMap.assign(size_t(MAX_FACES), -1);
  NullToolProgress none;
  ToolProgress& p = progress ? *progress : none;
  p.Open("Cut ASE/MultiSub", "Cutting ASE apart.");
  in = QFOpen(path, "rb");
  if (!in) {
    qwarn("ASECutMS: can't open %s", path);
    p.Close();
    return false;
  }
  const qstring folder(outFolder ? outFolder : "");
  QCreateDir(folder.cstr());
  int geoms = 0;
  while (ReadLine())
    if (Has(line, "*GEOMOBJECT")) geoms++;
  std::rewind(in);

  // The table is made once; a run clears only the materials the last run
  // filled.
  if (table.empty()) table.resize(size_t(MAX_MATERIALS));
  // Cleared at the start of a run, not at its end, so the getters can still report on the finished
  // run.
  for (int m : touched) {
    Material& t = table[size_t(m)];
    t.subCount = 0;
    t.names.clear();
    t.faces.clear();
  }
  touched.clear();
  headerLines = 0;
  if (!ParseMaterials(path)) {
    CloseInput();
    p.Close();
    return false;
  }

  bool ok = true;
  // Every pass over one object searches from where the object's search
  // began; the next object's from after this one's name.
  long pos = 0, objectPos = 0;
  int d = 0;
  for (bool more = true; more;) {
    int c = 0;
    // One pass per sub-material, each starting again from the same object: a material with three
    // sub-materials gives k = 0, 1, 2. The material is known only after the reference is read,
    // which is why the limit is tested at the bottom.
    for (int k = 0;; k++) {
      std::fseek(in, pos, SEEK_SET);
      if (!FindLine("*GEOMOBJECT") || !FindLine("*NODE_NAME")) {
        more = false;
        break;
      }
      const qstring name = ObjectName(line);
      char text[600];
      std::snprintf(text, sizeof(text), "GEOM %d/%d, submat %d/%d (%s)", d + 1, geoms, k + 1,
                    GetSubMaterialCount(c), name.cstr());
      p.SetProgress(d, geoms);
      p.SetText(text);
      if (p.Poll()) {
        more = false;
        break;
      }
      objectPos = std::ftell(in);
      if (!FindLine("*MATERIAL_REF")) {
        more = false;
        break;
      }
      c = ValueAfter(line, "*MATERIAL_REF");
      // Must come before any use of c as a table index, since CopySubMaterial and CopyGeom do not
      // check it.
      if (c < 0 || c >= MAX_MATERIALS) {
        std::snprintf(text, sizeof(text), "Material reference %d out of range 0..%d", c, MAX_MATERIALS - 1);
        Message("Error - aborting operation", text);
        ok = false;
        more = false;
        break;
      }
      const char* sub = GetSubMaterialName(c, k);
      // An empty sub-material name is allowed because it is only one part of the file name; object
      // "Box01" with k = 0 then gives _0_box01.ase.
      if (!IsSafeOutputName(name.cstr()) || (*sub && !IsSafeOutputName(sub))) {
        qwarn("ASECutMS: name '%s' or '%s' can't be a file name; skipped", name.cstr(), sub);
      } else {
        // OpenOutput
        std::string tempFile =
            std::string("TEMP_") + sub + "_" + std::to_string(k) + "_" + name.cstr() + ".ase";
        // A temporary name is needed because only CopyGeom finds out whether a face uses this
        // sub-material. OutName lowers the prefix too, so the file on disk begins with "temp_".
        qstring temp = OutName(folder, tempFile);
        if (Exists(temp)) qinfo("ASECutMS: outfile '%s' already exists; overwriting.", temp.cstr());
        FILE* out = QFOpen(temp.cstr(), "wb");
        if (!out) {
          qwarn("ASECutMS; can't open output '%s'", temp.cstr());
          more = false;
          break;
        }
        qdbg("OpenOutput(); opened %s\n", temp.cstr());
        CopyHeader(out);
        if (!CopySubMaterial(out, k, c)) qwarn("ASECutMS: Copy material failed for object %s", name.cstr());
        // Back from the material list to the object's body, where CopyGeom expects to start.
        std::fseek(in, objectPos, SEEK_SET);
        GeomResult r = CopyGeom(out, k, c, name.cstr());
        bool wrote = std::ferror(out) == 0;
        QFClose(out);
        if (!wrote) qwarn("ASECutMS; writing '%s' failed", temp.cstr());
        FinishOutput(folder, temp, k, c, name.cstr(), r == GEOM_KEPT && wrote);
      }
      if (k + 1 >= GetSubMaterialCount(c)) break;
    }
    if (more) {
      d++;
      // Moves past this object's "*GEOMOBJECT" line only now, after its last sub-material; moving
      // earlier would make the next k read a different object.
      pos = objectPos;
    }
  }
  CloseInput();
  p.Close();
  if (showSummary && ok) {
    qstring text("Converted into ");
    text += folder;
    text += " now try 'Convert ASE batch'";
    Message("Cut Multi/sub ASE", text.cstr());
  }
  return ok;
}
