#include <engine/vehicle/ptirfile.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tessel/qdebug.h>
#include <tessel/qos.h>

namespace {

// Only the space character counts as a blank in tyre property files.
bool IsBlank(char c) {
  return c == ' ';
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ToLowerAscii(std::string s) {
  for (char& c : s) c = LowerAscii(c);
  return s;
}

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool ReadWholeFile(const std::string& name, std::string* out) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  out->clear();
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out->append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

PTirFile::PTirFile(const char* fileName_) : fileName(fileName_ ? fileName_ : "") {
  Load();
}

PTirFile::~PTirFile() {
  // Only a changed file is written back; reading a tyre file never edits it.
  if (modified) Save();
}

bool PTirFile::Load() {
  props.clear();
  bytes_.clear();
  loaded = false;
  modified = false;
  // Car data made on Windows names files with '\\' and in any letter case.
  path = QResolvePath(fileName.c_str());
  std::string bytes;
  if (!ReadWholeFile(path, &bytes)) {
    qwarn("PTirFile:Load(%s); can't open file", fileName.c_str());
    return false;
  }
  Parse(bytes);
  loaded = true;
  return true;
}

void PTirFile::Parse(const std::string& bytes) {
  bytes_ = bytes;
  props.clear();
  modified = false;

  std::string prefix;  // "<section>." once a section header was seen
  std::string line;
  std::vector<size_t> at;  // offset in bytes_ of each character of line
  size_t pos = 0;
  const size_t n = bytes_.size();
  while (pos < n) {
    // One line up to its line feed, carriage returns dropped. A last line
    // without a line feed is handled like any other.
    line.clear();
    at.clear();
    size_t end = pos;
    while (end < n && bytes_[end] != '\n') {
      if (bytes_[end] != '\r') {
        line.push_back(bytes_[end]);
        at.push_back(end);
      }
      end++;
    }
    pos = end + 1;

    if (line.empty()) continue;
    char first = line[0];
    if (first == '$' || first == '\'' || first == '!') continue;
    if (first == '[') {
      // "[VERTICAL]  " -> "VERTICAL": trailing blanks, then the last and the
      // first character go.
      std::string section = line;
      while (!section.empty() && IsBlank(section.back())) section.pop_back();
      if (!section.empty()) section.pop_back();
      if (!section.empty()) section.erase(0, 1);
      prefix = section + ".";
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (static_cast<int>(props.size()) >= MAX_PROPERTIES) {
      qerr("PTirFile:Load(); too many properties - skipping");
      continue;
    }

    Property p;
    // The value is the first word after "="; whatever follows a blank (a "$"
    // comment, or the rest of "4 000") is not part of it.
    size_t vb = eq + 1;
    while (vb < line.size() && IsBlank(line[vb])) vb++;
    size_t ve = vb;
    while (ve < line.size() && !IsBlank(line[ve])) ve++;
    p.value = line.substr(vb, ve - vb);

    // Key: trailing blanks removed, leading blanks kept (so "  FNOMIN" is a
    // different name than "FNOMIN", as files have always been read).
    std::string key = line.substr(0, eq);
    while (!key.empty() && IsBlank(key.back())) key.pop_back();
    p.name = ToLowerAscii(prefix + key);
    if (EndsWith(p.name, ".lfzo")) p.name.back() = '0';

    // The bytes a changed value replaces: the value word, without tabs
    // around it and without a "$" comment glued to it ("0.5$ comment").
    size_t sb = vb;
    while (sb < ve && line[sb] == '\t') sb++;
    size_t se = sb;
    while (se < ve && line[se] != '$' && line[se] != '\t') se++;
    if (se > sb) {
      p.spanBegin = at[sb];
      p.spanLength = at[se - 1] + 1 - at[sb];
    } else {
      // Empty value: a new value goes right after the "=" (or the blanks
      // and tabs that follow it).
      p.spanBegin = sb < at.size() ? at[sb] : at[eq] + 1;
      p.spanLength = 0;
    }
    props.push_back(std::move(p));
  }
}

int PTirFile::FindProperty(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < props.size(); i++) {
    if (props[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

const char* PTirFile::GetName(int i) const {
  if (i < 0 || i >= GetCount()) return "";
  return props[i].name.c_str();
}

const char* PTirFile::GetValue(int i) const {
  if (i < 0 || i >= GetCount()) return "";
  return props[i].value.c_str();
}

float PTirFile::GetFloat(const char* name, float def) const {
  int i = FindProperty(name);
  if (i < 0) return def;
  return static_cast<float>(std::strtod(props[i].value.c_str(), nullptr));
}

int PTirFile::GetInt(const char* name, int def) const {
  int i = FindProperty(name);
  if (i < 0) return def;
  long v = std::strtol(props[i].value.c_str(), nullptr, 10);
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

bool PTirFile::SetFloat(const char* name, float value) {
  int i = FindProperty(name);
  if (i < 0) return false;
  Property& p = props[i];
  // A value the text already holds is no change: the file keeps its bytes.
  if (GetFloat(name, 0.0f) == value) return true;
  // "%f" keeps six decimals, which would turn small coefficients (1e-5 and
  // below are common) into other values or into 0; such a value is written
  // with the digits a float needs to read back as itself.
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%f", static_cast<double>(value));
  if (static_cast<float>(std::strtod(buf, nullptr)) != value)
    std::snprintf(buf, sizeof(buf), "%.9g", static_cast<double>(value));
  p.value = buf;
  p.changed = true;
  modified = true;
  return true;
}

std::string PTirFile::Compose() const {
  // Nothing but the changed value texts moves.
  std::string out;
  out.reserve(bytes_.size() + 64);
  size_t from = 0;
  for (const Property& p : props) {
    if (!p.changed) continue;
    out.append(bytes_, from, p.spanBegin - from);
    out += p.value;
    from = p.spanBegin + p.spanLength;
  }
  out.append(bytes_, from, std::string::npos);
  return out;
}

bool PTirFile::Save() {
  if (!modified) return true;
  if (!loaded) {
    qwarn("PTirFile:Save(%s); can't open file", fileName.c_str());
    return false;
  }
  const std::string out = Compose();

  // The file itself must still be there and writable (opening it for update
  // changes nothing); a write-protected tyre file is not replaced.
  std::FILE* probe = std::fopen(path.c_str(), "r+b");
  if (!probe) {
    qwarn("PTirFile:Save(%s); can't open file", fileName.c_str());
    return false;
  }
  std::fclose(probe);

  // Write a copy beside the file and move it over the file, so a failed write
  // never leaves a half-written tyre file.
  std::string temp = path + "_tempsave_";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    qwarn("PTirFile:Save(%s); can't open file", fileName.c_str());
    return false;
  }
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    qwarn("PTirFile:Save(%s); can't open file", fileName.c_str());
    return false;
  }

  // The spans now point into the written bytes.
  long long shift = 0;
  for (Property& p : props) {
    p.spanBegin = static_cast<size_t>(static_cast<long long>(p.spanBegin) + shift);
    if (p.changed) {
      shift += static_cast<long long>(p.value.size()) - static_cast<long long>(p.spanLength);
      p.spanLength = p.value.size();
      p.changed = false;
    }
  }
  bytes_ = out;
  modified = false;
  return true;
}
