// libjpeg error manager that returns to the caller instead of ending the
// process (the library's standard manager calls exit() on a fatal error).
// Private to tessel; used by the JPEG reader and writer.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct QJpegError {
  jpeg_error_mgr mgr;  // first, so the library's pointer is ours too
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Installs the manager on a compressor or decompressor. After a fatal error
// the code longjmps to 'jump' with the library's message in 'message'.
jpeg_error_mgr* QJpegErrorSetup(QJpegError* err);
