// The world module's registrations: present before any world code ran, with
// their defaults, names, limits and the clamping of limited int options.

#include "kivWorld/WorldOptions.h"

#include "kivSys/OptionManager.h"

#include <gtest/gtest.h>

namespace kiv
{
namespace
{
OptionBase* Find(const char* name)
{
    return OptionManager::Get()->FindOptionByName(name);
}

Option<int>* FindInt(const char* name)
{
    OptionBase* o = Find(name);
    return o && o->GetType() == kOptionTypeInt ? static_cast<Option<int>*>(o) : nullptr;
}

Option<bool>* FindBool(const char* name)
{
    OptionBase* o = Find(name);
    return o && o->GetType() == kOptionTypeBool ? static_cast<Option<bool>*>(o) : nullptr;
}

TEST(WorldOptions, RegisteredBeforeMainWithTheirDefaults)
{
    ASSERT_TRUE(WorldOptions::LinkRegistrations());
    struct Case
    {
        const char* name;
        int type;
    } const kCases[] = {
        {"kivScene/StreamGroups/Dump streamgroups NOW", kOptionTypeCommand},
        {"Debug Draw/Draw Geometries Info", kOptionTypeInt},
        {"Debug Draw/Stats object name filter", kOptionTypeString},
        {"StatsTextFilter", kOptionTypeString},
        {"Draw_Triggers_Show_Names", kOptionTypeBool},
        {"Debug Draw/Max Persistent Drawables", kOptionTypeInt},
        {"kivScene/IMF Tree/Process/Process Timeout During Load", kOptionTypeInt},
        {"Player Menu/Markup/Log markup info", kOptionTypeCommand},
        {"kivScene/Force Render Pass", kOptionTypeInt},
        {"Streaming/Request World Relocation Around Player", kOptionTypeCommand},
        {"Streaming/Log TerrainGroup Info", kOptionTypeCommand},
        {"UI Menu/Draw gamepad hints", kOptionTypeBool},
        {"Zone/Load", kOptionTypeCommand},
        {"IntroRemoveTimeoutVal", kOptionTypeInt},
        {"Player Menu/Markup/Markup Find Primitive Intersections Draw", kOptionTypeBool},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        OptionBase* o = Find(c.name);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetType(), c.type);
    }
    EXPECT_EQ(FindInt("Debug Draw/Draw Markup/Show Markup Type")->Get(), 7);
    EXPECT_EQ(FindInt("kivScene/IMF Tree/Process/Process Timeout During Play")->Get(), 4);
    EXPECT_FLOAT_EQ(WorldOptions::RadialStreamingDistance().Get(), 12800.0f);
    EXPECT_STREQ(WorldOptions::ZoneName().Get(), "");
    EXPECT_STREQ(WorldOptions::Runnable().Get(), "");
    EXPECT_EQ(Find("runnable"), static_cast<OptionBase*>(&WorldOptions::Runnable()));
    EXPECT_EQ(WorldOptions::RelocationOffset().GetFlags() & 0x40u, 0x40u);
    EXPECT_EQ(FindBool("Debug Draw/Draw Triggers")->GetFlags() & 0x2u, 0x2u);
}

TEST(WorldOptions, LimitedIntOptionsClampToTheirRangeOrFirstListedValue)
{
    struct Case
    {
        const char* name;
        int value;
        int expected;
    } const kCases[] = {
        {"Debug Draw/Draw Markup/Show Markup Type", 12, 0},
        {"Debug Draw/Draw Markup/Show Markup Type", 8, 8},
        {"Debug Draw/Debug Text Near Distance", 200000, 100000},
        {"Debug Draw/Debug Text Near Distance", -5, 0},
        {"Debug Draw/Debug Text Far Distance", 700, 700},
        {"Debug Draw/Instance Stats", 21, 21},
        {"Debug Draw/Debug Text Color", 7, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.value));
        Option<int>* o = FindInt(c.name);
        ASSERT_NE(o, nullptr);
        const int before = o->Get();
        o->Set(c.value);
        EXPECT_EQ(o->Get(), c.expected);
        o->Set(before);
    }
}

TEST(WorldOptions, FxOptionsBecomeTrueWhenNamedWithoutAValue)
{
    for (int i = 0; i < WorldOptions::kNumFxDebugOptions; ++i)
    {
        SCOPED_TRACE(i);
        Option<bool>& o = WorldOptions::FxDebug(WorldOptions::FxDebugOption(i));
        EXPECT_EQ(o.GetDefaultValue(), i == WorldOptions::kFxDrawFast);
        o.Set(false);
        o.SetFromString(nullptr, "-x", kOptionSourceLive);
        EXPECT_TRUE(o.Get());
        o.Set(o.GetDefaultValue());
    }
    EXPECT_EQ(Find("FX/d11) Draw Fast......................"),
              static_cast<OptionBase*>(&WorldOptions::FxDebug(WorldOptions::kFxDrawFast)));
}

uint32 s_dumpRuns = 0;

TEST(WorldOptions, CommandsRunTheirInstalledHandlerAndChangesRunTheirHooks)
{
    s_dumpRuns = 0;
    WorldOptions::SetCommandHandler(WorldOptions::kCmdDumpStreamGroupsNow, [] { ++s_dumpRuns; });
    const uint32 before = WorldOptions::GetCommandRuns(WorldOptions::kCmdDumpStreamGroupsNow);
    Find("kivScene/StreamGroups/Dump streamgroups NOW")->SetFromString(nullptr, "-x", kOptionSourceLive);
    EXPECT_EQ(s_dumpRuns, 1u);
    EXPECT_EQ(WorldOptions::GetCommandRuns(WorldOptions::kCmdDumpStreamGroupsNow), before + 1);
    WorldOptions::SetCommandHandler(WorldOptions::kCmdDumpStreamGroupsNow, nullptr);
    WorldOptions::RunCommand(WorldOptions::kCmdDumpStreamGroupsNow);
    EXPECT_EQ(s_dumpRuns, 1u);

    static uint32 s_hookRuns = 0;
    WorldOptions::SetChangeHook(WorldOptions::kHookStreamAllStreamGroups, [] { ++s_hookRuns; });
    WorldOptions::StreamAllStreamGroups().Set(true);
    WorldOptions::StreamAllStreamGroups().Set(false);
    EXPECT_EQ(s_hookRuns, 2u);
    WorldOptions::SetChangeHook(WorldOptions::kHookStreamAllStreamGroups, nullptr);
}
} // namespace
} // namespace kiv
