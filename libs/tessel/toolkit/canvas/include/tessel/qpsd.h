// QPSD: the layered Photoshop reader. Reads 8-bit RGB files with their layer
// records and per-channel pixel blocks (raw or PackBits) and renders the
// visible layers into a bitmap. The flattened picture at the end of the file
// is read only from files without layer records, where it is the picture.
#pragma once

#include <cstddef>
#include <cstdint>

class QBitMap;
class QByteReader;

class QPSD {
 public:
  static constexpr int MAX_LAYERS = 50;
  static constexpr int MAX_CHANNELS = 24;

  struct Channel {
    int16_t id;       // 0 R, 1 G, 2 B, -1 transparency; others ignored
    uint32_t length;  // bytes of the channel's data in the file
  };
  struct Layer {
    int32_t top, left, bottom, right;
    int16_t channels;
    Channel channel[MAX_CHANNELS];
    char blendKey[5];
    uint8_t opacity, clipping, flags, filler;
    uint32_t extraSize;
    int32_t maskTop, maskLeft, maskBottom, maskRight;
    uint8_t maskColor, maskFlags;
    bool hasMask;
    char name[256];
    uint8_t* data[MAX_CHANNELS];  // (right - left) x (bottom - top) bytes each; null reads as zeros
  };

  // Reads the named file; a null name gives an empty object with no layers.
  explicit QPSD(const char* name = nullptr);
  ~QPSD();
  QPSD(const QPSD&) = delete;
  QPSD& operator=(const QPSD&) = delete;

  // Reads a PSD file held in memory; false (with a report) when refused.
  // With into given, the picture of a file without layers is decoded
  // straight into it (made 32-bit of the picture's size, cleared when the
  // picture is refused half way) instead of being kept here for Render;
  // DecodedInto() tells which happened.
  bool Parse(const uint8_t* data, size_t bytes, QBitMap* into = nullptr);
  bool DecodedInto() const { return read && !flat && layerCount == 0 && flatChannels > 0; }
  bool IsRead() const { return read; }

  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  int GetLayerCount() const { return layerCount; }
  const Layer* GetLayer(int i) const { return i >= 0 && i < layerCount ? &layer[i] : nullptr; }

  // Draws the visible layers into a bitmap of the PSD's size.
  void Render(QBitMap* bm) const;
  // A new 32-bit bitmap of the PSD's size, owned by the caller.
  QBitMap* CreateBitMap() const;

 private:
  void FreeLayers();
  bool ParseFlat(QByteReader& r, QBitMap* into);
  bool DecodeFlatInto(QByteReader& r, int comp, int used, QBitMap* bm);
  bool DecodeBands(QByteReader& r, const uint8_t* counts, int used, QBitMap* bm) const;
  // Whether the bytes from 'at' can hold the flattened picture of the
  // header's size and channel count.
  bool HoldsFlatPicture(const uint8_t* data, size_t bytes, uint64_t at) const;

  char signature[5];
  uint16_t version;
  uint16_t channels;
  int32_t height, width;
  uint16_t depth, mode;
  int16_t layerCount;
  Layer* layer;   // MAX_LAYERS records
  uint8_t* flat;  // flattened picture of a layerless file: flatChannels planes of width x height
  int flatChannels;
  bool read;
};
