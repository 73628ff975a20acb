// Whether an ini file is whole: text (no control bytes but tab, line ends and
// form feed) whose brackets match, as the ini tree's reader pairs them. A
// tree read from a file cut short or overwritten still answers every lookup
// with its defaults; a program that must not run on such a file asks here
// first and says what is wrong.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class QInfo;

// The length of an ini text without the DOS end-of-file mark (0x1A bytes at
// its very end, as old editors wrote them), which is no part of the tree:
// the reader and the check both stop there.
size_t QInfoTextLength(const char* text, size_t len);

// True when the text is a whole ini tree; otherwise false with the reason
// (with its line) in *problem.
bool QInfoCheckText(const char* text, size_t len, std::string* problem);
// The same for a file (through the path hook, as the tree's reader opens
// it); a file that can't be read is not whole either.
bool QInfoCheckFile(const char* fileName, std::string* problem);

// Whether the values a program reads from its trees are numbers as their
// getters read them. While a check lives on a thread, the number getters
// (GetInt, GetIntInRange, GetBool, GetFloat, GetInts, GetFloats and what
// stands on them) of that thread note in it the first value, held by one of
// the watched trees, from which they read no number: "lots" or "low" in
// "0 low 0". What a getter reads a number from is a number ("$4" and "2*2"
// as integers, "4 ; note"), whatever follows it; a key without a value, or
// with an empty one, is not noted. Checks nest: the innermost notes.
class QInfoReadCheck {
 public:
  explicit QInfoReadCheck(std::vector<const QInfo*> watched);
  ~QInfoReadCheck();
  QInfoReadCheck(const QInfoReadCheck&) = delete;
  QInfoReadCheck& operator=(const QInfoReadCheck&) = delete;

  bool Failed() const { return failed; }
  // The file that holds the value, and "'path' is not a number ('value')".
  const std::string& File() const { return file; }
  const std::string& Problem() const { return problem; }

  // The getters' note: tree (the one asked) read no number from value at
  // path.
  static void Note(const QInfo* tree, const char* path, const char* value);

 private:
  std::vector<const QInfo*> watched;
  QInfoReadCheck* outer;
  bool failed = false;
  std::string file, problem;
};
