// DVRMLReader: the token stream of a VRML 2.0 file, read whole into memory.
// Blanks, tabs, line ends and commas separate tokens (commas are white space
// in VRML, so "0, 1, 2, -1" and "0,1,2,-1" read alike); "[", "]", "{" and
// "}" are tokens of their own; "#" starts a comment up to the line end; a
// double-quoted string is one token (quotes dropped, escapes kept; see
// Unescape). NextToken also passes
// over "DEF name" pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QFile;

class DVRMLReader {
 public:
  explicit DVRMLReader(QFile* file);

  // The next token; false (and an empty token) at the end of the file.
  bool ReadToken(std::string_view* token);
  // ReadToken, passing over "DEF" and the name after it.
  bool NextToken(std::string_view* token);
  // Reads tokens until one equals text; false at the end of the file.
  bool Find(std::string_view text);
  // The numbers up to the next "]" (which is consumed); the list must have
  // been opened with "[" already.
  void ReadFloats(std::vector<float>* out);
  // Integers up to the next "]"; every negative value (VRML's -1) ends a
  // polygon and is stored as -1. Values are kept whole (not cut to 16 bits,
  // which would turn index 65,537 into 1 and draw the wrong triangle).
  void ReadIndices(std::vector<int32_t>* out);

  // A string token's text: \" and \\ stand for " and \; any other backslash
  // stays as it is (Windows paths written without escapes).
  static std::string Unescape(std::string_view t);

  size_t Tell() const { return pos; }
  void Seek(size_t p) { pos = p < data.size() ? p : data.size(); }
  size_t Size() const { return data.size(); }

 private:
  std::unique_ptr<uint8_t[]> bytes;
  std::string_view data;  // the bytes read
  size_t pos = 0;
};
