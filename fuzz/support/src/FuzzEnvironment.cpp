#include "fuzzsupport/FuzzEnvironment.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/GameShell.h"
#include "kivSys/TraceBackend.h"
#include "kivSys/TraceLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kiv
{
namespace fuzz
{
namespace
{
uint32 s_fatalReports = 0;
bool s_verbose = false;

class FuzzShell : public GameShell
{
public:
    int ReportError(const char* text, int kind) override
    {
        if (!text)
            text = "";
        if (s_verbose)
            std::fprintf(stderr, "[report kind %d] %s\n", kind, text);
        if (kind != kAssertFatal)
            return kReportIgnore;
        if (std::strstr(text, "Out of memory") || std::strstr(text, "Out of transient heap"))
            Finding(text);
        ++s_fatalReports;
        return kReportIgnore;
    }
};

class SilentTraceBackend : public TraceBackend
{
public:
    void Write(const char*) override {}
};
} // namespace

void InitEnvironment()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    const char* verbose = std::getenv("FUZZ_TRACE");
    s_verbose = verbose && std::strcmp(verbose, "1") == 0;
    static FuzzShell s_shell;
    g_pGameShell = &s_shell;
    if (!s_verbose)
    {
        TraceSetBackend(KIV_NEW(SilentTraceBackend, kMemTagDebug));
        // Lines to switched-off channels are not even formatted: a loader
        // that logs per record would otherwise spend most of an input there.
        // Channels made later (on first use) inherit it unless they switch
        // themselves on.
        for (int i = 0; i < TraceLog::kMaxCount; ++i)
            if (TraceLog* log = TraceLog::Get(i))
                log->SetEnabled(TraceLog::kOff);
        // The report path formats every message; skipping it keeps the
        // targets fast on inputs that fail many checks.
        SetNoAssertMode(true);
    }
}

uint32 GetFatalReportCount()
{
    return s_fatalReports;
}

void Finding(const char* what)
{
    std::fprintf(stderr, "==fuzz finding== %s\n", what);
    std::fflush(stderr);
    std::abort();
}

uint32 InputHash(const uint8* data, size_t size)
{
    uint32 h = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h ^ uint32(size);
}
} // namespace fuzz
} // namespace kiv
