#include <tessel/qpsd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <tessel/qalloc.h>
#include <tessel/qbitmap.h>
#include <tessel/qdebug.h>
#include <tessel/qimage.h>

#include <tessel/qbytereader.h>
#include <tessel/qfilebytes.h>

namespace {

// One PackBits input byte pair gives at most 128 output bytes; a block that
// asks for more than that from the bytes left is refused before allocating.
constexpr uint64_t kMaxPackBitsGain = 128;
// Deflate (the ZIP compressions) turns one byte into at most 1,032.
constexpr uint64_t kMaxDeflateGain = 1032;

// Decodes one PackBits row of n values, one every kStep bytes of row: a
// header h below 128 copies the next h + 1 bytes, above 128 repeats the next
// byte 257 - h times, 128 is skipped. False when a packet runs past the
// row's end; a file that ends inside the row shows in r.Ok() (the values
// that it lacks are written as 0).
template <int kStep>
bool UnpackBitsRow(QByteReader& r, uint8_t* row, int64_t n) {
  if (!r.Ok()) return true;
  const uint8_t* const start = r.Here();
  const uint8_t* const e = start + r.Left();
  const uint8_t* p = start;
  int64_t x = 0;
  bool fits = true, ended = false;
  while (x < n) {
    if (p == e) {
      ended = true;
      break;
    }
    const int h = *p++;
    if (h == 128) continue;
    const int64_t count = h < 128 ? h + 1 : 257 - h;
    if (x + count > n) {
      fits = false;
      break;
    }
    uint8_t* d = row + x * kStep;
    if (h < 128) {
      if (e - p < count) {
        for (int64_t k = 0; k < count; k++) d[k * kStep] = 0;
        ended = true;
        break;
      }
      if constexpr (kStep == 1) {
        // Short copies as one fixed move where the row and the input leave
        // room; bytes written past the packet belong to later packets.
        if (count <= 16 && n - x >= 16 && e - p >= 16)
          std::memcpy(d, p, 16);
        else
          std::memcpy(d, p, static_cast<size_t>(count));
      } else {
        for (int64_t k = 0; k < count; k++) d[k * kStep] = p[k];
      }
      p += count;
    } else {
      uint8_t v = 0;
      if (p == e)
        ended = true;
      else
        v = *p++;
      if constexpr (kStep == 1)
        std::memset(d, v, static_cast<size_t>(count));
      else
        for (int64_t k = 0; k < count; k++) d[k * kStep] = v;
      if (ended) break;
    }
    x += count;
  }
  if (ended)
    r.Skip(r.Left() + 1);  // fails the reader, as reading past its end does
  else
    r.Skip(static_cast<size_t>(p - start));
  return fits;
}

}  // namespace

QPSD::QPSD(const char* name)
    : signature{},
      version(0),
      channels(0),
      height(0),
      width(0),
      depth(0),
      mode(0),
      layerCount(0),
      layer(nullptr),
      flat(nullptr),
      flatChannels(0),
      read(false) {
  if (!name) return;
  uint8_t* data = nullptr;
  size_t bytes = 0;
  if (QLoadFileBytes(name, &data, &bytes) != QFILEBYTES_OK) {
    qwarn("QPSD: can't open '%s'", name);
    return;
  }
  Parse(data, bytes);
  qfree(data);
}

QPSD::~QPSD() {
  FreeLayers();
}

void QPSD::FreeLayers() {
  if (flat) qfree(flat);
  flat = nullptr;
  flatChannels = 0;
  if (!layer) return;
  for (int i = 0; i < MAX_LAYERS; i++)
    for (int c = 0; c < MAX_CHANNELS; c++)
      if (layer[i].data[c]) qfree(layer[i].data[c]);
  delete[] layer;
  layer = nullptr;
  layerCount = 0;
}

