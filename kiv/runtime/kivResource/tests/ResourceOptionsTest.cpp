// The resource module's options: registered before main with their command-line
// names, defaults and limits.

#include "kivResource/ResourceModule.h"

#include "kivSys/OptionManager.h"
#include "kivSys/TraceLog.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kiv
{
namespace
{
TEST(ResourceOptionsTest, CommandLineNamesAndDefaults)
{
    struct Case
    {
        const char* name;
        const char* value; // the default, as text
    } kCases[] = {
        {"SuperSkip", "true"},
        {"EmulatedDRMLoads", "false"},
        {"EmulatedReadSpeed", "4194304"},
        {"DadezLoadDumpBatching", "true"},
        {"DadezResourceReuse", "true"},
        {"DadezPerDrmFinalization", "true"},
        {"outputBinaryObjectLog", "false"},
        {"ResolveStats", "false"},
        {"ShowResolveDadezStats", "false"},
        {"ScaleLoadingBars", "false"},
        {"DisplayTotals", "true"},
        {"Debug/Texture Viewer/Minimum Display Size", "1"},
        {"Debug/Texture Viewer/Maximum Display Size", "4096"},
        {"kivResource/Dadez/Dump DRM sections", ""},
        {"kivResource/Dadez/Check section refcounts", ""},
        {"kivResource/Dadez/Dump Dadez sections", ""},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        OptionBase* option = OptionManager::Get()->FindOptionByName(c.name);
        ASSERT_NE(nullptr, option);
        DebugString value;
        option->GetDefaultValueString(value);
        EXPECT_STREQ(c.value, value.CStr());
    }
}

TEST(ResourceOptionsTest, TraceChannelsStartOnOrOff)
{
    struct Case
    {
        const char* name;
        int enable;
    } kCases[] = {
        {"Resource", TraceLog::kOn},
        {"BinObjRTE", TraceLog::kOff},
        {"BoneSet", TraceLog::kOff},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const TraceLog* found = nullptr;
        for (int i = 0; i < TraceLog::kMaxCount && !found; ++i)
        {
            const TraceLog* log = TraceLog::Get(i);
            if (log && log->GetName() && std::strcmp(log->GetName(), c.name) == 0)
                found = log;
        }
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(c.enable, found->GetEnabled());
    }
}

TEST(ResourceOptionsTest, EmulatedReadSpeedStaysInsideItsLimits)
{
    test::ScopedTraceCapture trace;
    Option<int>& speed = ResourceOptions::EmulatedReadSpeed();
    const int before = speed.Get();
    speed.SetFromString("0", "EmulatedReadSpeed", kOptionSourceLive);
    EXPECT_EQ(before, speed.Get());
    speed.SetFromString("1073741825", "EmulatedReadSpeed", kOptionSourceLive);
    EXPECT_EQ(before, speed.Get());
    speed.SetFromString("1048576", "EmulatedReadSpeed", kOptionSourceLive);
    EXPECT_EQ(1048576, speed.Get());
    EXPECT_EQ(1024, speed.GetLimits()->step);
    speed.Set(before);
}
} // namespace
} // namespace kiv
