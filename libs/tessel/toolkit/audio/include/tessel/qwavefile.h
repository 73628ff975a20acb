// QWaveFile: a reader of RIFF WAVE files: the format record of the "fmt "
// chunk and the bytes of the "data" chunk. Results are OK (0) or FAIL.
#pragma once

#include <cstdint>
#include <cstdio>

class QWaveFile {
 public:
  enum Result : int32_t { OK = 0, FAIL = int32_t(0x80004005u) };
  // Largest extra part of a format record accepted (bytes).
  static constexpr int kMaxExtra = 4096;

  QWaveFile();
  ~QWaveFile();
  QWaveFile(const QWaveFile&) = delete;
  QWaveFile& operator=(const QWaveFile&) = delete;

  // Reads the header; then ResetFile. On failure the file is closed.
  int32_t Open(const char* fileName);
  // Back to the first byte of the "data" chunk.
  int32_t ResetFile();
  // Copies at most the bytes left in the data chunk; *count gets the number
  // copied.
  int32_t Read(uint8_t* buffer, uint32_t size, uint32_t* count);
  int32_t Close();

  // The format record: 18 bytes (tag, channels, rate, bytes per second,
  // block align, bits, extra size) followed by the extra bytes.
  const uint8_t* GetFormat() const { return format; }
  int GetFormatSize() const { return formatSize; }
  int GetFormatTag() const;
  int GetChannels() const;
  int GetSampleRate() const;
  int GetBlockAlign() const;
  int GetBitsPerSample() const;
  uint32_t GetDataSize() const { return dataSize; }
  uint32_t GetBytesLeft() const { return bytesLeft; }

 private:
  void FreeFormat();
  // Finds the chunk 'id' among the chunks from the current position up to
  // 'end'; leaves the file at its data and sets *size.
  bool Descend(const char* id, long end, uint32_t* size);

  FILE* file;
  uint8_t* format;
  int formatSize;
  long riffEnd;
  uint32_t dataSize;
  uint32_t bytesLeft;
};
