// QSplit cuts a text into parts: at blanks, at a set of delimiters, or as a
// URL-style query of 'name=value' pairs joined by '&'. QSplitCmdLine turns a
// command line into an argument vector. Latin-1 character tables and small
// C-text helpers live here too.
#pragma once

#include <tessel/qstring.h>

class QSplit {
 public:
  enum {
    BLANKS = 0,     // blank, tab, line feed
    AMPERSAND = 1,  // 'name=value' pairs joined by '&'
    SEMICOLON = 2,  // ';'
    TABS = 3,       // tab, line feed
    SLASH = 4,      // '/'
  };
  enum { KEEP_EMPTY = 0x1 };  // flag: every delimiter ends a part
  enum { MAX_PART = 10239 };  // characters stored per part

  QSplit(const char* text, int type = BLANKS, int flags = 0);
  QSplit(const char* text, const char* delimiters, int flags = 0);
  virtual ~QSplit();

  int GetCount() const { return count; }
  const qstring& GetString(int i) const;  // empty string out of range
  int GetInt(int i) const;
  double GetFloat(int i) const;
  const qstring* GetName(int i) const;  // null out of range
  const qstring& GetValue(const char* name) const;
  int GetIntValue(const char* name) const;
  bool GetBoolValue(const char* name) const;

  void SplitAmpersand(const char* text);

 private:
  QSplit(const QSplit&) = delete;
  QSplit& operator=(const QSplit&) = delete;
  void Split(const char* text, const char* delimiters);
  void Add(const char* name, int nameLen, const char* value, int valueLen);
  void Grow();

  int count;
  int flags;
  int capacity;
  qstring** names;
  qstring** values;
};

// Most arguments kept by QSplitCmdLine (element 0 "theprog.exe" comes extra).
constexpr int QSPLIT_MAX_ARGS = 20;
// Splits a command line into a process-wide argument vector: "theprog.exe",
// copies of the first 20 parts, null. The previous vector is freed first.
char** QSplitCmdLine(const char* cmdLine, int* argc);
// Frees the vector of QSplitCmdLine (called at process exit).
void QSplitCmdLineFree();

// Length-prefixed copy in a shared 256-byte buffer (valid until the next call).
const unsigned char* QC2Pascal(const char* text);
// Removes trailing '\r' and '\n' in place; returns the new length.
int QCutCRLF(char* text);
// Pointer to the character after the last '.' (searching from the
// next-to-last character back); null when none.
const char* QExtensionOf(const char* text);
char* QExtensionOf(char* text);

// Latin-1 (Windows-1252) character tables.
int QFoldAccent(int c);
int QToUpper(int c);
int QToLower(int c);
void QStrUpper(char* text);
void QStrLower(char* text);
