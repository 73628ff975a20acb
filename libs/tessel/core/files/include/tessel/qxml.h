// QXml: a small reader and writer for simple XML documents (elements,
// attributes, text). Not a conforming parser: no comments, CDATA, DTDs or
// namespaces; of the entities only the five predefined ones (&lt; &gt;
// &amp; &quot; &apos;) are understood, so that documents this writer makes
// read back as they were.
//
// Values are addressed by dotted paths with optional indices:
// "stats.car[2].name" is the name child of the third car child of stats.
#pragma once

#include <tessel/qxmlnode.h>

class QXml {
 public:
  // Deepest element nesting the reader accepts; deeper input is an error.
  static constexpr int MAX_DEPTH = 256;
  // Longest name or attribute value kept (characters); longer ones are cut.
  static constexpr int MAX_NAME = 1023;
  // Size of a new output buffer and of each enlargement.
  static constexpr int BUFFER_STEP = 5120;

  QXml();
  ~QXml();
  QXml(const QXml&) = delete;
  QXml& operator=(const QXml&) = delete;

  QXmlNode* GetRoot() { return &root; }

  // Parse into the root; false after a parse error (what was built before
  // the error stays).
  bool ParseMemory(const char* text, int length);
  bool LoadFile(const char* path);

  QXmlNode* FindNode(const char* path, bool create = false);
  // The text of the node at the path, or null.
  const char* GetValue(const char* path);
  void SetValue(const char* path, const char* text);
  void SetValueInt(const char* path, int n);
  int GetChildCount(const char* path);
  // Children of the node at the path without its last component that are
  // named like that last component.
  int CountNodes(const char* path);
  const char* GetAttribute(const char* path, const char* name);
  void SetAttribute(const char* path, const char* name, const char* text);
  void SetAttributeInt(const char* path, const char* name, int n);

  // The declaration <?xml version="1.0"?> and the document, in the given
  // buffer of size bytes, or with a null buffer in a new qmalloc buffer the
  // caller qfree()s. Returns the buffer (null for a bad size).
  char* WriteToBuffer(char* buffer, int size);

 private:
  QXmlNode root;
};