bool QPSD::Parse(const uint8_t* data, size_t bytes, QBitMap* into) {
  FreeLayers();
  read = false;
  QByteReader r(data, data ? bytes : 0);

  // Header, big-endian throughout.
  r.Read(signature, 4);
  signature[4] = 0;
  version = r.U16BE();
  r.Skip(6);
  channels = r.U16BE();
  height = r.S32BE();
  width = r.S32BE();
  depth = r.U16BE();
  mode = r.U16BE();
  qdbg("hdr: size=%dx%d\n", width, height);
  qdbg("sig: %s, version %d\n", signature, version);
  qdbg("Mode=%d, channels=%d, depth %d\n", mode, channels, depth);
  if (std::memcmp(signature, "8BPS", 4) != 0) {
    qwarn("Not a PSD file");
    return false;
  }
  if (!r.Ok()) {
    qwarn("PSD file too short for its header");
    return false;
  }
  if (version != 1) {
    qwarn("PSD version not 1");
    return false;
  }
  if (depth != 8) {
    qwarn("PSD has no 8-bit/channel (depth)");
    return false;
  }
  if (mode != 3) {
    qwarn("PSD not RGB");
    return false;
  }
  if (width < 0 || height < 0) {
    qwarn("PSD has a negative size (%dx%d)", width, height);
    return false;
  }
  if (width > QImage::MAX_SIDE || height > QImage::MAX_SIDE) {
    qwarn("PSD picture too large (%dx%d, at most %d a side)", width, height, QImage::MAX_SIDE);
    return false;
  }

  r.Skip(r.U32BE());  // colour-mode data
  r.Skip(r.U32BE());  // image resources
  const uint32_t layerMaskLen = r.U32BE();
  const size_t sectionStart = r.Pos();
  int count = 0;
  if (layerMaskLen >= 6) {
    // An empty layer information block holds no count: what follows is the
    // global mask information.
    if (r.U32BE() >= 2) count = r.S16BE();
    if (count < 0) count = -count;  // negative: the first alpha channel holds the merged transparency
  }
  qdbg("Layers=%d\n", count);
  if (!r.Ok()) {
    qwarn("PSD file ends before its layer information");
    return false;
  }
  if (count == 0) {
    // No layer records: the flattened picture after the section is the
    // only picture the file holds.
    if (!r.Seek(sectionStart + layerMaskLen)) {
      qwarn("PSD file ends before its picture");
      return false;
    }
    return ParseFlat(r, into);
  }
  if (count > MAX_LAYERS) {
    qwarn("PSD has too many layers (%d, at most %d)", count, MAX_LAYERS);
    return false;
  }
  layer = new Layer[MAX_LAYERS]();
  layerCount = static_cast<int16_t>(count);

  for (int i = 0; i < count; i++) {
    Layer& L = layer[i];
    L.top = r.S32BE();
    L.left = r.S32BE();
    L.bottom = r.S32BE();
    L.right = r.S32BE();
    const int chn = r.U16BE();
    qdbg("layer %d: top %d, left %d, bottom %d, right %d, %d chns\n", i, L.top, L.left, L.bottom, L.right,
         chn);
    if (chn > MAX_CHANNELS) {
      qwarn("PSD layer %d has too many channels (%d, at most %d)", i, chn, MAX_CHANNELS);
      FreeLayers();
      return false;
    }
    L.channels = static_cast<int16_t>(chn);
    for (int c = 0; c < chn; c++) {
      L.channel[c].id = r.S16BE();
      L.channel[c].length = r.U32BE();
      qdbg("  channel %d: id %d, length %d\n", c, L.channel[c].id, static_cast<int>(L.channel[c].length));
    }
    r.Skip(4);  // blend signature
    r.Read(L.blendKey, 4);
    L.blendKey[4] = 0;
    qdbg("  blend mode key: %s\n", L.blendKey);
    L.opacity = r.U8();
    L.clipping = r.U8();
    L.flags = r.U8();
    L.filler = r.U8();
    qdbg((L.flags & 2) ? "  layer invisible\n" : "  layer visible\n");
    L.extraSize = r.U32BE();
    qdbg("Extra data size: %d\n", static_cast<int>(L.extraSize));
    const size_t extraStart = r.Pos();
    const uint32_t maskSize = r.U32BE();
    qdbg("Layer mask size: %d\n", static_cast<int>(maskSize));
    if (maskSize == 20) {
      L.maskTop = r.S32BE();
      L.maskLeft = r.S32BE();
      L.maskBottom = r.S32BE();
      L.maskRight = r.S32BE();
      L.maskColor = r.U8();
      L.maskFlags = r.U8();
      r.Skip(2);
      L.hasMask = true;
    } else if (maskSize != 0) {
      qwarn("Unsupported layer mask size (%d)", static_cast<int>(maskSize));
      FreeLayers();
      return false;
    }
    const uint32_t rangeSize = r.U32BE();
    qdbg("Layer blending range size: %d\n", static_cast<int>(rangeSize));
    r.Skip(rangeSize);
    const int nameLen = r.U8();
    qdbg("  Layer name len: %d\n", nameLen);
    r.Read(L.name, nameLen);
    L.name[nameLen] = 0;
    qdbg("  Layer name    : %s\n", L.name);
    if (!r.Ok() || !r.Seek(extraStart + L.extraSize)) {
      qwarn("PSD file ends inside layer record %d", i);
      FreeLayers();
      return false;
    }
  }

  qdbg("Bytecount array: %d high\n", static_cast<int>(static_cast<int64_t>(layer[0].bottom) - layer[0].top));
  qdbg("  Image data file loc: 0x%x\n", static_cast<unsigned>(r.Pos()));
  for (int i = 0; i < count; i++) {
    Layer& L = layer[i];
    const int64_t lw = static_cast<int64_t>(L.right) - L.left, lh = static_cast<int64_t>(L.bottom) - L.top;
    if (lw < 0 || lh < 0) {
      qwarn("PSD layer %d has a negative size (%lldx%lld)", i, static_cast<long long>(lw),
            static_cast<long long>(lh));
      FreeLayers();
      return false;
    }
    const uint64_t area = static_cast<uint64_t>(lw) * static_cast<uint64_t>(lh);
    for (int c = 0; c < L.channels; c++) {
      const size_t chStart = r.Pos();
      const int comp = r.U16BE();
      qdbg("Layer %d, channel %d: compression %d\n", i, c, comp);
      if (!r.Ok()) {
        qwarn("PSD file ends before the data of layer %d, channel %d", i, c);
        FreeLayers();
        return false;
      }
      // The next channel starts where the recorded length says: a PackBits
      // row may end in no-op bytes (128) that the decoder never reaches.
      // A length shorter than the data read is taken as ending there.
      const uint64_t chEnd = static_cast<uint64_t>(chStart) + L.channel[c].length;
      auto NextChannel = [&]() {
        if (chEnd > r.Pos() && !r.Seek(static_cast<size_t>(chEnd))) {
          qwarn("PSD file ends inside the data of layer %d, channel %d", i, c);
          FreeLayers();
          return false;
        }
        return true;
      };
      if (area == 0) {
        if (!NextChannel()) return false;
        continue;
      }
      // A block the rest of the file cannot fill is refused before it is
      // allocated (raw: byte for byte; PackBits: at most 128 per packet).
      const uint64_t maxArea = comp == 0 ? r.Left() : r.Left() * kMaxPackBitsGain;
      if (comp <= 1 && area > maxArea) {
        qwarn("PSD layer %d, channel %d: data truncated", i, c);
        FreeLayers();
        return false;
      }
      if (comp > 1) {
        // Other compressions are not decoded: the channel reads as zeros
        // (Render takes a missing block as zeros), so nothing is allocated
        // for a size no data backs.
        if (!NextChannel()) return false;
        continue;
      }
      if (area > 0x7FFFFFFFull) {
        qwarn("PSD layer %d too large (%lldx%lld)", i, static_cast<long long>(lw),
              static_cast<long long>(lh));
        FreeLayers();
        return false;
      }
      uint8_t* block = static_cast<uint8_t*>(qcalloc(static_cast<size_t>(area)));
      if (!block) {
        qwarn("PSD layer %d, channel %d: no memory for %lld bytes", i, c, static_cast<long long>(area));
        FreeLayers();
        return false;
      }
      L.data[c] = block;
      qdbg("  imageData size: %d\n", static_cast<int>(area));
      if (comp == 0) {
        r.Read(block, static_cast<size_t>(area));
      } else if (comp == 1) {
        r.Skip(static_cast<size_t>(lh) * 2);  // per-row byte counts, not needed to decode
        for (int64_t y = 0; y < lh && r.Ok(); y++) {
          if (!UnpackBitsRow<1>(r, block + y * lw, lw)) {
            qwarn("PSD layer %d, channel %d: PackBits row %d is longer than the layer", i, c,
                  static_cast<int>(y));
            FreeLayers();
            return false;
          }
        }
      }
      if (!r.Ok()) {
        qwarn("PSD file ends inside the data of layer %d, channel %d", i, c);
        FreeLayers();
        return false;
      }
      if (!NextChannel()) return false;
    }
  }
  // Global mask information; what follows (the flattened picture) is not read.
  r.Skip(r.U32BE());
  // Every PSD file ends with its flattened picture. It is not read here, but
  // a file too short to hold it has had its size fields made up: refused
  // before a caller makes and clears a bitmap of that size.
  if (!HoldsFlatPicture(data, bytes, static_cast<uint64_t>(sectionStart) + layerMaskLen)) {
    qwarn("PSD picture data truncated (%dx%d, %d channels)", width, height, channels);
    FreeLayers();
    return false;
  }
  read = true;
  return true;
}

