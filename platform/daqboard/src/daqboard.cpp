#include <platform/daqboard.h>

namespace platform {

std::unique_ptr<DaqBoardLibrary> LoadDaqBoardLibrary(const char* /*name*/) {
  return nullptr;  // no vendor library exists for this platform
}

}  // namespace platform
