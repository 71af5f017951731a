#pragma once
// The resource module's trace channel and its report macro.

#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
// The "Resolve" channel (on).
uint32 GetResolveLogId();
// The "BinObjRTE" channel (off): live edits message by message.
uint32 GetBinObjLogId();
// The "BoneSet" channel (off): the bone-set map built from the animation data.
uint32 GetBoneSetLogId();

namespace detail
{
// Formats a report (at most 1023 characters) into the calling thread's buffer,
// writes it as one line to the "Resolve" channel and returns the text.
const char* ResolveReportText(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace detail
} // namespace kiv

// Reports a fault of resource data: logged in every build and, in the development
// build, a failed assertion of its own site with the same text.
#define KIV_RESOLVE_REPORT(...)                                         \
    do                                                                  \
    {                                                                   \
        const char* kivReportText_ = ::kiv::detail::ResolveReportText(__VA_ARGS__); \
        KIV_ASSERT_MSG(false, kivReportText_);                          \
        KIV_UNUSED(kivReportText_);                                     \
    } while (0)