bool QPSD::HoldsFlatPicture(const uint8_t* data, size_t bytes, uint64_t at) const {
  if (at + 2 > bytes) return false;
  const int comp = QByteReader::U16BE(data + at);
  const uint64_t ch = channels > 0 ? channels : 1;
  const uint64_t plane = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  uint64_t least = 0;
  if (comp == 0)
    least = ch * plane;  // raw planes
  else if (comp == 1)    // a byte count per row, then at least 2 bytes per 128 pixels of a row
    least =
        ch * height * (2 + 2 * ((static_cast<uint64_t>(width) + kMaxPackBitsGain - 1) / kMaxPackBitsGain));
  else  // ZIP gains at most 1,032 to 1
    least = (ch * plane + kMaxDeflateGain - 1) / kMaxDeflateGain;
  return least <= bytes - at - 2;
}

bool QPSD::ParseFlat(QByteReader& r, QBitMap* into) {
  const int comp = r.U16BE();
  // R, G, B and, when present, the first extra channel as transparency.
  const int used = channels < 4 ? channels : 4;
  const uint64_t plane = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  qdbg("Flattened picture: compression %d, %d channels\n", comp, channels);
  if (!r.Ok()) {
    qwarn("PSD file ends before its picture");
    return false;
  }
  if (channels < 3) {
    qwarn("PSD has %d channels; RGB needs 3", channels);
    return false;
  }
  if (comp > 1) {
    qwarn("PSD picture compression %d not supported", comp);
    return false;
  }
  if (plane == 0) {
    read = true;
    return true;
  }
  const uint64_t need = plane * used;
  if ((comp == 0 && need > r.Left()) || (comp == 1 && need > r.Left() * kMaxPackBitsGain) ||
      need > 0x7FFFFFFFull) {
    qwarn("PSD picture data truncated");
    return false;
  }
  if (into) return DecodeFlatInto(r, comp, used, into);
  flat = static_cast<uint8_t*>(qcalloc(static_cast<size_t>(need)));
  if (!flat) {
    qwarn("PSD picture: no memory for %lld bytes", static_cast<long long>(need));
    return false;
  }
  flatChannels = used;
  if (comp == 0) {
    r.Read(flat, static_cast<size_t>(need));  // planes one after another, rows top first
  } else {
    // One byte count per row of every channel, then the rows in that order.
    r.Skip(static_cast<size_t>(height) * channels * 2);
    for (uint64_t y = 0; y < static_cast<uint64_t>(height) * used && r.Ok(); y++) {
      if (!UnpackBitsRow<1>(r, flat + y * width, width)) {
        qwarn("PSD picture: PackBits row %d is longer than the picture", static_cast<int>(y));
        FreeLayers();
        return false;
      }
    }
  }
  if (!r.Ok()) {
    qwarn("PSD file ends inside its picture");
    FreeLayers();
    return false;
  }
  read = true;
  return true;
}

