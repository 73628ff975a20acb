// Program text preparation and listing mapping of the gpu layer.
#include "gpusource.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace gpusource {

namespace {
// Splits into lines without their line breaks ("\n", "\r\n"); a last line
// without a break counts.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t nl = s.find('\n', start);
    if (nl == std::string::npos) {
      if (start < s.size()) out.push_back(s.substr(start));
      break;
    }
    size_t end = nl;
    if (end > start && s[end - 1] == '\r') end--;
    out.push_back(s.substr(start, end - start));
    start = nl + 1;
  }
  return out;
}

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

// p at a word: its end.
const char* WordEnd(const char* p) {
  while (*p && *p != ' ' && *p != '\t' && *p != '=') p++;
  return p;
}

// True when the line is "#version ..." (blanks allowed around '#').
bool IsVersionLine(const std::string& line) {
  const char* p = SkipBlanks(line.c_str());
  if (*p != '#') return false;
  p = SkipBlanks(p + 1);
  return std::strncmp(p, "version", 7) == 0 && (p[7] == ' ' || p[7] == '\t' || p[7] == '\0');
}

// Whether the line holds nothing but blanks and comments; updates the
// block-comment state across lines.
bool OnlyComments(const std::string& line, bool* inBlock) {
  const char* p = line.c_str();
  for (;;) {
    if (*inBlock) {
      const char* e = std::strstr(p, "*/");
      if (!e) return true;
      *inBlock = false;
      p = e + 2;
      continue;
    }
    p = SkipBlanks(p);
    if (*p == '\0' || *p == '\r') return true;
    if (p[0] == '/' && p[1] == '/') return true;
    if (p[0] == '/' && p[1] == '*') {
      *inBlock = true;
      p += 2;
      continue;
    }
    return false;
  }
}

// "#pragma annotation <parameter> <name> [=] <int>..."; fills a when the line
// is one (even a malformed one, which then has no values).
bool ParseAnnotation(const std::string& line, Annotation* a) {
  const char* p = SkipBlanks(line.c_str());
  if (*p != '#') return false;
  p = SkipBlanks(p + 1);
  if (std::strncmp(p, "pragma", 6) != 0 || (p[6] != ' ' && p[6] != '\t')) return false;
  p = SkipBlanks(p + 6);
  if (std::strncmp(p, "annotation", 10) != 0 || (p[10] != ' ' && p[10] != '\t' && p[10] != '\0'))
    return false;
  p = SkipBlanks(p + 10);
  const char* e = WordEnd(p);
  a->parameter.assign(p, e);
  p = SkipBlanks(e);
  e = WordEnd(p);
  a->name.assign(p, e);
  p = SkipBlanks(e);
  if (*p == '=') p = SkipBlanks(p + 1);
  while (*p) {
    char* end = nullptr;
    long v = std::strtol(p, &end, 0);
    if (end == p) break;
    a->values.push_back(int(v));
    p = SkipBlanks(end);
    if (*p == ',') p = SkipBlanks(p + 1);
  }
  return true;
}

bool HasLineBreak(const char* s) {
  return std::strchr(s, '\n') || std::strchr(s, '\r');
}
}  // namespace

bool IsIdentifier(const char* text) {
  if (!text || !*text) return false;
  if (!(std::isalpha((unsigned char)text[0]) || text[0] == '_')) return false;
  for (const char* p = text + 1; *p; p++)
    if (!(std::isalnum((unsigned char)*p) || *p == '_')) return false;
  return true;
}

namespace {

// Built-in names and words that belong to one kind of program.
const char* const kFragmentOnly[] = {"gl_FragColor",   "gl_FragData",   "gl_FragCoord", "gl_FragDepth",
                                     "gl_FrontFacing", "gl_PointCoord", "discard",      "dFdx",
                                     "dFdy",           "fwidth"};
const char* const kVertexOnly[] = {
    "gl_Vertex",         "gl_Normal",         "gl_MultiTexCoord0", "gl_MultiTexCoord1", "gl_MultiTexCoord2",
    "gl_MultiTexCoord3", "gl_MultiTexCoord4", "gl_MultiTexCoord5", "gl_MultiTexCoord6", "gl_MultiTexCoord7",
    "gl_FogCoord",       "ftransform",        "gl_VertexID",       "gl_InstanceID"};
const char* const kGeometryOnly[] = {"EmitVertex",         "EndPrimitive", "EmitStreamVertex",
                                     "EndStreamPrimitive", "gl_in",        "gl_PrimitiveIDIn"};

template <size_t N>
const char* Among(const std::string& word, const char* const (&list)[N]) {
  for (const char* w : list)
    if (word == w) return w;
  return nullptr;
}

}  // namespace

const char* WordOfAnotherKind(const std::string& text, int kind) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      i = text.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
      continue;
    }
    if (!(std::isalpha((unsigned char)c) || c == '_')) {
      // Digits run on into the number's suffix: not a word.
      if (std::isdigit((unsigned char)c))
        while (i < n && (std::isalnum((unsigned char)text[i]) || text[i] == '_' || text[i] == '.')) i++;
      else
        i++;
      continue;
    }
    const size_t start = i;
    while (i < n && (std::isalnum((unsigned char)text[i]) || text[i] == '_')) i++;
    const std::string word = text.substr(start, i - start);
    const char* found = nullptr;
    if (kind != 1) found = Among(word, kFragmentOnly);
    if (!found && kind != 0) found = Among(word, kVertexOnly);
    if (!found && kind != 2) found = Among(word, kGeometryOnly);
    if (!found && kind == 1 && word == "gl_Position") found = "gl_Position";
    if (found) return found;
  }
  return nullptr;
}

