// Program text preparation and listing mapping of the gpu layer.
#include "gpusource.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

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

namespace {

// What the preprocessor does with a part of the text: keeps it, leaves it
// out, or (as far as this reader can tell) either.
enum Kept { KEEP, DROP, UNDECIDED };

// The text as the preprocessor reads it before its directives: lines that
// end in a backslash joined with the next, then every comment one blank.
// The line breaks a join or a comment took are given back after the joined
// line, so that every other line keeps its number.
std::string Spliced(const std::string& text) {
  std::string joined, out;
  joined.reserve(text.size());
  int taken = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; i++) {
    if (text[i] == '\\' && (text.compare(i + 1, 1, "\n") == 0 || text.compare(i + 1, 2, "\r\n") == 0)) {
      i = text.find('\n', i);
      taken++;
      continue;
    }
    joined += text[i];
    if (text[i] == '\n') {
      joined.append(static_cast<size_t>(taken), '\n');
      taken = 0;
    }
  }
  joined.append(static_cast<size_t>(taken), '\n');
  out.reserve(joined.size());
  taken = 0;
  const size_t m = joined.size();
  for (size_t i = 0; i < m;) {
    if (joined.compare(i, 2, "//") == 0) {
      while (i < m && joined[i] != '\n') i++;
      out += ' ';
    } else if (joined.compare(i, 2, "/*") == 0) {
      const size_t end = joined.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? m : end + 2;
      for (size_t k = i; k < stop; k++) taken += joined[k] == '\n';
      out += ' ';
      i = stop;
    } else {
      out += joined[i];
      if (joined[i++] == '\n') {
        out.append(static_cast<size_t>(taken), '\n');
        taken = 0;
      }
    }
  }
  out.append(static_cast<size_t>(taken), '\n');
  return out;
}

// A macro as far as the text tells: defined or not, and its body. A name
// the text never defined is undefined, except the names the driver defines
// itself (extensions', "GL_..." and "__..."), which are undecided.
struct Macro {
  Kept defined = KEEP;  // UNDECIDED: a define or undefine in an undecided group
  bool function = false;
  std::string body;
};

class Conditions {
 public:
  explicit Conditions(const std::string& versionLine) {
    int version = 110;
    std::string profile;
    const char* p = SkipBlanks(versionLine.c_str());
    if (*p == '#') {
      p = SkipBlanks(SkipBlanks(p + 1) + 7);
      version = std::atoi(p);
      while (std::isdigit((unsigned char)*p)) p++;
      profile = SkipBlanks(p);
      while (!profile.empty() && std::isspace((unsigned char)profile.back())) profile.pop_back();
    }
    macros["__VERSION__"].body = std::to_string(version);
    macros["GL_ES"].defined = DROP;
    if (profile == "compatibility") macros["GL_compatibility_profile"].body = "1";
    if (profile == "core") macros["GL_core_profile"].body = "1";
  }

  // The value of a condition's text.
  Kept Evaluate(const std::string& expression) {
    Parser parser{this, Tokens(expression), 0, 0};
    const Value v = parser.Conditional();
    if (!v.known || parser.at != parser.tokens.size()) return UNDECIDED;
    return v.value != 0 ? KEEP : DROP;
  }
  Kept IsDefined(const std::string& name) const {
    auto it = macros.find(name);
    if (it != macros.end()) return it->second.defined;
    return name.rfind("GL_", 0) == 0 || name.rfind("__", 0) == 0 ? UNDECIDED : DROP;
  }
  // "#define" (rest: the name and the body) or "#undef" in a group that is
  // kept or undecided.
  void Define(const std::string& rest, Kept where) {
    const char* body = nullptr;
    if (Macro* m = Named(rest, &body)) {
      m->defined = where == KEEP ? KEEP : UNDECIDED;
      m->function = *body == '(';
      m->body = SkipBlanks(body);
    }
  }
  void Undefine(const std::string& rest, Kept where) {
    const char* after = nullptr;
    if (Macro* m = Named(rest, &after)) {
      m->defined = where == KEEP ? DROP : UNDECIDED;
      m->body.clear();
    }
  }

 private:
  // The macro of the name that begins the text (blanks before it skipped),
  // made when new; *after: the text after the name. Null without a name.
  Macro* Named(const std::string& text, const char** after) {
    const char* p = SkipBlanks(text.c_str());
    const char* e = p;
    while (std::isalnum((unsigned char)*e) || *e == '_') e++;
    if (e == p) return nullptr;
    *after = e;
    return &macros[std::string(p, e)];
  }

