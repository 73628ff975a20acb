/*
 * Reads XML text into a tree of QXmlNode, finds and edits nodes by dotted paths such as a.b[1],
 * and writes the tree back out. LoadFile gathers the whole file and passes it to ParseMemory,
 * whose Parser descends recursively and fills the tree below root. Root itself is given no name
 * here: top-level elements are its children, and paths start among them. The value and attribute
 * accessors go through FindNode, the setters letting it create what is absent.
 */
#include <tessel/qxml.h>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Replaces the five predefined entities; anything else stays as written.
std::string Unescape(const char* b, const char* e, size_t maxLen) {
  // maxLen counts decoded characters: "a&lt;b" with a limit of 2 gives "a<". Decoded output is not
  // scanned again, so "&amp;lt;" becomes "&lt;" and goes no further.
  struct Entity {
    const char* text;
    size_t len;
    char c;
  };
  static const Entity kEntities[] = {
      {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
  std::string out;
  out.reserve(static_cast<size_t>(e - b));
  while (b < e && out.size() < maxLen) {
    if (*b == '&') {
      bool hit = false;
      for (const Entity& en : kEntities) {
        if (static_cast<size_t>(e - b) >= en.len && std::memcmp(b, en.text, en.len) == 0) {
          out += en.c;
          b += en.len;
          hit = true;
          break;
        }
      }
      if (hit) continue;
    }
    out += *b++;
  }
  return out;
}

const char* Find(const char* p, const char* end, char c) {
  if (p >= end) return nullptr;
  return static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)));
}

bool Contains(const char* b, const char* e, const char* what) {
  size_t n = std::strlen(what);
  for (; b + n <= e; ++b)
    if (std::memcmp(b, what, n) == 0) return true;
  return false;
}

class Parser {
 public:
  Parser(const char* text, int length) : textBegin(text), textEnd(text + length) {}

