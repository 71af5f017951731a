#include "libjpeg/JpegErrorHandler.h"

#include "kivSys/TraceLog.h"

#include <cstdarg>

namespace
{
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    JpegErrorHandler* handler = reinterpret_cast<JpegErrorHandler*>(cinfo->err);
    longjmp(handler->m_jump, 1);
}
} // namespace

jpeg_error_mgr* JpegErrorHandler::Install()
{
    jpeg_error_mgr* err = jpeg_std_error(&m_pub);
    err->output_message = &JpegReportMessage;
    err->error_exit = &JpegErrorExit;
    return err;
}

void JpegReportMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX + 1];
    (*cinfo->err->format_message)(cinfo, text);
    text[JMSG_LENGTH_MAX] = 0;
    JpegLogLine("JPEG Error: \"%s\"", text);
}

void JpegLogLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    kiv::TraceLogVPrintf(kiv::uint32(kiv::g_defaultLog.GetIndex()), format, args);
    va_end(args);
}