bool QPSD::DecodeBands(QByteReader& r, const uint8_t* counts, int used, QBitMap* bm) const {
  // The byte counts say where each channel's rows start, so all channels of
  // a row can be decoded while the row of the bitmap is in the cache. Only
  // when every channel then ends where the next was said to begin is this
  // the decoding that reads the channels one after another; otherwise (or
  // on any fault) the caller decodes that way, with its reports.
  const int w = width, h = height;
  const uint8_t* const base = r.Here() - r.Pos();
  size_t at[5];
  at[0] = r.Pos();
  for (int c = 0; c < used; c++) {
    size_t sum = 0;
    for (int y = 0; y < h; y++) sum += QByteReader::U16BE(counts + 2 * (static_cast<size_t>(c) * h + y));
    at[c + 1] = at[c] + sum;
  }
  QByteReader cur[4] = {{base, r.Size()}, {base, r.Size()}, {base, r.Size()}, {base, r.Size()}};
  for (int c = 0; c < used; c++)
    if (!cur[c].Seek(at[c])) return false;
  for (int y = 0; y < h; y++) {
    uint8_t* d = bm->GetAddress(0, h - 1 - y);
    for (int c = 0; c < used; c++)
      if (!UnpackBitsRow<4>(cur[c], d + c, w) || !cur[c].Ok()) return false;
    if (used == 3)
      for (int x = 0; x < w; x++) d[4 * x + 3] = 255;
  }
  for (int c = 0; c + 1 < used; c++)
    if (cur[c].Pos() != at[c + 1]) return false;
  r.Seek(cur[used - 1].Pos());
  return true;
}