  struct Value {
    bool known;
    long long value;
  };
  static Value Unknown() { return Value{false, 0}; }

  static std::vector<std::string> Tokens(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
      const char c = s[i];
      if (std::isspace((unsigned char)c)) {
        i++;
      } else if (std::isalnum((unsigned char)c) || c == '_') {
        size_t j = i;
        while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '_')) j++;
        out.push_back(s.substr(i, j - i));
        i = j;
      } else {
        static const char* const kTwo[] = {"&&", "||", "==", "!=", "<=", ">=", "<<", ">>"};
        size_t len = 1;
        for (const char* t : kTwo)
          if (s.compare(i, 2, t) == 0) len = 2;
        out.push_back(s.substr(i, len));
        i += len;
      }
    }
    return out;
  }

  // Recursive descent over C's operators, from the loosest binding.
  struct Parser {
    Conditions* owner;
    std::vector<std::string> tokens;
    size_t at;
    int depth;

    bool Next(const char* t) {
      if (at < tokens.size() && tokens[at] == t) {
        at++;
        return true;
      }
      return false;
    }
    Value Conditional() {
      const Value c = Or();
      if (!Next("?")) return c;
      const Value a = Conditional();
      if (!Next(":")) return Unknown();
      const Value b = Conditional();
      if (!c.known) return Unknown();
      return c.value ? a : b;
    }
    Value Or() {
      Value l = And();
      while (Next("||")) {
        const Value r = And();
        if ((l.known && l.value) || (r.known && r.value))
          l = Value{true, 1};
        else
          l = l.known && r.known ? Value{true, 0} : Unknown();
      }
      return l;
    }
    Value And() {
      Value l = Binary(0);
      while (Next("&&")) {
        const Value r = Binary(0);
        if ((l.known && !l.value) || (r.known && !r.value))
          l = Value{true, 0};
        else
          l = l.known && r.known ? Value{true, 1} : Unknown();
      }
      return l;
    }
    // Levels from "|" down to "*".
    Value Binary(int level) {
      static const std::vector<std::vector<const char*>> kLevels = {
          {"|"},        {"^"},      {"&"},          {"==", "!="}, {"<", ">", "<=", ">="},
          {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
      if (level == static_cast<int>(kLevels.size())) return Unary();
      Value l = Binary(level + 1);
      for (;;) {
        const char* op = nullptr;
        for (const char* o : kLevels[static_cast<size_t>(level)])
          if (Next(o)) {
            op = o;
            break;
          }
        if (!op) return l;
        const Value r = Binary(level + 1);
        l = Apply(op, l, r);
      }
    }
    static Value Apply(const std::string& op, Value l, Value r) {
      if (!l.known || !r.known) return Unknown();
      const long long a = l.value, b = r.value;
      if ((op == "/" || op == "%") && b == 0) return Unknown();
      if ((op == "<<" || op == ">>") && (b < 0 || b > 62)) return Unknown();
      if (op == "|") return Value{true, a | b};
      if (op == "^") return Value{true, a ^ b};
      if (op == "&") return Value{true, a & b};
      if (op == "==") return Value{true, a == b};
      if (op == "!=") return Value{true, a != b};
      if (op == "<") return Value{true, a < b};
      if (op == ">") return Value{true, a > b};
      if (op == "<=") return Value{true, a <= b};
      if (op == ">=") return Value{true, a >= b};
      if (op == "<<") return Value{true, a << b};
      if (op == ">>") return Value{true, a >> b};
      if (op == "+") return Value{true, a + b};
      if (op == "-") return Value{true, a - b};
      if (op == "*") return Value{true, a * b};
      if (op == "/") return Value{true, a / b};
      return Value{true, a % b};
    }
    Value Unary() {
      if (Next("!")) {
        const Value v = Unary();
        return v.known ? Value{true, !v.value} : v;
      }
      if (Next("-")) {
        const Value v = Unary();
        return v.known ? Value{true, -v.value} : v;
      }
      if (Next("+")) return Unary();
      if (Next("~")) {
        const Value v = Unary();
        return v.known ? Value{true, ~v.value} : v;
      }
      return Primary();
    }
    Value Primary() {
      if (at >= tokens.size()) return Unknown();
      if (Next("(")) {
        const Value v = Conditional();
        return Next(")") ? v : Unknown();
      }
      const std::string t = tokens[at++];
      if (std::isdigit((unsigned char)t[0])) {
        char* end = nullptr;
        const long long v = std::strtoll(t.c_str(), &end, 0);
        while (*end == 'u' || *end == 'U' || *end == 'l' || *end == 'L') end++;
        return *end ? Unknown() : Value{true, v};
      }
      if (!(std::isalpha((unsigned char)t[0]) || t[0] == '_')) return Unknown();
      if (t == "defined") {
        const bool bracket = Next("(");
        if (at >= tokens.size()) return Unknown();
        const Kept d = owner->IsDefined(tokens[at++]);
        if (bracket && !Next(")")) return Unknown();
        return d == UNDECIDED ? Unknown() : Value{true, d == KEEP};
      }
      // A name: its macro's body, as an expression of its own.
      auto it = owner->macros.find(t);
      if (it == owner->macros.end() || it->second.defined != KEEP || it->second.function || depth > 8)
        return Unknown();
      Parser inner{owner, Tokens(it->second.body), 0, depth + 1};
      const Value v = inner.Conditional();
      return inner.at == inner.tokens.size() ? v : Unknown();
    }
  };

  std::map<std::string, Macro> macros;
};

// The directive of a line ("if", "define", ...) and the text after it;
// false for a line that is no directive.
bool Directive(const std::string& line, std::string* name, std::string* rest) {
  const char* p = SkipBlanks(line.c_str());
  if (*p != '#') return false;
  p = SkipBlanks(p + 1);
  const char* e = p;
  while (std::isalpha((unsigned char)*e)) e++;
  name->assign(p, e);
  *rest = e;
  return true;
}

}  // namespace

