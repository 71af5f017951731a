// The argument file and the trace-log filter file, read once by the game's
// start-up after the file systems are up.
#include "kivGameShell/PCGameShell.h"

#include "ShellOptions.h"
#include "kivFile/FileSystemStack.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/OptionManager.h"
#include "kivSys/String.h"
#include "kivSys/TraceBackend.h"
#include "kivSys/TraceLog.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace kiv
{
namespace
{
const uint32 kArgFileSuspendKind = 2;
// An argument file is a few lines; anything this large is not one.
const uint32 kMaxArgFileBytes = 1u << 20;
char* s_argFileText = nullptr;

uint32 ArgFileMemTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivGameShell/ARG_FILE");
    return s_tag;
}

bool IsFilterSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

void ApplyFilterToken(const char* token, int& current)
{
    if (strcasecmp(token, "on") == 0 || strcasecmp(token, "enable") == 0)
        current = TraceLog::kOn;
    else if (strcasecmp(token, "off") == 0 || strcasecmp(token, "disable") == 0)
        current = TraceLog::kOff;
    else if (strcasecmp(token, "default") == 0)
        g_defaultLog.SetEnabled(current);
    else
    {
        for (int i = 0; i < TraceLog::kMaxCount; ++i)
        {
            TraceLog* log = TraceLog::Get(i);
            if (log && log->GetName() && strcasecmp(log->GetName(), token) == 0)
            {
                log->SetEnabled(current);
                break;
            }
        }
    }
}

// Walks the filter text (`size` bytes) token by token.
void ApplyTraceLogFilters(const char* text, uint32 size)
{
    int current = TraceLog::kInherit;
    char token[32];
    uint32 length = 0;
    uint32 seen = 0;
    bool tooLong = false;
    for (uint32 i = 0; i <= size; ++i)
    {
        const char c = i < size ? text[i] : '\0';
        if (!IsFilterSeparator(c))
        {
            KIV_ASSERT_MSG(seen < 32, "sz < 32");
            ++seen;
            if (length < sizeof(token) - 1)
                token[length++] = c;
            else
                tooLong = true; // an over-long token is dropped whole
            continue;
        }
        if (length > 0 && !tooLong)
        {
            token[length] = '\0';
            ApplyFilterToken(token, current);
        }
        length = 0;
        seen = 0;
        tooLong = false;
    }
}
} // namespace

void FreeArgFileText()
{
    if (s_argFileText)
        Alloc::GetDefaultAllocator()->Free(s_argFileText);
    s_argFileText = nullptr;
}

bool PCGameShell::ReadArgFile()
{
    if (m_archive || m_argFile)
    {
        uint32 size = 0;
        char* text = nullptr;
        if (g_pFS)
        {
            g_pFS->PushSuspend(kArgFileSuspendKind, 0);
            text = reinterpret_cast<char*>(LoadFile("MIPO.arg", nullptr, ArgFileMemTag(), &size));
            g_pFS->PopSuspend(kArgFileSuspendKind);
            if (!text)
                text = reinterpret_cast<char*>(LoadFile("code\\bin\\pc\\MIPO.arg", nullptr, ArgFileMemTag(), &size));
        }
        if (text && size > kMaxArgFileBytes)
        {
            DebugPrintf("argument file of %u bytes is too large (at most %u): ignored\n", size, kMaxArgFileBytes);
            Alloc::GetDefaultAllocator()->Free(text);
            text = nullptr;
        }
        else if (text && std::memchr(text, '\0', size))
        {
            DebugPrintf("argument file holds binary data: ignored\n");
            Alloc::GetDefaultAllocator()->Free(text);
            text = nullptr;
        }
        if (text)
        {
            if (std::strstr(text, "-EXTERNALCINE"))
                m_externalCinematics = true;
            DebugPrintf("reading .arg file\n");
            OptionManager::Get()->ParseCommandLine(text, kOptionSourceArgFile);
            // The text stays allocated until shut-down: parsed options may point into it.
            FreeArgFileText();
            s_argFileText = text;
        }
        else
            DebugPrintf("no .arg file\n");
    }

    uint32 filterSize = 0;
    if (g_pFS)
    {
        g_pFS->PushSuspend(kArgFileSuspendKind, 0);
        uint8* filters = LoadFile("TraceLogFilters.txt", nullptr, ArgFileMemTag(), &filterSize);
        g_pFS->PopSuspend(kArgFileSuspendKind);
        if (filters)
        {
            ApplyTraceLogFilters(reinterpret_cast<const char*>(filters), filterSize);
            Alloc::GetDefaultAllocator()->Free(filters);
        }
    }

    // No cinematic viewer exists yet, so the start unit is always set.
    if (m_worldGiven && m_levelGiven)
    {
        KIV_ASSERT_MSG(std::strlen(GetWorldName()) + std::strlen(GetLevelNum()) < MAX_UNIT_NAME_LENGTH,
                       "strlen(m_worldName) + strlen(m_levelNum) < MAX_UNIT_NAME_LENGTH");
        // Cut to fit when the two are too long together (the assertion above).
        char unit[MAX_UNIT_NAME_LENGTH * 2];
        std::snprintf(unit, sizeof(unit), "%s%s", GetWorldName(), GetLevelNum());
        unit[MAX_UNIT_NAME_LENGTH - 1] = '\0';
        SetStartUnit(unit);
    }
    else
        SetStartUnit(GetWorldName());
    DebugPrintf("Starting in: %s\n", GetStartUnit());

    if (IsHelpOptionOn())
    {
        DebugString usage;
        usage = "Usage: MIPO unitname [-option=value[ -option=value ...]]\n\n";
        usage += "  Currently available options:\n";
        OptionManager::Get()->PrintUsage(usage, ~0);
        TraceBackend_Std out;
        out.Write(usage.CStr());
        return true;
    }
    return false;
}
} // namespace kiv
