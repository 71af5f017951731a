#include "kivSys/Assert.h"

#include "AssertInternal.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/GameShell.h"
#include "kivSys/NetAssertDecisions.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/Option.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

// Any thread may assert. The ignore table is guarded by a lock held only for a
// few instructions, never across the shell's report: the report may wait on the
// user, and an assertion raised while it runs (on this or another thread) must
// not deadlock. The texts are built in per-call (report) and per-thread
// (message) buffers, so assertions on two threads never overwrite each other's
// text and a nested assertion cannot change the text of the one being shown.

namespace kiv
{
namespace
{
const int32 kMaxIgnoredAsserts = 300;
const int kMaxAssertText = 2048; // 2047 characters and the terminator

std::mutex s_ignoreLock;
char s_ignoreTable[kMaxIgnoredAsserts];
int32 s_ignoreCount = 0;
// The spare byte shared by sites that fail after the table is full: never
// written, never treated as set.
char s_sentinelByte = 0;
char* const s_sentinel = &s_sentinelByte;

void ResetIgnoredAssertsCommand(CommandOption*)
{
    ResetIgnoredAsserts();
}

// The assertion options. `s_ready` is a plain bool, zero before any static
// constructor runs: an assertion raised by an earlier static initialiser (or
// during static destruction) reads "no-assert off" instead of an unbuilt option.
struct AssertOptions
{
    static bool s_ready;
    Option<bool> m_noAssert;
    CommandOption m_resetIgnored;