bool Prepare(const std::string& source, const char* entry, const char* const* options, Prepared* out) {
  *out = Prepared();
  // The lines to add.
  std::string added;
  int addedCount = 0;
  if (options) {
    for (const char* const* o = options; *o; o++) {
      const char* opt = *o;
      if (opt[0] != '-' || (opt[1] != 'D' && opt[1] != 'U')) continue;  // no GLSL meaning
      std::string body = opt + 2;
      if (HasLineBreak(body.c_str())) {
        out->error = std::string("option '") + opt + "' holds a line break";
        return false;
      }
      std::string name = body, value;
      size_t eq = body.find('=');
      if (eq != std::string::npos) {
        name = body.substr(0, eq);
        value = body.substr(eq + 1);
      }
      if (!IsIdentifier(name.c_str()) || (opt[1] == 'U' && eq != std::string::npos)) {
        out->error = std::string("option '") + opt + "' does not name a macro";
        return false;
      }
      if (opt[1] == 'D')
        added += "#define " + name + (value.empty() ? "" : " " + value) + "\n";
      else
        added += "#undef " + name + "\n";
      addedCount++;
    }
  }
  if (entry && *entry && std::strcmp(entry, "main") != 0) {
    if (!IsIdentifier(entry)) {
      out->error = std::string("entry point '") + entry + "' is not a name";
      return false;
    }
    added += std::string("#define ") + entry + " main\n";
    addedCount++;
  }

  std::vector<std::string> lines = Lines(source);
  // The "#version" line, when the first line with more than comments is one.
  int versionLine = 0;
  bool inBlock = false;
  for (size_t i = 0; i < lines.size(); i++) {
    if (OnlyComments(lines[i], &inBlock)) continue;
    if (!inBlock && IsVersionLine(lines[i])) versionLine = int(i) + 1;
    break;
  }

  out->after = versionLine;
  out->added = addedCount;
  std::string& t = out->text;
  t.reserve(source.size() + added.size() + 16);
  if (versionLine == 0) t += added;
  for (size_t i = 0; i < lines.size(); i++) {
    Annotation a;
    if (ParseAnnotation(lines[i], &a)) {
      // Taken out; the empty line keeps the numbering.
      if (!a.parameter.empty() && !a.name.empty()) out->annotations.push_back(a);
    } else {
      t += lines[i];
    }
    t += '\n';
    if (int(i) + 1 == versionLine) t += added;
  }
  return true;
}

int FileLine(const Prepared& p, int line) {
  if (line <= p.after) return line;
  if (line <= p.after + p.added) return p.after > 0 ? p.after : 1;
  return line - p.added;
}

namespace {
// Reads digits at *pp; false when none.
bool Number(const char** pp, int* v) {
  const char* p = *pp;
  if (!std::isdigit((unsigned char)*p)) return false;
  long n = 0;
  while (std::isdigit((unsigned char)*p)) {
    if (n < 100000000) n = n * 10 + (*p - '0');
    p++;
  }
  *v = int(n);
  *pp = p;
  return true;
}

// Recognises a position prefix; sets *line and *rest (the text after it,
// with a level word kept) and gives true.
bool PositionPrefix(const std::string& s, int* line, std::string* rest) {
  const char* p = s.c_str();
  int a, b;
  // "ERROR: 0:12: text" / "WARNING: 0:12: text"
  for (const char* level : {"ERROR: ", "WARNING: "}) {
    size_t n = std::strlen(level);
    if (std::strncmp(p, level, n) == 0) {
      const char* q = p + n;
      if (Number(&q, &a) && *q == ':' && (q++, Number(&q, &b)) && *q == ':') {
        *line = b;
        std::string lv = (level[0] == 'E') ? "error" : "warning";
        *rest = lv + ":" + std::string(q + 1);
        return true;
      }
    }
  }
  const char* q = p;
  if (!Number(&q, &a)) return false;
  if (*q == ':') {
    // Mesa: "0:12(5): text"
    q++;
    if (!Number(&q, &b)) return false;
    if (*q == '(') {
      int col;
      q++;
      if (!Number(&q, &col) || *q != ')') return false;
      q++;
    }
    if (*q != ':') return false;
    *line = b;
    *rest = std::string(q + 1);
    return true;
  }
  if (*q == '(') {
    // "0(12) : text"
    q++;
    if (!Number(&q, &b) || *q != ')') return false;
    q++;
    while (*q == ' ') q++;
    if (*q != ':') return false;
    *line = b;
    *rest = std::string(q + 1);
    return true;
  }
  return false;
}
}  // namespace

std::string RewriteListing(const std::string& log, const std::string& name, const Prepared& p) {
  std::string out;
  for (const std::string& l : Lines(log)) {
    int line;
    std::string rest;
    if (PositionPrefix(l, &line, &rest)) {
      while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      out += name + "(" + std::to_string(FileLine(p, line)) + ") : " + rest;
    } else {
      out += l;
    }
    out += '\n';
  }
  return out;
}

}  // namespace gpusource
}  // namespace platform
