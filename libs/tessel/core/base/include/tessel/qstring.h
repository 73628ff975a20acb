// qstring: the system's string. 8-bit text (Windows-1252) in a heap buffer
// that grows and never shrinks, or 16-bit text in wide mode. Most operations
// only serve 8-bit text and report that wide text is not supported.
//
// The buffer comes from the C heap (malloc/realloc), not from the counted
// allocator. GetEscaped and GetURLEncoded hand out qcalloc buffers that the
// caller releases with qfree.
#pragma once

#include <cstdint>

class qstring {
 public:
  enum { WIDE = 0x1 };

  qstring();
  explicit qstring(int capacityHint);  // the hint is ignored; no buffer is held
  qstring(const char* text);           // NOLINT: implicit on purpose (C text to qstring)
  qstring(const qstring& o);
  qstring(qstring&& o) noexcept;
  // The characters of text between two positions taken in either order (both
  // clamped to the length; a second position of 0 means the end).
  qstring(const char* text, int from, int to);
  ~qstring();

  // Accessors
  const char* cstr() const;      // "" without buffer, "<unicodestr-nyi>" when wide
  const uint16_t* wstr() const;  // wide text or null
  bool IsWide() const { return (flags & WIDE) != 0; }
  int Length() const;
  int GetSize() const { return size; }  // capacity in characters/units
  bool IsEmpty() const { return IsWide() ? !ws || ws[0] == 0 : !s || s[0] == 0; }
  bool IsNotEmpty() const { return !IsEmpty(); }
  char& operator[](int i);
  const char& operator[](int i) const;
  void Resize(int n);
  void Clear();

  // Assignment and append
  qstring& operator=(const char* text);
  qstring& operator=(const uint16_t* wtext);
  qstring& operator=(const qstring& o);
  qstring& operator=(qstring&& o) noexcept;
  qstring& operator=(int v);
  qstring& operator+=(const char* text);
  qstring& operator+=(const qstring& o);
  qstring& operator+=(char c);
  qstring& operator+=(int v);
  qstring& operator+=(float v);
  qstring operator+(const qstring& o) const;
  qstring operator+(const char* text) const;

  // Comparison. == and != with text are exact; <, <=, >, >= between two
  // strings ignore case (C locale). >= with C text is case-sensitive.
  bool operator==(const char* text) const;
  bool operator!=(const char* text) const;
  bool operator>=(const char* text) const;
  bool operator<(const qstring& o) const;
  bool operator<=(const qstring& o) const;
  bool operator>(const qstring& o) const;
  bool operator>=(const qstring& o) const;

  // Search and tests
  int FindChar(int c) const;
  int Find(const char* text) const;
  int FindLastChar(int c) const;
  bool Contains(const char* text) const;
  bool ContainsUppercase() const;
  int Count(int c) const;
  bool BeginsWith(const char* text) const;
  bool BeginsWith(const uint16_t* wprefix) const;
  bool EndsAt(const char* text) const;
  bool IsNumber() const;
  bool IsFloat() const;

  // Editing in place
  int CutFirstChar();
  void CutChar(int pos);
  int CutLastChar();
  void CutLeadingSpaces();
  void CutTrailingSpaces();
  void CutTrailingLF();
  void CutTrailingCRLF();
  bool CutFile();       // keep the folder part
  bool CutPath();       // keep the file name
  bool CutExtension();  // truncate at the last '.'
  bool CutUnderscoredNumber();
  void ToLower();
  void ToUpper();
  void Capitalize(bool firstWordOnly = false);
  void ReplaceAll(char from, char to);
  bool Replace(const char* from, const char* to);
  void ReplaceAll(const char* from, const char* to);
  void StraightenQuotes();
  void Reverse();
  void CutBackslashes();
  void DoubleAmpersands();
  void MakeID();
  void Convertenv();

  // Sub-strings and lines
  qstring GetSubstring(int from, int to) const;
  qstring GetLine();

  // Conversions
  void ASCII2UC();
  void ToASCII();
  void Q2UC();
  void FromHex();
  char* GetURLEncoded() const;  // qcalloc buffer; release with qfree
  void URLEncode();
  void URLDecode();
  char* GetEscaped() const;  // qcalloc buffer; release with qfree

  // Files
  bool FromFile(const char* fileName);
  bool ToFile(const char* fileName) const;

 private:
  void Free();
  void SetWideMode(bool wide);
  void Set8(const char* text, int len);
  char* At(int i, const char* form) const;
  bool Refused(void (*report)(const char*, ...), const char* what) const;

  int32_t flags;
  char* s;
  uint16_t* ws;
  int32_t size;
};

bool operator==(const qstring& x, const qstring& y);
bool operator!=(const qstring& x, const qstring& y);

// Not available: reports "UC2QC nyi".
void UC2QC();