    AssertOptions()
        : m_noAssert("Debug/Presentation-Demo Mode (No Asserts)", false),
          m_resetIgnored("Debug/Reset Ignored Asserts", &ResetIgnoredAssertsCommand)
    {
        m_noAssert.AddName("noassert");
        m_noAssert.SetFlags(kOptionFlagMenu);
        m_resetIgnored.SetHelp("Select this to reset all asserts irnored.");
        s_ready = true;
    }
    ~AssertOptions() { s_ready = false; }
};
bool AssertOptions::s_ready = false;
AssertOptions s_assertOptions;

thread_local char t_messageBuffer[kMaxAssertText];

// Built on first use so an assertion raised by a static initialiser in another
// file still finds it constructed.
DebugTimeRecord& AssertTimer()
{
    static DebugTimeHistoryRecord s_timer("KIV", "Assert", 0.0f, 0.0f, 0.0f, 1.0f);
    return s_timer;
}

// The "Assert" record is one shared counter pair, but any thread may assert:
// opening and closing it under a lock keeps its nesting depth exact when two
// threads assert at once (a lost update would leave it running for good). The
// lock is held only around the record's own bookkeeping, never across the report.
std::mutex s_timerLock;

class AssertTimingScope
{
public:
    // The record is fetched (built, the first time) before the lock is taken:
    // building it may assert, and that assertion comes back here.
    AssertTimingScope() : m_record(AssertTimer())
    {
        std::lock_guard<std::mutex> lock(s_timerLock);
        m_record.Start();
        m_record.AddCount(1);
    }
    ~AssertTimingScope()
    {
        std::lock_guard<std::mutex> lock(s_timerLock);
        m_record.Stop();
    }
    AssertTimingScope(const AssertTimingScope&) = delete;
    AssertTimingScope& operator=(const AssertTimingScope&) = delete;

private:
    DebugTimeRecord& m_record;
};

void FormatText(char* out, const char* format, va_list args)
{
    // vsnprintf cuts at size-1 characters and always terminates; an encoding
    // failure leaves the contents undefined, so fall back to an empty text.
    if (vsnprintf(out, kMaxAssertText, format ? format : "", args) < 0)
        out[0] = 0;
}

void SilenceSite(char** slot)
{
    std::lock_guard<std::mutex> lock(s_ignoreLock);
    if (*slot && *slot != s_sentinel)
        **slot = 1;
}

// Steps 2-4 of the handler: true when the site stays silent.
bool IsSiteSilenced(char** slot)
{
    std::lock_guard<std::mutex> lock(s_ignoreLock);
    if (IsNoAssertMode())
    {
        // A site that already holds a byte is silenced for good; one that never
        // failed keeps its null slot and asserts normally once the mode is off.
        if (*slot && *slot != s_sentinel)
            **slot = 1;
        return true;
    }
    if (!*slot)
    {
        if (s_ignoreCount < kMaxIgnoredAsserts)
        {
            *slot = &s_ignoreTable[s_ignoreCount];
            **slot = 0;
            ++s_ignoreCount;
        }
        else
        {
            *slot = s_sentinel;
        }
    }
    return *slot != s_sentinel && **slot != 0;
}

void FlushAllocationTrace()
{
    // The trace may be the only record of what led here: get it to disk before
    // the shell (or the user) ends the process.
    FlushAllocTrace();
}
} // namespace

bool AssertFailed(const char* file, int line, const char* message, char** ignoreSlot, int kind)
{
    AssertTimingScope timing;

    // A caller without a slot is treated like a site past the table's end.
    char* localSlot = s_sentinel;
    if (!ignoreSlot)
        ignoreSlot = &localSlot;

    if (IsSiteSilenced(ignoreSlot))
        return true;

    INetAssertDecisions* net = INetAssertDecisions::Get();
    if (net)
    {
        int decision = net->GetAssertDecision(file, line);
        if (decision == INetAssertDecisions::kIgnoreOnce)
            return true;
        if (decision == INetAssertDecisions::kIgnoreForever)
        {
            SilenceSite(ignoreSlot);
            return true;
        }
    }

    char report[kMaxAssertText];
    snprintf(report, sizeof(report), "Assertion Failed: %s(%d):\n%s\n", file ? file : "", line,
             message ? message : "");
    FlushAllocationTrace();

    switch (ReportToShell(report, kind))
    {
    case kReportBreak:
        return false;
    case kReportIgnore:
        net = INetAssertDecisions::Get();
        if (net)
            net->BroadcastIgnoreAssertOneTime(file, line);
        return true;
    case kReportIgnoreForever:
        SilenceSite(ignoreSlot);
        net = INetAssertDecisions::Get();
        if (net)
            net->BroadcastIgnoreAssertForever(file, line);
        return true;
    case kReportExit:
    case 4:
        return true;
    default:
        return false;
    }
}

const char* AssertFormatMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatText(t_messageBuffer, format, args);
    va_end(args);
    return t_messageBuffer;
}

void FatalError(const char* format, ...)
{
    char report[kMaxAssertText];
    va_list args;
    va_start(args, format);
    FormatText(report, format, args);
    va_end(args);
    FlushAllocationTrace();
    ReportToShell(report, kAssertFatal);
    KIV_BREAKPOINT();
}

bool IsNoAssertMode()
{
    return AssertOptions::s_ready && s_assertOptions.m_noAssert.Get();
}

void SetNoAssertMode(bool on)
{
    if (AssertOptions::s_ready)
        s_assertOptions.m_noAssert.Set(on);
}

void ResetIgnoredAsserts()
{
    std::lock_guard<std::mutex> lock(s_ignoreLock);
    // The count stays: every site keeps its byte and simply asserts again.
    std::memset(s_ignoreTable, 0, size_t(s_ignoreCount));
}

namespace detail
{
int32 GetIgnoredAssertCount()
{
    std::lock_guard<std::mutex> lock(s_ignoreLock);
    return s_ignoreCount;
}

const char* GetAssertSentinelByte()
{
    return s_sentinel;
}

void ForgetIgnoredAssertsForTests()
{
    std::lock_guard<std::mutex> lock(s_ignoreLock);
    std::memset(s_ignoreTable, 0, sizeof(s_ignoreTable));
    s_ignoreCount = 0;
}
} // namespace detail
} // namespace kiv
