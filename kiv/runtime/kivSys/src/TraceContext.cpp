#include "kivSys/TraceLog.h"

#include "TraceLogInternal.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"
#include "kivSys/TraceBackend.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
const int kTraceBufferSize = 2048;
const int kMaxSeparatorLines = 31; // the separator buffer holds 32 characters

std::atomic<uint32> s_frame{0};
bool s_toolLaunched = false;

// The trace options. `s_ready` is zero before any static constructor runs, so
// lines printed by earlier static initialisers (or during static destruction)
// see the defaults instead of unbuilt options.
struct TraceOptions
{
    static bool s_ready;
    Option<bool> m_frameLogInTargetOutput;
    Option<int> m_linesBetweenFrames;

    TraceOptions()
        : m_frameLogInTargetOutput("Debug/Frame Log in Target Output", false),
          m_linesBetweenFrames("Debug/Frame Log Lines Between Frames", 0)
    {
        m_frameLogInTargetOutput.SetFlags(kOptionFlagMenu);
        m_linesBetweenFrames.SetFlags(kOptionFlagMenu);
        m_linesBetweenFrames.SetHelp("This inserts a number of lines in between logs when a frame or more has passed.");
        s_ready = true;
    }
    ~TraceOptions() { s_ready = false; }
};
bool TraceOptions::s_ready = false;
TraceOptions s_traceOptions;

bool FrameLogInTargetOutput()
{
    return TraceOptions::s_ready && s_traceOptions.m_frameLogInTargetOutput.Get();
}

int LinesBetweenFrames()
{
    return TraceOptions::s_ready ? s_traceOptions.m_linesBetweenFrames.Get() : 0;
}

// Last frame a separator of each kind was written for; the first line only
// records the frame.
struct SeparatorState
{
    bool m_started;
    uint32 m_lastFrame;

    // True when a separator is due for `frame`.
    bool Advance(uint32 frame)
    {
        if (!m_started)
        {
            m_started = true;
            m_lastFrame = frame;
            return false;
        }
        if (frame == m_lastFrame)
            return false;
        m_lastFrame = frame;
        return true;
    }
};
SeparatorState s_singleSeparator;
SeparatorState s_multiSeparator;

void WriteFrameSeparator(TraceBackend* backend)
{
    if (s_toolLaunched)
        return;
    uint32 frame = s_frame.load(std::memory_order_relaxed);
    int lines = LinesBetweenFrames();
    if (lines == 0)
    {
        if (s_singleSeparator.Advance(frame))
            backend->Write("\n");
    }
    else if (lines > 0)
    {
        if (s_multiSeparator.Advance(frame))
        {
            char separator[kMaxSeparatorLines + 1];
            int count = lines < kMaxSeparatorLines ? lines : kMaxSeparatorLines;
            std::memset(separator, '\n', size_t(count));
            separator[count] = 0;
            backend->Write(separator);
        }
    }
}

void WriteFrameStamp(TraceBackend* backend)
{
    if (s_toolLaunched && !FrameLogInTargetOutput())
        return;
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "<fr%06u> ", unsigned(s_frame.load(std::memory_order_relaxed)));
    backend->Write(stamp);
}

// "[Outer|Mid|Inner] " for the named channels of a log id; empty when none has a name.
void BuildPrefix(uint32 logId, char* out, size_t size)
{
    size_t len = 0;
    out[0] = 0;
    for (int shift = 20; shift >= 0; shift -= 10)
    {
        int index = int((logId >> shift) & (TraceLog::kMaxCount - 1));
        if (index == 0)
            continue;
        TraceLog* log = TraceLog::Get(index);
        KIV_ASSERT(log != 0);
        if (!log || !log->GetName()[0])
            continue;
        len += size_t(std::snprintf(out + len, size - len, "%s%s", len == 0 ? "[" : "|", log->GetName()));
        if (len >= size)
            len = size - 1;
    }
    if (len > 0)
        std::snprintf(out + len, size - len, "] ");
}
} // namespace

TraceContext::TraceContext(uint32 logId, bool stripNewline)
    : m_valid(true), m_enabled(TraceLog::IsEnabled(logId)), m_stripNewline(stripNewline), m_staticDtorLog(nullptr)
{
    if (TraceLog::GetCount() == 0)
    {
        // Every channel is gone (static destruction): print through a channel
        // of our own so late lines still come out, on a fresh back-end.
        m_staticDtorLog = KIV_NEW(TraceLog, detail::GetTraceLogMemTag(), "StaticDtor", nullptr, TraceLog::kOn);
        if (!m_staticDtorLog)
        {
            m_enabled = false;
            return;
        }
        KIV_ASSERT(TraceLog::Get(m_staticDtorLog->GetIndex()) != 0);
        logId = uint32(m_staticDtorLog->GetIndex());
        m_enabled = TraceLog::IsEnabled(logId);
    }
    if (!m_enabled)
        return;

    char prefix[kTraceBufferSize];
    BuildPrefix(logId, prefix, sizeof(prefix));
    TraceBackend* backend = TraceGetBackend();
    WriteFrameSeparator(backend);
    if (prefix[0])
        backend->Write(prefix);
    WriteFrameStamp(backend);
}