bool QPSD::DecodeFlatInto(QByteReader& r, int comp, int used, QBitMap* bm) {
  // Every pixel is written below; a picture refused half way is cleared.
  if (!bm->AllocUncleared(32, width, height, 0)) {
    qwarn("PSD picture: no memory for %dx%d pixels", width, height);
    return false;
  }
  const int w = width, h = height;
  bool fine = true;
  if (comp == 0) {
    // Planes one after another, rows top first (the length was checked).
    const uint8_t* s = r.Here();
    const size_t plane = static_cast<size_t>(w) * h;
    for (int y = 0; y < h; y++, s += w) {
      uint8_t* d = bm->GetAddress(0, h - 1 - y);
      if (used > 3) {
        for (int x = 0; x < w; x++, d += 4) {
          d[0] = s[x];
          d[1] = s[plane + x];
          d[2] = s[2 * plane + x];
          d[3] = s[3 * plane + x];
        }
      } else {
        for (int x = 0; x < w; x++, d += 4) {
          d[0] = s[x];
          d[1] = s[plane + x];
          d[2] = s[2 * plane + x];
          d[3] = 255;
        }
      }
    }
    r.Skip(plane * used);
  } else {
    // One byte count per row of every channel, then the rows in that order,
    // each written straight into its channel of the bitmap.
    const uint8_t* const counts = r.Here();
    r.Skip(static_cast<size_t>(height) * channels * 2);
    if (r.Ok() && DecodeBands(r, counts, used, bm)) {
      read = true;
      flatChannels = used;
      return true;
    }
    for (int c = 0; c < used && fine && r.Ok(); c++) {
      for (int y = 0; y < h && r.Ok(); y++) {
        if (!UnpackBitsRow<4>(r, bm->GetAddress(0, h - 1 - y) + c, w)) {
          qwarn("PSD picture: PackBits row %d is longer than the picture", c * h + y);
          fine = false;
          break;
        }
      }
    }
    if (fine && used == 3)
      for (int y = 0; y < h; y++) {
        uint8_t* d = bm->GetAddress(0, y) + 3;
        for (int x = 0; x < w; x++, d += 4) *d = 255;
      }
  }
  if (fine && !r.Ok()) {
    qwarn("PSD file ends inside its picture");
    fine = false;
  }
  if (!fine) {
    bm->Clear();
    return false;
  }
  flatChannels = used;
  read = true;
  return true;
}