  // Parses a node's content from p. Returns the position of the '/' of the
  // closing tag that ends it, textEnd when the input ends, or null after an
  // error (reported).
  const char* Content(QXmlNode* node, const char* p, int depth) {
    // Root is depth 0 and each nested element adds one; the cap bounds the recursion, and with it
    // the stack.
    if (depth > QXml::MAX_DEPTH) {
      qerr("QXml: elements nested deeper than %d.", QXml::MAX_DEPTH);
      return nullptr;
    }
    for (;;) {
      const char* lt = Find(p, textEnd, '<');
      if (!lt) return textEnd;
      // Every '<' sets the text again, replacing what an earlier pass stored. Decoding cannot
      // lengthen the stretch, so its own length is no limit here.
      node->SetText(Unescape(p, lt, static_cast<size_t>(lt - p)).c_str());
      if (lt + 1 < textEnd && lt[1] == '/') return lt + 1;
      // Tag name: up to the first blank or '>'.
      const char* name_b = lt + 1;
      const char* name_e = name_b;
      while (name_e < textEnd && *name_e != ' ' && *name_e != '>') ++name_e;
      if (name_e >= textEnd) {
        qerr("QXml: Error during xml parsing.\n");
        return nullptr;
      }
      // The declaration makes no node: parsing resumes at the next '<', which also drops the text
      // between. Input with no further '<' still counts as a success.
      if (Contains(name_b, name_e, "?xml")) {
        const char* next = Find(name_e, textEnd, '<');
        if (!next) return textEnd;
        p = next;
        continue;
      }
      if (Find(name_b, name_e, '/')) {
        // Self-closing without a blank (<br/>): not an element; the rest of
        // the tag becomes text.
        p = name_e;
        continue;
      }
      std::string name(
          name_b, static_cast<size_t>(name_e - name_b > QXml::MAX_NAME ? QXml::MAX_NAME : name_e - name_b));
      // The child joins the tree before its tag is fully checked, so a failed parse leaves the
      // nodes built so far.
      QXmlNode* child = node->AddChild();
      child->SetName(name.c_str());
      // Provisional: this '>' may stand inside a quoted value, in which case the attribute loop
      // moves gt.
      const char* gt = Find(name_e, textEnd, '>');
      if (!gt) {
        qerr("QXml: No tag end for tag: %s.\n", name.c_str());
        return nullptr;
      }
      // Attributes up to the '>'.
      const char* q = name_e;
      bool self_closing = false;
      for (;;) {
        while (q < gt && (*q == ' ' || *q == '?')) ++q;
        if (q >= gt) break;
        if (*q == '/') {
          self_closing = true;
          break;
        }
        const char* an_e = q;
        while (an_e < gt && *an_e != '=' && *an_e != ' ') ++an_e;
        if (an_e >= gt) {
          qerr("QXml: Expected a parameter.\n");
          return nullptr;
        }
        std::string an(q, static_cast<size_t>(an_e - q > QXml::MAX_NAME ? QXml::MAX_NAME : an_e - q));
        q = an_e;
        // Blanks, '=' and the opening quote. Only one quote is skipped, so
        // an empty value (x="") reads as empty instead of swallowing what
        // follows it.
        while (q < gt && (*q == ' ' || *q == '=')) ++q;
        if (q < gt && (*q == '"' || *q == '\'')) ++q;
        if (q >= gt) {
          qerr("QXml: Expected parameter value.\n");
          return nullptr;
        }
        // Scans to textEnd rather than gt because a value may hold a '>'. For t="x>y" gt first
        // points between x and y; the value reads x>y, q lands behind the closing quote, and gt
        // moves on to the next '>'.
        const char* v_e = q;
        while (v_e < textEnd && *v_e != '"' && *v_e != '\'') ++v_e;
        if (v_e >= textEnd) {
          qerr("QXml: Could not determine parameter value ending.\n");
          return nullptr;
        }
        child->AddAttribute(an.c_str(), Unescape(q, v_e, QXml::MAX_NAME).c_str());
        q = v_e + 1;
        if (q > gt) {
          // The value ran over a '>': the tag ends at the next one.
          gt = Find(q, textEnd, '>');
          if (!gt) {
            qerr("QXml: No tag end for tag: %s.\n", name.c_str());
            return nullptr;
          }
        }
      }
      if (self_closing) {
        p = gt + 1;
        continue;
      }
      const char* r = Content(child, gt + 1, depth + 1);
      if (!r) return nullptr;
      // Input that ends inside an open element ends the levels above it as well and counts as
      // success.
      if (r >= textEnd) return textEnd;
      p = r;
    }
  }

  const char* begin() const { return textBegin; }

 private:
  const char* textBegin;
  const char* textEnd;
};

// Splits "name[3]" into the name and the index (0 without brackets).
void SplitComponent(const std::string& comp, std::string* name, int* index) {
  size_t br = comp.find('[');
  *index = 0;
  if (br == std::string::npos) {
    *name = comp;
    return;
  }
  *name = comp.substr(0, br);
  // Text after the bracket that is no number gives 0, negatives become 0 and big values are
  // capped, so the index fits an int.
  long v = std::strtol(comp.c_str() + br + 1, nullptr, 10);
  *index = v < 0 ? 0 : v > 1000000000 ? 1000000000 : static_cast<int>(v);
}

}  // namespace

QXml::QXml() = default;
QXml::~QXml() = default;

bool QXml::ParseMemory(const char* text, int length) {
  // Empty input succeeds and leaves the tree alone. Root is not cleared before parsing, so a
  // second call appends its elements to those present.
  if (!text || length <= 0) return true;
  Parser parser(text, length);
  return parser.Content(&root, text, 0) != nullptr;
}

bool QXml::LoadFile(const char* path) {
  QFile f(path, QFile::READ | QFile::MEMORY);
  if (!path || !f.IsOpen()) {
    std::printf("QXml: Error opening file: %s\n", path ? path : "");
    return false;
  }
  std::string data;
  char buf[8192];
  int n;
  while ((n = f.Read(buf, sizeof(buf))) > 0) {
    // ParseMemory takes an int length, so more than 0x7FFFFFFF bytes are refused here, before the
    // cast below could overflow.
    if (data.size() + static_cast<size_t>(n) > 0x7FFFFFFF) return false;
    data.append(buf, static_cast<size_t>(n));
  }
  return ParseMemory(data.data(), static_cast<int>(data.size()));
}