TraceContext::~TraceContext()
{
    if (m_valid)
        End();
}

void TraceContext::End()
{
    KIV_ASSERT(IsValid());
    if (!m_valid)
        return;
    m_valid = false;
    if (m_enabled)
        TraceGetBackend()->Write("\n");
    if (m_staticDtorLog)
    {
        KIV_DELETE(m_staticDtorLog);
        m_staticDtorLog = nullptr;
    }
}

void TraceContextVPrintf(TraceContext& context, const char* format, va_list args)
{
    KIV_ASSERT(context.IsValid());
    if (!context.IsValid() || !context.IsEnabled())
        return;

    // One spare byte so that a text that does not fit reads as exactly 2048
    // characters, which is what marks it as cut below.
    char text[kTraceBufferSize + 1];
    int len = std::vsnprintf(text, sizeof(text), format ? format : "", args);
    KIV_ASSERT(len >= 0);
    if (len < 0)
        return;
    if (len > kTraceBufferSize)
        len = kTraceBufferSize;

    if (context.GetStripNewline() && len > 0 && text[len - 1] == '\n')
        --len;

    // A line must stay one line in the output: escape the newlines inside it.
    // Whatever the escapes push past the buffer's end is lost.
    char escaped[kTraceBufferSize + 1];
    int outLen = 0;
    for (int i = 0; i < len && outLen < kTraceBufferSize; ++i)
    {
        if (text[i] == '\n')
            escaped[outLen++] = '\\';
        if (outLen < kTraceBufferSize)
            escaped[outLen++] = text[i];
    }
    if (outLen == kTraceBufferSize)
    {
        outLen = kTraceBufferSize - 1;
        std::memcpy(escaped + outLen - 3, "...", 3);
    }
    escaped[outLen] = 0;
    TraceGetBackend()->Write(escaped);
}

void TraceContextPrintf(TraceContext& context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceContextVPrintf(context, format, args);
    va_end(args);
}

void TraceLogVPrintf(uint32 logId, const char* format, va_list args)
{
    if (!TraceLog::IsEnabled(logId))
        return;
    TraceContext context(logId, true);
    TraceContextVPrintf(context, format, args);
    context.End();
}

void TraceLogPrintf(uint32 logId, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceLogVPrintf(logId, format, args);
    va_end(args);
}

void TracePrintf(const char* format, ...)
{
    char text[kTraceBufferSize];
    va_list args;
    va_start(args, format);
    int len = std::vsnprintf(text, sizeof(text), format ? format : "", args);
    va_end(args);
    if (len < 0)
        text[0] = 0;
    else if (len >= kTraceBufferSize)
        std::memcpy(text + kTraceBufferSize - 4, "...", 3);

    // Memory reports also run late in shut-down, after the last channel took
    // the back-end with it: never leave a new one behind then.
    TraceBackend_Std temporary;
    TraceBackend* backend = detail::PeekTraceBackend();
    if (!backend)
        backend = &temporary;
    WriteFrameStamp(backend);
    backend->Write(text);
}

uint32 TraceGetFrame()
{
    return s_frame.load(std::memory_order_relaxed);
}

void TraceNextFrame()
{
    s_frame.fetch_add(1, std::memory_order_relaxed);
}

void TraceSetToolLaunched()
{
    s_toolLaunched = true;
}

bool TraceIsToolLaunched()
{
    return s_toolLaunched;
}

void detail::SetToolLaunchedForTests(bool launched)
{
    s_toolLaunched = launched;
}

void TraceSetFrameLogInTargetOutput(bool on)
{
    if (TraceOptions::s_ready)
        s_traceOptions.m_frameLogInTargetOutput.Set(on);
}

bool TraceGetFrameLogInTargetOutput()
{
    return FrameLogInTargetOutput();
}

void TraceSetLinesBetweenFrames(int lines)
{
    if (TraceOptions::s_ready)
        s_traceOptions.m_linesBetweenFrames.Set(lines);
}

int TraceGetLinesBetweenFrames()
{
    return LinesBetweenFrames();
}
} // namespace kiv
