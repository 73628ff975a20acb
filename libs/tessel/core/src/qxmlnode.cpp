/*
 * Holds a tree of named nodes with attributes, text and children, and writes it as XML into a
 * caller's buffer. Each node owns its children, and AddChild returns a pointer the tree keeps
 * owning. OutputXml hands the buffer to a QXmlWriter, whose Node walks the tree depth first while
 * Put does the copying, growing and failure tracking.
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
  // Writing starts at the existing terminator, so output is appended to text already there; an
  // empty buffer must still hold its NUL.
  QXmlWriter(char** buffer, int* size, bool growable)
      : buffer_(buffer), size_(size), growable_(growable), used_(static_cast<int>(std::strlen(*buffer))) {}

  bool Put(const char* text, size_t n) {
    if (failed_) return false;
    // The extra 1 is for the terminator: with size 10 and 6 used, 3 bytes fit and 4 do not. A
    // large piece loops: 12,000 bytes into an empty 100-byte buffer grow it to 5,220, 10,340 and
    // then 15,460. The 64-bit sum cannot overflow int.
    while (static_cast<long long>(used_) + static_cast<long long>(n) + 1 > *size_) {
      if (!growable_ || *size_ > 0x7FFFFFFF - kStep) {
        qerr("QXmlNode: OutputXml; Buffer not large enough!\n");
        // Failure is sticky: later calls write nothing, and the text so far stays terminated.
        failed_ = true;
        return false;
      }
      char* bigger = static_cast<char*>(qmalloc(*size_ + kStep));
      if (!bigger) {
        qerr("QXmlNode: OutputXml; out of memory");
        failed_ = true;
        return false;
      }
      std::memcpy(bigger, *buffer_, static_cast<size_t>(used_) + 1);
      // The old block is released with qfree, so a growable buffer must come from qmalloc, and the
      // caller must reread its pointer and size afterwards.
      qfree(*buffer_);
      *buffer_ = bigger;
      *size_ += kStep;
    }
    std::memcpy(*buffer_ + used_, text, n);
    used_ += static_cast<int>(n);
    (*buffer_)[used_] = 0;
    return true;
  }
  bool Put(const char* text) { return Put(text, std::strlen(text)); }
  // Texts and values: the characters markup would misread become entities.
  bool PutEscaped(const char* text) {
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
    // A node without a name writes no tags and no attributes, only its content, so it can group
    // several nodes.
    const bool named = n.name_.IsNotEmpty();
    if (named) {
      if (!Put("<") || !Put(n.name_.cstr())) return false;
      for (const QXmlNode::Attribute& a : n.attributes_) {
        if (!Put(" ") || !Put(a.name.cstr()) || !Put("=\"") || !PutEscaped(a.value.cstr()) || !Put("\""))
          return false;
      }
      if (n.children_.empty() && n.text_.IsEmpty()) return Put(" />");
      if (!Put(">")) return false;
    }
    // Text is written only for a node without children; when both are present, the children win.
    if (n.children_.empty()) {
      if (!PutEscaped(n.text_.cstr())) return false;
    } else {
      for (const auto& c : n.children_)
        if (!Node(*c)) return false;
    }
    if (named) {
      if (!Put("</") || !Put(n.name_.cstr()) || !Put(">")) return false;
    }
    return true;
  }

 private:
  static constexpr int kStep = 5120;
  char** buffer_;
  int* size_;
  bool growable_;
  int used_;
  bool failed_ = false;
};

QXmlNode::QXmlNode(QXmlNode* parent) : parent_(parent) {}

QXmlNode::~QXmlNode() = default;

QXmlNode* QXmlNode::GetChild(int i) const {
  if (i < 0 || i >= static_cast<int>(children_.size())) return nullptr;
  return children_[static_cast<size_t>(i)].get();
}

QXmlNode* QXmlNode::AddChild() {
  children_.push_back(std::make_unique<QXmlNode>(this));
  return children_.back().get();
}

const QXmlNode::Attribute* QXmlNode::GetAttributeAt(int i) const {
  if (i < 0 || i >= static_cast<int>(attributes_.size())) return nullptr;
  return &attributes_[static_cast<size_t>(i)];
}

// Appends without looking for the name; with duplicates, GetAttribute and SetAttribute use the
// first one.
void QXmlNode::AddAttribute(const char* name, const char* value) {
  attributes_.emplace_back();
  attributes_.back().name = name ? name : "";
  attributes_.back().value = value ? value : "";
}

void QXmlNode::AddAttribute(const char* name, int value) {
  // The longest int, -2147483648, needs 11 characters and a terminator, so 16 bytes are enough.
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%d", value);
  AddAttribute(name, buf);
}

const char* QXmlNode::GetAttribute(const char* name) const {
  if (!name) return nullptr;
  for (const Attribute& a : attributes_)
    if (a.name == name) return a.value.cstr();
  return nullptr;
}

void QXmlNode::SetAttribute(const char* name, const char* value) {
  if (!name) return;
  for (Attribute& a : attributes_) {
    if (a.name == name) {
      // A null value empties the attribute rather than removing it.
      a.value = value ? value : "";
      return;
    }
  }
  AddAttribute(name, value);
}

void QXmlNode::SetAttribute(const char* name, int value) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%d", value);
  SetAttribute(name, buf);
}

bool QXmlNode::OutputXml(char** buffer, int* size, bool growable) const {
  if (!buffer || !*buffer || !size) return false;
  QXmlWriter w(buffer, size, growable);
  // On false the buffer may already hold part of the tree, and may have been replaced by a larger
  // one.
  return w.Node(*this);
}