QXmlNode* QXml::FindNode(const char* path, bool create) {
  if (!path) return nullptr;
  QXmlNode* node = &root;
  const char* p = path;
  for (;;) {
    const char* dot = std::strchr(p, '.');
    std::string comp = dot ? std::string(p, static_cast<size_t>(dot - p)) : std::string(p);
    std::string name;
    int index;
    SplitComponent(comp, &name, &index);
    QXmlNode* found = nullptr;
    for (int i = 0; i < node->GetChildCount(); ++i) {
      QXmlNode* c = node->GetChild(i);
      // The short-circuit lowers index only on a name match: for item[2] it is 2, 1, then 0, and
      // the third item is taken.
      if (c->GetName() == name.c_str() && index-- == 0) {
        found = c;
        break;
      }
    }
    if (!found) {
      if (!create) return nullptr;
      found = node->AddChild();
      found->SetName(name.c_str());
    }
    node = found;
    if (!dot) return node;
    p = dot + 1;
  }
}

const char* QXml::GetValue(const char* path) {
  QXmlNode* n = FindNode(path, false);
  return n ? n->GetText().cstr() : nullptr;
}

void QXml::SetValue(const char* path, const char* text) {
  QXmlNode* n = FindNode(path, true);
  if (n) n->SetText(text ? text : "");
}

void QXml::SetValueInt(const char* path, int value) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%d", value);
  SetValue(path, buf);
}

int QXml::GetChildCount(const char* path) {
  QXmlNode* n = FindNode(path, false);
  return n ? n->GetChildCount() : 0;
}

int QXml::CountNodes(const char* path) {
  if (!path) return 0;
  const char* dot = std::strrchr(path, '.');
  QXmlNode* parent = &root;
  std::string last = dot ? dot + 1 : path;
  if (dot) {
    std::string head(path, static_cast<size_t>(dot - path));
    parent = FindNode(head.c_str(), false);
    if (!parent) return 0;
  }
  std::string name;
  int index;
  // An index on the last component is split off and ignored: list.item[2] counts every item
  // directly under list. Indexes before the last dot still select.
  SplitComponent(last, &name, &index);
  int count = 0;
  for (int i = 0; i < parent->GetChildCount(); ++i)
    if (parent->GetChild(i)->GetName() == name.c_str()) ++count;
  return count;
}

const char* QXml::GetAttribute(const char* path, const char* name) {
  QXmlNode* n = FindNode(path, false);
  return n ? n->GetAttribute(name) : nullptr;
}

void QXml::SetAttribute(const char* path, const char* name, const char* text) {
  QXmlNode* n = FindNode(path, true);
  if (n) n->SetAttribute(name, text);
}

void QXml::SetAttributeInt(const char* path, const char* name, int value) {
  QXmlNode* n = FindNode(path, true);
  if (n) n->SetAttribute(name, value);
}

char* QXml::WriteToBuffer(char* buffer, int size) {
  static const char kDecl[] = "<?xml version=\"1.0\"?>";
  bool growable = buffer == nullptr;
  if (growable) {
    size = BUFFER_STEP;
    // The caller owns the result. OutputXml may swap this block for a larger one and updates
    // buffer and size through the pointers.
    buffer = static_cast<char*>(qmalloc(size));
    if (!buffer) return nullptr;
  }
  if (size <= 0) return nullptr;
  buffer[0] = 0;
  // sizeof counts the terminator, so the declaration needs 22 bytes; a smaller buffer comes back
  // as an empty string.
  if (static_cast<int>(sizeof(kDecl)) > size) {
    qerr("QXmlNode: OutputXml; Buffer not large enough!\n");
    return buffer;
  }
  std::memcpy(buffer, kDecl, sizeof(kDecl));
  root.OutputXml(&buffer, &size, growable);
  return buffer;
}
