/*
 * Holds one XML element as a name, text, attributes and owned children, and writes such a tree as
 * markup. OutputXml wraps the caller's buffer and size in a QXmlWriter, whose Node walks the tree
 * depth first and sends every piece through Put, the one place that checks space, grows the block
 * and keeps it terminated. Writing begins at the buffer's existing terminator, so the buffer must
 * hold a string beforehand.
 */
#include <tessel/qxmlnode.h>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

#include <cstdio>
#include <cstring>
#include <string>

// Appends pieces to a NUL-terminated buffer, growing it when allowed.
class QXmlWriter {
 public:
  QXmlWriter(char** buffer_, int* size_, bool growable_)
      : buffer(buffer_), size(size_), growable(growable_), used(static_cast<int>(std::strlen(*buffer_))) {}

  bool Put(const char* text, size_t n) {
    // The first failure sticks: a shorter piece that would still fit is refused too, so the output
    // stays a prefix of the full text.
    if (failed) return false;
    // Grows by kStep until piece and terminator fit: with 5100 of 5120 bytes used, 30 more need
    // 5131, so the size becomes 10240. The sum is taken in long long so that it cannot overflow an
    // int.
    while (static_cast<long long>(used) + static_cast<long long>(n) + 1 > *size) {
      if (!growable || *size > 0x7FFFFFFF - kStep) {
        qerr("QXmlNode: OutputXml; Buffer not large enough!\n");
        failed = true;
        return false;
      }
      char* bigger = static_cast<char*>(qmalloc(*size + kStep));
      if (!bigger) {
        qerr("QXmlNode: OutputXml; out of memory");
        failed = true;
        return false;
      }
      std::memcpy(bigger, *buffer, static_cast<size_t>(used) + 1);
      // A growable buffer must therefore come from qmalloc, and the caller's pointer is replaced.
      qfree(*buffer);
      *buffer = bigger;
      *size += kStep;
    }
    std::memcpy(*buffer + used, text, n);
    used += static_cast<int>(n);
    (*buffer)[used] = 0;
    return true;
  }
  bool Put(const char* text) { return Put(text, std::strlen(text)); }
  // Texts and values: the characters markup would misread become entities.
  bool PutEscaped(const char* text) {
    // Gathered first and put as one piece, so a full buffer never ends in half an entity.
    std::string out;
    for (const char* p = text; *p; ++p) {
      switch (*p) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\'':
          out += "&apos;";
          break;
        default:
          out += *p;
      }
    }
    return Put(out.c_str(), out.size());
  }

  bool Node(const QXmlNode& n) {
    const bool named = n.name.IsNotEmpty();
    if (named) {
      if (!Put("<") || !Put(n.name.cstr())) return false;
      for (const QXmlNode::Attribute& a : n.attributes) {
        if (!Put(" ") || !Put(a.name.cstr()) || !Put("=\"") || !PutEscaped(a.value.cstr()) || !Put("\""))
          return false;
      }
      // The blank before the slash matters: QXml's parser reads a name up to a blank or '>' and
      // does not treat a name containing '/' as an element.
      if (n.children.empty() && n.text.IsEmpty()) return Put(" />");
      if (!Put(">")) return false;
    }
    // Text is written only for a node without children.
    if (n.children.empty()) {
      if (!PutEscaped(n.text.cstr())) return false;
    } else {
      for (const auto& c : n.children)
        if (!Node(*c)) return false;
    }
    if (named) {
      if (!Put("</") || !Put(n.name.cstr()) || !Put(">")) return false;
    }
    return true;
  }

 private:
  static constexpr int kStep = 5120;
  char** buffer;
  int* size;
  bool growable;
  int used;
  bool failed = false;
};

QXmlNode::QXmlNode(QXmlNode* parent_) : parent(parent_) {}

QXmlNode::~QXmlNode() = default;

QXmlNode* QXmlNode::GetChild(int i) const {
  if (i < 0 || i >= static_cast<int>(children.size())) return nullptr;
  return children[static_cast<size_t>(i)].get();
}

QXmlNode* QXmlNode::AddChild() {
  // Children are held by pointer, so the returned address stays valid as more are added.
  children.push_back(std::make_unique<QXmlNode>(this));
  return children.back().get();
}

const QXmlNode::Attribute* QXmlNode::GetAttributeAt(int i) const {
  if (i < 0 || i >= static_cast<int>(attributes.size())) return nullptr;
  return &attributes[static_cast<size_t>(i)];
}

void QXmlNode::AddAttribute(const char* name_, const char* value) {
  // No check for an existing name: with duplicates, GetAttribute and SetAttribute act on the
  // first.
  attributes.emplace_back();
  attributes.back().name = name_ ? name_ : "";
  attributes.back().value = value ? value : "";
}

void QXmlNode::AddAttribute(const char* name_, int value) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%d", value);
  AddAttribute(name_, buf);
}

const char* QXmlNode::GetAttribute(const char* name_) const {
  if (!name_) return nullptr;
  for (const Attribute& a : attributes)
    if (a.name == name_) return a.value.cstr();
  return nullptr;
}

void QXmlNode::SetAttribute(const char* name_, const char* value) {
  if (!name_) return;
  for (Attribute& a : attributes) {
    if (a.name == name_) {
      a.value = value ? value : "";
      return;
    }
  }
  AddAttribute(name_, value);
}

void QXmlNode::SetAttribute(const char* name_, int value) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%d", value);
  SetAttribute(name_, buf);
}

bool QXmlNode::OutputXml(char** buffer, int* size, bool growable) const {
  if (!buffer || !*buffer || !size) return false;
  QXmlWriter w(buffer, size, growable);
  return w.Node(*this);
}
