#include "qjpegerror.h"

#include <cstring>

namespace {

void ErrorExit(j_common_ptr cinfo) {
  QJpegError* err = reinterpret_cast<QJpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// Warnings (corrupt data the library recovers from) stay quiet like the
// standard manager's default trace level.
void OutputMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* QJpegErrorSetup(QJpegError* err) {
  std::memset(err->message, 0, sizeof(err->message));
  jpeg_error_mgr* mgr = jpeg_std_error(&err->mgr);
  mgr->error_exit = ErrorExit;
  mgr->output_message = OutputMessage;
  return mgr;
}
