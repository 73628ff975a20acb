// QArchive: many files packed into one "AR01" archive (track.ar, data.ar).
//
// Layout (little-endian): "AR01", the members' data back to back, the
// directory (per member: its name and a zero byte, the 32-bit offset of its
// data, its 32-bit unpacked size), and as the last four bytes the offset of
// the directory. A member's data is optional skipped blocks, the byte 'D',
// chunks of a 16-bit size and up to 20,000 bytes (see QArchiveCodec), and a
// 16-bit 0.
//
// Everything read from an archive is checked against the archive and the
// buffers it is decoded into: a damaged or hostile archive fails a lookup or
// an extraction with a report, never reads or writes outside them.
#pragma once

#include <tessel/qarchivecodec.h>
#include <tessel/qobject.h>

#include <cstdint>
#include <cstdio>

class QFile;
class qstring;

// Called before each chunk is read while decoding: the user value, the
// archive's read position and the end of the member data (bytes).
typedef void (*QArchiveProgressFunc)(void* user, int position, int total);

class QArchive : public QObject {
 public:
  enum Mode { MODE_READ = 0, MODE_CREATE = 1, MODE_UPDATE = 2 };

  QArchive(const char* file_name, int mode = MODE_READ);
  ~QArchive() override;
  QArchive(const QArchive&) = delete;
  QArchive& operator=(const QArchive&) = delete;

  const char* ClassName() const override;

  bool IsOpen() const { return fp != nullptr; }
  void Close();

  // The member as a new memory file that owns its bytes (the caller deletes
  // it); null when the member is missing, empty or does not decode.
  QFile* OpenFile(const char* member);
  // The member's bytes in a new qmalloc buffer (the caller qfree()s it).
  bool ExtractToMemory(const char* member, void** buffer, int* size);
  // Decodes the member into a file. Without a destination the member's
  // stored name is used, and then only a relative name without ".."
  // components is accepted.
  bool ExtractFile(const char* member, const char* destination = nullptr);

  // Looks the member up (exact name, case included); with seek the archive
  // is positioned at its data.
  bool FindFile(const char* member, bool seek = false);
  void RewindDirectory();
  bool NextEntry(qstring& name, int* offset, int* size);
  // Decodes the member at the read position without output and returns its
  // unpacked size (-1 when it does not decode); the position is restored.
  int GetUnpackedSize();

  // Adds a file as a member (create and update modes). The member name
  // defaults to the source name as given. With verbose, progress is printed
  // on standard output.
  bool AddFile(const char* source, const char* member = nullptr, bool verbose = false);

  // Returns the previous function.
  QArchiveProgressFunc SetProgressCallback(QArchiveProgressFunc func, void* user);

  // Offset of the directory (the end of the member data).
  int GetDataEnd() const { return dataEnd; }

 private:
  static constexpr int kMagicSize = 4;

  bool LoadDirectory();
  void FreeDirectory();
  // Parses the directory entry at *cursor; advances it.
  bool EntryAt(int* cursor, const char** name, int* offset, int* size) const;
  // Decodes the member at the read position into buffer (room bytes) and/or
  // the file out. *total receives the unpacked byte count.
  bool Decode(uint8_t* buffer, int room, FILE* out, const char* out_name, int* total);
  bool SkipBlocks();
  bool FindEntry(const char* member, int* offset, int* size) const;
  bool SeekMember(const char* member, int* size);

  int mode = MODE_READ;
  FILE* fp = nullptr;
  int fileSize = 0;
  int dataEnd = 0;
  QArchiveProgressFunc progress = nullptr;
  void* progressUser = nullptr;
  uint8_t* dir = nullptr;
  int dirSize = 0;
  int dirCursor = 0;
  QArchiveCodec codec;
  uint8_t in[QArchiveCodec::MAX_CHUNK];
  uint8_t out[QArchiveCodec::MAX_CHUNK];
};
