// Fuzz target: the integer expression reader.
#include <tessel/qeval.h>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
  volatile int32_t v = Eval(text.c_str());
  (void)v;
  return 0;
}
