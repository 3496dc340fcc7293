#pragma once
// libjpeg's error manager for our encoder and decoder. libjpeg reports a fatal
// error by calling back; the message is kept here and the call jumps back to
// the setjmp of the operation, so the code between the two must keep no C++
// objects with destructors alive.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace kivo {

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Sets `errors` up and returns the manager for the codec's `err` field;
// `on_message` decides what becomes of warnings and traces.
jpeg_error_mgr* use_jpeg_errors(JpegErrors& errors, void (*on_message)(j_common_ptr, int));

}  // namespace kivo
