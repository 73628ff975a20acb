#include <tessel/qfilebytes.h>

#include <cstdio>
#include <string>

#include <tessel/qalloc.h>
#include <tessel/qos.h>

QFileBytesResult QLoadFileBytes(const char* name, uint8_t** data, size_t* bytes) {
  *data = nullptr;
  *bytes = 0;
  if (!name) return QFILEBYTES_CANT_OPEN;
  // Names made on Windows: backslashes and any letter case.
  const std::string path = QResolvePath(name);
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return QFILEBYTES_CANT_OPEN;
  long len = -1;
  if (std::fseek(fp, 0, SEEK_END) == 0) len = std::ftell(fp);
  if (len < 0 || std::fseek(fp, 0, SEEK_SET) != 0) {
    std::fclose(fp);
    return QFILEBYTES_CANT_OPEN;
  }
  // One spare byte so an empty file still gets a valid buffer.
  uint8_t* buf = static_cast<uint8_t*>(qmalloc(static_cast<size_t>(len) + 1));
  if (!buf) {
    std::fclose(fp);
    return QFILEBYTES_NO_MEMORY;
  }
  size_t got = std::fread(buf, 1, static_cast<size_t>(len), fp);
  std::fclose(fp);
  *data = buf;
  *bytes = got;
  return QFILEBYTES_OK;
}
