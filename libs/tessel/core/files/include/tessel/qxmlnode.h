// QXmlNode: one element of a QXml document: name, text, attributes in
// document order and owned children in document order.
#pragma once

#include <tessel/qstring.h>

#include <memory>
#include <vector>

class QXmlNode {
 public:
  struct Attribute {
    qstring name;
    qstring value;
  };

  explicit QXmlNode(QXmlNode* parent = nullptr);
  ~QXmlNode();
  QXmlNode(const QXmlNode&) = delete;
  QXmlNode& operator=(const QXmlNode&) = delete;

  const qstring& GetName() const { return name; }
  void SetName(const char* name_) { name = name_; }
  const qstring& GetText() const { return text; }
  void SetText(const char* text_) { text = text_; }
  QXmlNode* GetParent() const { return parent; }

  int GetChildCount() const { return static_cast<int>(children.size()); }
  QXmlNode* GetChild(int i) const;
  // Appends a new empty child and returns it.
  QXmlNode* AddChild();

  int GetAttributeCount() const { return static_cast<int>(attributes.size()); }
  const Attribute* GetAttributeAt(int i) const;
  void AddAttribute(const char* name, const char* value);
  void AddAttribute(const char* name, int value);
  // The value of the first attribute of that exact name, or null.
  const char* GetAttribute(const char* name) const;
  // Replaces the first attribute of that name, or adds one.
  void SetAttribute(const char* name, const char* value);
  void SetAttribute(const char* name, int value);

  // Appends this node's XML (no line breaks) to the text held in *buffer
  // (*size bytes). A growable buffer (qmalloc) is enlarged by 5,120 bytes as
  // often as needed; a fixed one that runs out gives an error and false, its
  // text cut at a whole piece. Names are written as they are; texts and
  // attribute values with '&', '<', '>', '"' and '\'' escaped.
  bool OutputXml(char** buffer, int* size, bool growable) const;

 private:
  friend class QXmlWriter;
  qstring name;
  qstring text;
  QXmlNode* parent;
  std::vector<std::unique_ptr<QXmlNode>> children;
  std::vector<Attribute> attributes;
};
