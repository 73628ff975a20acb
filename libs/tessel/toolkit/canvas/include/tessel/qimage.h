// QImage: a QBitMap that fills itself from a picture file when constructed.
// The file's kind is chosen by the text of its name, never by its contents;
// every reader produces 32-bit R, G, B, A pixels stored bottom-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include <tessel/qbitmap.h>

class QImage : public QBitMap {
 public:
  // Kinds found by GetFormat, in the order the name is searched.
  enum Format {
    FORMAT_NONE = 0,
    FORMAT_SGI,
    FORMAT_TGA,
    FORMAT_JPG,
    FORMAT_PSD,
    FORMAT_MIP,
    FORMAT_PNG,
    FORMAT_BMP
  };

  // Widest TGA and SGI picture the readers accept.
  static constexpr int MAX_WIDTH = 4096;
  // Longest side of a picture any reader accepts (a 32-bit bitmap of
  // 16,384 x 16,384 pixels takes 1 GiB).
  static constexpr int MAX_SIDE = 16384;
  // Longest JPEG output line in bytes (8,192 RGB pixels).
  static constexpr int MAX_JPEG_LINE = 24576;

  // An empty image that reads nothing (IsRead answers false).
  QImage();
  // Reads the named file; on failure reports "QImage ctor: can't load" and
  // IsRead answers false. Callers pass zeros for the numbers.
  explicit QImage(const char* name, int depth = 0, int width = 0, int height = 0, int flags = 0);
  ~QImage() override;

  const char* ClassName() const override;
  void DbgPrint() const override;

  bool IsRead() const { return failed == 0; }
  bool IsSwapped() const { return swapped != 0; }
  bool Read(const char* name);
  static int GetFormat(const char* name);
  void SetPixels(const void* data, int width, int height, int depth);

  // Readers of a named file.
  bool ReadRGB(const char* name);
  bool ReadTGA(const char* name);
  bool ReadJPG(const char* name);
  bool ReadBMP(const char* name);
  bool ReadPSD(const char* name);
  bool ReadMIP(const char* name);

  // The same readers over a file's bytes already in memory (archives, tests,
  // fuzzing); 'name' is used only in messages.
  bool DecodeRGB(const uint8_t* data, size_t bytes, const char* name);
  bool DecodeTGA(const uint8_t* data, size_t bytes, const char* name);
  bool DecodeJPG(const uint8_t* data, size_t bytes, const char* name);
  bool DecodeBMP(const uint8_t* data, size_t bytes, const char* name);
  bool DecodePSD(const uint8_t* data, size_t bytes, const char* name);
  bool DecodeMIP(const uint8_t* data, size_t bytes, const char* name);

 private:
  // Copies R into G and B for every pixel (readers of grey pictures).
  void GreyToColours();

  uint8_t swapped;
  int32_t failed;
};
