#pragma once
// libjpeg's error manager with the program's own message output and an error
// exit that never returns into the library: it logs the message and jumps
// back to the setjmp of the operation in progress (libjpeg's documented way
// of recovering from fatal errors).
//
//   JpegErrorHandler errors;
//   cinfo.err = errors.Install();
//   if (setjmp(errors.m_jump)) { jpeg_destroy_...(&cinfo); return failure; }

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrorHandler
{
    jpeg_error_mgr m_pub; // first: libjpeg sees this record
    jmp_buf m_jump;

    // jpeg_std_error with the message output and the error exit replaced.
    jpeg_error_mgr* Install();
};

// Formats libjpeg's current message and logs it as "JPEG Error: "%s"".
void JpegReportMessage(j_common_ptr cinfo);
// One line on the codec's log.
void JpegLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
