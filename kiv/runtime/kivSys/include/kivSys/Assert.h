#pragma once
// Assertions. In the development build every site owns a static ignore slot and,
// when its condition is false, calls kiv::AssertFailed, which decides whether the
// site is silenced and whether the caller breaks into the debugger. The shipping
// build compiles the sites out: code after an assertion that can fail must still
// take a safe path.

#include "kivSys/Types.h"
#include "platform/Debugger.h"

namespace kiv
{
// The kind handed through to the shell's report (kivSys/GameShell.h).
enum AssertKind
{
    kAssertCode = 0,
    kAssertContent = 1,   // design data
    kAssertAnimation = 2,
    kAssertFatal = 128,   // FatalError only
};

// The handler of every assertion site, called when the site's condition is
// false. `message` is the condition's text or AssertFormatMessage's result;
// `ignoreSlot` is the site's own static slot (null at start): the first failure
// points it at one byte of a 300-byte process-wide ignore table, and a set byte
// silences the site. Sites failing after the table is full share a spare byte
// and can be ignored only once at a time. In order: no-assert mode continues at
// once (silencing a site that already holds a byte); a silenced site continues;
// a decision another network station took for this file and line is followed;
// otherwise the report "Assertion Failed: <file>(<line>):\n<message>\n" goes to
// the shell, whose answer decides: Break -> false, Ignore -> true, Ignore
// forever -> silence the site and true, Exit (and 4) -> true, anything else ->
// false. Returns true when the program shall continue, false when the site
// shall break into the debugger. Thread-safe.
bool AssertFailed(const char* file, int line, const char* message, char** ignoreSlot, int kind);
// Formats a site's message (at most 2047 characters, always terminated) into the
// calling thread's message buffer and returns it; valid until the thread's next call.
const char* AssertFormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Fatal report: formats (at most 2047 characters), flushes the allocation trace,
// hands the text to the shell as kind 128, then traps into an attached debugger;
// returns if one continues. Without a shell and a debugger the process ends.
void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The "noassert" mode: every assertion continues silently while it is on.
bool IsNoAssertMode();
void SetNoAssertMode(bool on);
// Clears every handed-out ignore byte, so every silenced site asserts again.
void ResetIgnoredAsserts();
} // namespace kiv

#if KIV_DEVELOPMENT

#define KIV_ASSERT_KIND_IMPL(cond, kind, msgExpr)                                        \
    do                                                                                   \
    {                                                                                    \
        if (!(cond))                                                                     \
        {                                                                                \
            static char* s_ignore = nullptr;                                             \
            if (!::kiv::AssertFailed(__FILE__, __LINE__, (msgExpr), &s_ignore, (kind)))  \
                KIV_BREAKPOINT();                                                        \
        }                                                                                \
    } while (0)

// KIV_ASSERT(cond): reports the condition's text.
#define KIV_ASSERT(cond) KIV_ASSERT_KIND_IMPL(cond, ::kiv::kAssertCode, #cond)
// KIV_ASSERTF(cond, fmt, ...): reports a formatted message.
#define KIV_ASSERTF(cond, ...) \
    KIV_ASSERT_KIND_IMPL(cond, ::kiv::kAssertCode, ::kiv::AssertFormatMessage(__VA_ARGS__))
// KIV_ASSERT_MSG(cond, "text"): reports a fixed message.
#define KIV_ASSERT_MSG(cond, msg) KIV_ASSERT_KIND_IMPL(cond, ::kiv::kAssertCode, (msg))
// Content (design-data) and animation assertions.
#define KIV_ASSERT_CONTENT(cond, ...) \
    KIV_ASSERT_KIND_IMPL(cond, ::kiv::kAssertContent, ::kiv::AssertFormatMessage(__VA_ARGS__))
#define KIV_ASSERT_ANIM(cond, ...) \
    KIV_ASSERT_KIND_IMPL(cond, ::kiv::kAssertAnimation, ::kiv::AssertFormatMessage(__VA_ARGS__))

#else

#define KIV_ASSERT(cond) ((void)sizeof(!(cond)))
#define KIV_ASSERTF(cond, ...) ((void)sizeof(!(cond)))
#define KIV_ASSERT_MSG(cond, msg) ((void)sizeof(!(cond)))
#define KIV_ASSERT_CONTENT(cond, ...) ((void)sizeof(!(cond)))
#define KIV_ASSERT_ANIM(cond, ...) ((void)sizeof(!(cond)))

#endif

// Checked in every build: for outside data and capacity limits whose failure must
// never go on silently (the development build also asserts).
// Usage: if (!KIV_VERIFY(count <= kMax)) return false;
#define KIV_VERIFY(cond)                   \
    __extension__({                        \
        bool kivVerifyOk_ = !!(cond);      \
        if (!kivVerifyOk_)                 \
            KIV_ASSERT_MSG(false, #cond);  \
        kivVerifyOk_;                      \
    })
