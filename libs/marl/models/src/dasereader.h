// DASEReader: the token stream of an ASE (3ds Max ASCII export) file, read
// whole into memory: words separated by blanks, tabs and line ends, or
// double-quoted strings (quotes dropped, no escapes), as QFile::GetString
// delivers them, with the number conversions the importer uses. Also holds
// what one import shares between its objects.
#pragma once

#include <tessel/qstring.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class QFile;

class DASEReader {
 public:
  // Reads the file from its position to its end.
  DASEReader(QFile* file, const char* fileName);

  // The next token; false (and an empty token) at the end of the file.
  bool Next(std::string_view* token);
  // The rest of the current line, trimmed of blanks and tabs (the line end
  // consumed).
  std::string_view RestOfLine();
  bool AtEnd() const { return pos >= data.size(); }
  // Bytes from the start position to here (to put a QFile back in step).
  size_t Consumed() const { return pos; }
  size_t Size() const { return data.size(); }

  // Skips tokens counting "{" and "}" from depth, up to and including the
  // first "}" met at depth 0.
  void SkipBlock(int depth);

  // The next token as a number: Eval (vertex counts and numbers), a plain
  // decimal integer (a colon after it ignored) or a real. 0 at the end.
  int NextEval();
  int NextInt();
  float NextFloat();

  // Conversions of one token.
  static int EvalToken(std::string_view t);
  static int IntToken(std::string_view t);
  static float FloatToken(std::string_view t);

  // Counts that size arrays are bounded by what the rest of the file can
  // hold (every entry takes more than minBytes), so damaged counts never
  // ask for more memory than the file could fill.
  int Bounded(int count, int minBytes) const;

  qstring fileName;
  bool indexLimitShown = false;  // the "Index limit exceeded" dialog, once

 private:
  std::unique_ptr<uint8_t[]> bytes;
  std::string_view data;  // the bytes read
  size_t pos = 0;
};
