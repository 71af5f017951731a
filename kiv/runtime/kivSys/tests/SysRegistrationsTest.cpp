// The system module's registrations: its options as the command line and the
// debug menu see them, what they switch, and the debug colours.

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugColors.h"
#include "kivSys/OptionManager.h"
#include "kivSys/SysRegistrations.h"
#include "kivSys/TraceLog.h"

#include "OptionTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace kiv;

TEST(SysRegistrations, OptionsAreRegisteredInTheModuleOrder)
{
    struct Case
    {
        const char* name;
        const char* typeName;
        const char* defaultText;
        uint32 flags;
        const char* help; // null: none
    } const kCases[] = {
        {"kivSys/Simple Memory Log", "bool", "false", 2,
         "Show pointer address only.  Avoids crash when reporting corrupted tags."},
        {"Debug/Reset Ignored Asserts", "command", "", 0, "Select this to reset all asserts irnored."},
        {"Debug/Presentation-Demo Mode (No Asserts)", "bool", "false", 2, nullptr},
        {"Stats Menu/Timer Display Type", "int", "3", 0,
         "Selects which debug times will be displayed: Frame times (0), Average times (1), Peak times (2) or All "
         "times (3)."},
        {"Stats Menu/Timer Group", "const char*", "None", 0,
         "Name of the DebugTimeGroup for which debug times will be displayed."},
        {"Debug/Frame Log in Target Output", "bool", "false", 2, nullptr},
        {"Debug/Frame Log Lines Between Frames", "int", "0", 2,
         "This inserts a number of lines in between logs when a frame or more has passed."},
        {"Named Values/Log", "bool", "false", 2, nullptr},
        {"Named Values/Log Changes Only", "bool", "false", 2, nullptr},
        {"Named Values/Log: Filter by", "const char*", "", 2,
         "Use this to only see this Named Value in the log (only works if log is on)"},
    };

    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        OptionBase* option = OptionManager::Get()->FindOptionByName(c.name);
        ASSERT_NE(nullptr, option);
        EXPECT_STREQ(c.typeName, option->GetTypeName());
        DebugString defaultText;
        option->GetDefaultValueString(defaultText);
        EXPECT_STREQ(c.defaultText, defaultText.CStr());
        EXPECT_EQ(c.flags, option->GetFlags() & kOptionFlagUserMask);
        if (c.help)
            EXPECT_STREQ(c.help, option->GetHelp());
        else
            EXPECT_EQ(nullptr, option->GetHelp());

        int registered = 0;
        for (SList<OptionBase*>::const_iterator it = OptionManager::Get()->GetOptions().begin();
             it != OptionManager::Get()->GetOptions().end(); ++it)
        {
            for (int i = 0; i < (*it)->GetNumNames(); ++i)
                registered += DebugString::CompareNoCase(DebugString((*it)->GetName(i)), DebugString(c.name)) == 0;
        }
        EXPECT_EQ(1, registered) << "registered once, by one owner";
    }

    // This module's own registrations keep their order (the list runs newest first).
    OptionBase* const kOwn[] = {&SysOptions::SimpleMemoryLog(),    &SysOptions::TimerDisplayType(),
                                &SysOptions::TimerGroup(),         &SysOptions::NamedValuesLog(),
                                &SysOptions::NamedValuesLogChangesOnly(), &SysOptions::NamedValuesLogFilter()};
    int lastPosition = 1 << 30;
    for (OptionBase* own : kOwn)
    {
        int position = 0;
        for (SList<OptionBase*>::const_iterator it = OptionManager::Get()->GetOptions().begin(); *it != own; ++it)
            ++position;
        EXPECT_LT(position, lastPosition);
        lastPosition = position;
    }
}

TEST(SysRegistrations, NoAssertByShortNameOrMenuPath)
{
    OptionBase* noAssert = OptionManager::Get()->FindOptionByName("noassert");
    ASSERT_NE(nullptr, noAssert);
    EXPECT_EQ(noAssert, OptionManager::Get()->FindOptionByName("NOASSERT"));
    ASSERT_FALSE(IsNoAssertMode());
    OptionManager::Get()->ParseCommandLine("-noassert", kOptionSourceCommandLine);
    EXPECT_TRUE(IsNoAssertMode());
    SetNoAssertMode(false);
    EXPECT_FALSE(IsNoAssertMode());

    OptionManager::Get()->ParseCommandLine("\"-Debug/Presentation-Demo Mode (No Asserts)\"", kOptionSourceCommandLine);
    EXPECT_TRUE(IsNoAssertMode());
    SetNoAssertMode(false);
    EXPECT_FALSE(IsNoAssertMode());
    EXPECT_FALSE(noAssert->IsChanged());
}

TEST(SysRegistrations, TimerOptionsShowTheirNames)
{
    DebugString display;
    SysOptions::TimerDisplayType().GetDisplayString(display);
    EXPECT_STREQ("All", display.CStr());
    EXPECT_EQ(13, SysOptions::TimerDisplayType().GetNumLimitStrings()) << "the list replaced the range";

    DebugString group;
    SysOptions::TimerGroup().GetDisplayString(group);
    EXPECT_STREQ("None", group.CStr());
    EXPECT_EQ(5, SysOptions::TimerGroup().GetNumLimitStrings());
}