std::string KeptText(const std::string& source) {
  const std::vector<std::string> lines = Lines(Spliced(source));
  std::string versionLine;
  for (const std::string& l : lines) {
    if (*SkipBlanks(l.c_str()) == '\0') continue;
    if (IsVersionLine(l)) versionLine = l;
    break;
  }
  Conditions conditions(versionLine);
  // One entry per open conditional group: what its part in hand does, and
  // whether one of its earlier parts was kept (KEEP), none was (DROP), or
  // that cannot be told (UNDECIDED).
  struct Group {
    Kept outer;
    Kept part;
    Kept taken;
  };
  std::vector<Group> groups;
  auto here = [&]() { return groups.empty() ? KEEP : groups.back().part; };
  // A part's condition inside the group's surroundings.
  auto within = [](Kept outer, Kept v) {
    if (outer == DROP || v == DROP) return DROP;
    return outer == KEEP && v == KEEP ? KEEP : UNDECIDED;
  };
  // The next part of a group after the earlier ones (v: its own condition).
  auto nextPart = [&](Group& g, Kept v) {
    const Kept earlier = g.taken;
    if (earlier == KEEP)
      g.part = DROP;
    else
      g.part = within(g.outer, earlier == DROP ? v : (v == DROP ? DROP : UNDECIDED));
    if (earlier == KEEP || (earlier == DROP && v == KEEP) || (earlier == UNDECIDED && v == KEEP))
      g.taken = KEEP;
    else if (earlier == DROP && v == DROP)
      g.taken = DROP;
    else
      g.taken = UNDECIDED;
  };

  std::string out;
  out.reserve(source.size());
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string& line = lines[i];
    std::string name, rest;
    if (!Directive(line, &name, &rest)) {
      if (here() == KEEP) out += line;
      out += '\n';
      continue;
    }
    const Kept now = here();
    bool keepLine = false;
    if (name == "if" || name == "ifdef" || name == "ifndef") {
      Kept v;
      if (now == DROP) {
        v = DROP;
      } else if (name == "if") {
        v = conditions.Evaluate(rest);
      } else {
        const char* p = SkipBlanks(rest.c_str());
        const char* e = p;
        while (std::isalnum((unsigned char)*e) || *e == '_') e++;
        v = conditions.IsDefined(std::string(p, e));
        if (name == "ifndef" && v != UNDECIDED) v = v == KEEP ? DROP : KEEP;
      }
      groups.push_back(Group{now, within(now, v), v});
    } else if (name == "elif" && !groups.empty()) {
      Group& g = groups.back();
      nextPart(g, g.outer == DROP || g.taken == KEEP ? DROP : conditions.Evaluate(rest));
    } else if (name == "else" && !groups.empty()) {
      nextPart(groups.back(), KEEP);
    } else if (name == "endif" && !groups.empty()) {
      groups.pop_back();
    } else if (name == "define" && now != DROP) {
      conditions.Define(rest, now);
      keepLine = now == KEEP;
    } else if (name == "undef" && now != DROP) {
      conditions.Undefine(rest, now);
    }
    if (keepLine) out += line;
    out += '\n';
  }
  return out;
}

const char* WordOfAnotherKind(const std::string& source, int kind) {
  const std::string text = KeptText(source);
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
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