void QPSD::Render(QBitMap* bm) const {
  if (!bm || !bm->GetBuffer() || bm->GetDepth() != 32) return;
  bm->Clear();
  const int bw = bm->GetWidth(), bh = bm->GetHeight();
  if (flat) {
    // The flattened picture of a file without layers.
    const int w = std::min(width, bw), h = std::min(height, bh);
    const size_t plane = static_cast<size_t>(width) * height;
    for (int y = 0; y < h; y++) {
      uint8_t* p = bm->GetAddress(0, bh - 1 - y);
      const uint8_t* s = flat + static_cast<size_t>(y) * width;
      for (int x = 0; x < w; x++, p += 4) {
        p[0] = s[x];
        p[1] = s[plane + x];
        p[2] = s[2 * plane + x];
        p[3] = flatChannels > 3 ? s[3 * plane + x] : 255;
      }
    }
    return;
  }
  for (int i = 0; i < layerCount; i++) {
    const Layer& L = layer[i];
    if (L.flags & 2) continue;
    qdbg("QPSD:Render() layer %d\n", i);
    const int64_t lw = static_cast<int64_t>(L.right) - L.left, lh = static_cast<int64_t>(L.bottom) - L.top;
    // Each pixel's coverage comes from its own value of the (first)
    // transparency channel, wherever the layer lists it, before its colours
    // are mixed; a layer without one covers every pixel fully.
    int alphaChannel = -1;
    for (int c = 0; c < L.channels && alphaChannel < 0; c++)
      if (L.channel[c].id == -1) alphaChannel = c;
    // Only the part of the layer inside the picture is walked.
    const int64_t y0From = L.top < 0 ? -static_cast<int64_t>(L.top) : 0;
    const int64_t x0From = L.left < 0 ? -static_cast<int64_t>(L.left) : 0;
    const int64_t y0To = std::min<int64_t>(lh, static_cast<int64_t>(bh) - L.top);
    const int64_t x0To = std::min<int64_t>(lw, static_cast<int64_t>(bw) - L.left);
    for (int64_t y0 = y0From; y0 < y0To; y0++) {
      for (int64_t x0 = x0From; x0 < x0To; x0++) {
        const int64_t x = L.left + x0, y = L.top + y0;
        uint8_t* p = bm->GetAddress(static_cast<int>(x), static_cast<int>(bh - 1 - y));
        const int64_t at = y0 * lw + x0;
        // A channel of an unknown compression has no block and reads as 0.
        int a = 255;
        if (alphaChannel >= 0) a = L.data[alphaChannel] ? L.data[alphaChannel][at] : 0;
        p[3] = static_cast<uint8_t>((p[3] * (255 - a) + a * a) >> 8);
        for (int c = 0; c < L.channels; c++) {
          const int id = L.channel[c].id;
          if (id < 0 || id > 2) continue;
          const int v = L.data[c] ? L.data[c][at] : 0;
          p[id] = static_cast<uint8_t>((v * a + p[id] * (255 - a)) >> 8);
        }
      }
    }
  }
}

QBitMap* QPSD::CreateBitMap() const {
  return new QBitMap(32, width, height, 0);
}
