// libjpeg's error handling for every user of the library in the tree: errors end in
// error_exit, which must not return, so it formats the message and jumps back to the call that
// started the step (set up with setjmp on `jump`); warnings about corrupt data the decoder got
// past are not printed. The jump only crosses libjpeg's C frames and functions that hold no
// objects with destructors.
#pragma once

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace qv {

struct JpegErrorManager {
  jpeg_error_mgr pub;  // first: libjpeg sees only this part
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Points `err.pub` at the handlers above; pass &err.pub as the compress or decompress object's
// `err` before creating it.
void InstallJpegErrorManager(JpegErrorManager& err);

}  // namespace qv
