// QLanguage: the translated texts of a program: up to 1,000 pairs of a key
// and a text read from a language file, looked up by key or index, with an
// optional fallback table for missing keys.
//
// File forms:
//   FORM_LINES    every line is a text (looked up by index)
//   FORM_INI      key=text lines, with one level of groups: a name line, "{",
//                 key=text lines, "}" give keys "name.key"; ';' comments
//   FORM_KEYTEXT  key=text lines, '#' comments, in 8-bit text or UTF-16
//                 little-endian with a byte-order mark (keys and texts are
//                 then wide strings)
#pragma once

#include <tessel/qstring.h>

#include <cstdint>
#include <vector>

class QFile;
class QInfo;

class QLanguage {
 public:
  enum Form { FORM_NONE = 0, FORM_LINES = 1, FORM_INI = 2, FORM_KEYTEXT = 3 };
  static constexpr int MAX_STRINGS = 1000;
  // Longest 8-bit line of the ini-like and key-text forms (longer lines are
  // read in pieces).
  static constexpr int MAX_LINE = 1023;

  QLanguage();
  QLanguage(const char* file_name, int form);
  // Not available: keeps the tree's file name and reports so.
  explicit QLanguage(QInfo& info);
  ~QLanguage();
  QLanguage(const QLanguage&) = delete;
  QLanguage& operator=(const QLanguage&) = delete;

  // Reads the table's file; false when it cannot be opened or the form is
  // unknown.
  bool Open();
  // Empties the table and reads it again from an open file.
  bool Read(QFile& file);
  void Reset() { count = 0; }

  int GetCount() const { return count; }
  int GetForm() const { return form; }
  const qstring& GetFileName() const { return fileName; }
  const qstring& GetKey(int index) const;
  void SetFallback(QLanguage* fallback_) { fallback = fallback_; }
  QLanguage* GetFallback() const { return fallback; }

  // The text of pair index, "???" out of range.
  const char* GetString(int index);
  // The text of the first pair with exactly this key; missing: the
  // fallback's answer, else def, else "?key?" in a process-wide buffer that
  // the next such call overwrites.
  const char* GetString(const char* key, const char* def = nullptr);
  // The same for wide texts (zero-terminated 16-bit units).
  const uint16_t* GetStringUC(const char* key, const uint16_t* def = nullptr);

 private:
  void AddPair(const qstring& key, const qstring& text);
  void ReadLines(QFile& f);
  void ReadIni(QFile& f);
  void ReadKeyText(QFile& f);
  int FindKey(const char* key) const;

  int form = FORM_NONE;
  std::vector<qstring> keys;
  std::vector<qstring> texts;
  int count = 0;
  qstring fileName;
  QLanguage* fallback = nullptr;
};
