// QFile: the system's file object. Either a C run-time stream or a whole
// file held in memory (preloaded from disk, or an archive member), read
// through one interface with one character of push-back.
//
// Integers are stored little-endian whatever the host; the "swapped" reads
// serve big-endian data. String fields are a signed 16-bit length and that
// many bytes without terminator.
#pragma once

#include <tessel/qobject.h>

#include <cstdint>
#include <cstdio>

class qstring;

class QFile : public QObject {
 public:
  // Open flags: the low byte is the mode, MEMORY asks for a whole-file
  // preload (binary reading only).
  enum Mode {
    NONE = 0,
    READ = 1,              // "rb"
    WRITE = 2,             // "wb"
    UPDATE = 3,            // "rb+"
    CREATE_UPDATE = 4,     // "wb+"
    READ_TEXT = 5,         // "r"
    APPEND_TEXT = 6,       // "a"
    APPEND_READ_TEXT = 7,  // "a+"
    APPEND = 8,            // "ab"
    MEMORY = 0x100
  };
  // Seek origins.
  enum Origin { S_START = 0, S_END = 1, S_CUR = 2 };

  // Longest 8-bit line GetLine delivers in one call (characters).
  static constexpr int MAX_LINE = 10238;
  // Longest UTF-16 line GetLine delivers in one call (16-bit units).
  static constexpr int MAX_WIDE_LINE = 20478;

  QFile(const char* name, int flags = READ);
  // A memory file over a caller's buffer (read only). The buffer stays the
  // caller's until OwnBuffer() hands it over (it must then come from qmalloc).
  QFile(const char* name, void* buffer, int size);
  // Takes over an open stream (closed with the file).
  QFile(const char* name, FILE* fp, int flags);
  ~QFile() override;
  QFile(const QFile&) = delete;
  QFile& operator=(const QFile&) = delete;

  const char* ClassName() const override;

  bool IsOpen() const { return mem != nullptr || fp != nullptr; }
  bool IsMemory() const { return mem != nullptr; }
  int GetMode() const { return mode; }
  FILE* GetFP() const { return fp; }
  // The memory file frees its buffer (qfree) when it dies.
  void OwnBuffer();
  // Lines are read as 16-bit little-endian units (UTF-16 text).
  void SetUnicode(bool wide);
  bool IsUnicode() const { return (state & ST_WIDE) != 0; }

  // Reading.
  // Next byte: 255 past the end of a memory file, EOF (-1) for a stream.
  int GetChar();
  void UnGetChar(int c);
  bool IsEOF() const;
  // Returns the count of bytes delivered after a pushed-back one.
  int Read(void* buffer, int count);
  // Raw little-endian values; false when the file ran short (the value is
  // then 0).
  bool Read(int16_t* v);
  bool Read(uint16_t* v);
  bool Read(int32_t* v);
  bool Read(uint32_t* v);
  bool Read(float* v);
  // Big-endian values.
  bool ReadSwapped(int16_t* v);
  bool ReadSwapped(int32_t* v);
  // A string field; returns its length n (0 also at the end of the file or
  // for a negative length, which leaves s empty).
  int Read(qstring& s);
  // One line into s: up to a line feed (dropped), carriage returns dropped,
  // at most MAX_LINE characters (MAX_WIDE_LINE units in unicode mode, where s
  // becomes a wide string). The end of the file ends the line.
  void GetLine(qstring& s);
  // One line of at most size-1 bytes with its line feed, terminated (as the
  // C run time's fgets); false at the end of the file with nothing read.
  bool ReadLine(char* buffer, int size);
  void SkipWhite();
  // A double-quoted string (quotes dropped, no escapes) or a blank-separated
  // word, at most size-1 characters; size -1 means no limit. Returns the
  // length.
  int GetString(char* buffer, int size);
  int GetString(qstring& s);  // at most 1,024 characters
  // Reads lines (each cut at 255 characters) until one equals text.
  bool FindLine(const char* text);
  // Origin S_END moves back from the end by the offset's magnitude.
  bool Seek(int offset, int origin = S_START);
  int Tell() const;
  int Size();

  // Writing (memory files write nothing and return 0/false).
  int Write(const void* buffer, int count);
  bool Write(int16_t v);
  bool Write(uint16_t v);
  bool Write(int32_t v);
  bool Write(uint32_t v);
  bool Write(float v);
  // The characters of a C text, no length, no terminator.
  int Write(const char* text);
  int WriteText(const qstring& s);
  // A string field (or only the characters without the length). Returns the
  // bytes written; texts of 32,768 characters or more are refused (0).
  int WriteString(const qstring& s, bool with_length = true);
  // Writes at an absolute offset and returns to the current position.
  int WriteAt(int offset, const void* buffer, int count);
  bool PutChar(int c);
  void Flush();
  // A 32-bit placeholder and its later fill with the distance to here.
  int WriteLengthSlot();
  void FillLengthSlot(int slot);

 private:
  enum State { ST_PUSHED = 0x1, ST_OWNS_BUFFER = 0x2, ST_WIDE = 0x4 };

  void Preload(const char* name);
  bool ReadBytes(void* dst, int n);
  int GetLineLimited(char* buffer, int max_chars);

  FILE* fp = nullptr;
  int mode = NONE;
  int pushed = 0;
  int state = 0;
  uint8_t* mem = nullptr;
  int memSize = 0;
  int memPos = 0;
};