TEST(SysRegistrations, FrameLogOptionsSwitchTheTraceOutput)
{
    OptionManager::Get()->ParseCommandLine("\"-Debug/Frame Log Lines Between Frames=3\" "
                                           "\"-Debug/Frame Log in Target Output\"",
                                           kOptionSourceLive);
    EXPECT_EQ(3, TraceGetLinesBetweenFrames());
    EXPECT_TRUE(TraceGetFrameLogInTargetOutput());
    OptionManager::Get()->ParseCommandLine("\"-Debug/Frame Log Lines Between Frames=0\" "
                                           "\"-Debug/Frame Log in Target Output=false\"",
                                           kOptionSourceLive);
    EXPECT_EQ(0, TraceGetLinesBetweenFrames());
    EXPECT_FALSE(TraceGetFrameLogInTargetOutput());
}

#if KIV_DEVELOPMENT
TEST(SysRegistrations, ResetIgnoredAssertsCommand)
{
    kivtest::AssertRecorder shell(kReportIgnoreForever);
    // A fresh site each run: its ignore slot starts empty.
    char* site = nullptr;
    auto fail = [&site] { AssertFailed(__FILE__, __LINE__, "options test site", &site, kAssertCode); };
    fail();
    fail();
    EXPECT_EQ(1, shell.Count("options test site")) << "silenced for good";
    OptionManager::Get()->ParseCommandLine("\"-Debug/Reset Ignored Asserts\"", kOptionSourceCommandLine);
    fail();
    EXPECT_EQ(2, shell.Count("options test site")) << "the site reports again";
    // The last answer silenced the site's byte again. Bytes are shared with
    // other sites once the assertion tests have recycled the table, so leave
    // none set behind for later tests.
    ResetIgnoredAsserts();
}
#endif

TEST(SysRegistrations, TraceChannelsAndMemoryTags)
{
    struct Case
    {
        TraceLog* log;
        const char* name;
        TraceLog* parent;
        int enable;
    } const kCases[] = {
        {&SysTraceLogs::Allocator(), "Allocator", &g_defaultLog, TraceLog::kOff},
        {&SysTraceLogs::Net(), "Net", &g_defaultLog, TraceLog::kOff},
        {&SysTraceLogs::NamedValue(), "NamedValue", nullptr, TraceLog::kOn},
        {&SysTraceLogs::PauseQue(), "PauseQue", &g_defaultLog, TraceLog::kOff},
        {&OptionManager::Get()->GetLog(), "Options", &g_defaultLog, TraceLog::kOff},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.name, c.log->GetName());
        EXPECT_EQ(c.parent, c.log->GetParent());
        EXPECT_EQ(c.enable, c.log->GetEnabled());
        EXPECT_EQ(c.log, TraceLog::Get(c.log->GetIndex())) << "registered";
    }
    EXPECT_STREQ("kivSys/Options", Alloc::GetMemTagName(GetOptionsMemTag()));
    EXPECT_STREQ("kivSys/NamedValue", Alloc::GetMemTagName(SysMemTags::NamedValue()));
}

TEST(SysRegistrations, DebugColours)
{
    struct Case
    {
        const DebugColor* colour;
        float r, g, b, a;
    } const kCases[] = {
        {&g_debugRed, 1, 0, 0, 1},
        {&g_debugGreen, 0, 1, 0, 1},
        {&g_debugBlue, 0, 0, 1, 1},
        {&g_debugCyan, 0, 1, 1, 1},
        {&g_debugMagenta, 1, 0, 1, 1},
        {&g_debugYellow, 1, 1, 0, 1},
        {&g_debugViolet, 0.5f, 0, 1, 1},
        {&g_debugOrange, 1, 0.5f, 0, 1},
        {&g_debugBrown, 0.5f, 0.25f, 0, 1},
        {&g_debugDarkMagenta, 0.4f, 0, 0.4f, 1},
        {&g_debugDarkRed, 0.4f, 0, 0, 1},
        {&g_debugDarkBlue, 0, 0, 0.4f, 1},
        {&g_debugDarkGreen, 0, 0.4f, 0, 1},
        {&g_debugDarkYellow, 0.4f, 0.4f, 0, 1},
        {&g_debugLightMagenta, 1, 0.4f, 1, 1},
        {&g_debugLightRed, 1, 0.4f, 0.4f, 1},
        {&g_debugLightBlue, 0.4f, 0.4f, 1, 1},
        {&g_debugLightGreen, 0.4f, 1, 0.4f, 1},
        {&g_debugLightYellow, 1, 1, 0.4f, 1},
        {&g_debugLightGrey, 0.75f, 0.75f, 0.75f, 1},
        {&g_debugGrey, 0.5f, 0.5f, 0.5f, 1},
        {&g_debugDarkGrey, 0.25f, 0.25f, 0.25f, 1},
        {&g_debugHalfWhite, 1, 1, 1, 0.5f},
        {&g_debugFaintGreen, 0, 0.14f, 0, 0.2f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(&c - kCases);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(c.colour) % 16);
        EXPECT_EQ(c.r, c.colour->r);
        EXPECT_EQ(c.g, c.colour->g);
        EXPECT_EQ(c.b, c.colour->b);
        EXPECT_EQ(c.a, c.colour->a);
    }
}
