// The PC tool's command line (a table of lines and what they do), the
// instance lookup by object name and number, the wildcard matcher and the
// debug record table.
#include "debug/DebugCommandLine.h"
#include "debug/DebugProcess.h"

#include "GameOptions.h"
#include "GameTestAsserts.h"
#include "GameTracker.h"

#include "contentwriter/ObjectWriter.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
std::string s_output;
void Capture(const char* text)
{
    s_output += text;
}

class DebugCommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_output.clear();
        DebugCommandLine::SetOutput(&Capture);
        GAMELOOP_ResetTracker(&gameTrackerX);
    }
    void TearDown() override
    {
        DebugCommandLine::SetOutput(nullptr);
        GAMELOOP_ResetTracker(&gameTrackerX);
        if (InstanceManager::Get().IsInitialised())
        {
            // The records' objects are the test's: the release must not use them.
            for (Instance* i = InstanceManager::Get().GetFirst(); i; i = InstanceManager::Get().GetNext(i))
                i->object = nullptr;
            InstanceManager::Get().Shutdown();
        }
    }
    // An instance numbered `number` of an object named `name` (an object
    // record of its own, with the name where the object manager keeps it).
    Instance* MakeInstance(const char* name, kiv::int16 number)
    {
        if (!InstanceManager::Get().IsInitialised())
            InstanceManager::Get().Init();
        ObjectRecord& record = m_records[m_recordCount++];
        std::memset(record.bytes, 0, sizeof(record.bytes));
        std::snprintf(record.name, sizeof(record.name), "%s", name);
        kiv::objdata::Write<kiv::uint32>(record.bytes, kiv::objdata::kRecName, kiv::uint32(uintptr_t(record.name)));
        Instance* instance = InstanceManager::Get().TakeRecord();
        instance->object = reinterpret_cast<kiv::Object*>(record.bytes);
        instance->objectSubID = number;
        return instance;
    }
    bool Printed(const char* text) const { return s_output.find(text) != std::string::npos; }

    struct ObjectRecord
    {
        alignas(4) kiv::uint8 bytes[kiv::objdata::kRecBytes];
        char name[32];
    };
    ObjectRecord m_records[4];
    int m_recordCount = 0;
};

TEST_F(DebugCommandLineTest, CommandLineTable)
{
    Instance* barrel12 = MakeInstance("Barrel", 12);
    Instance* barrel0 = MakeInstance("barrel", 0);
    barrel12->position.z = 10.0f;
    struct Case
    {
        const char* line;
        const char* printed; // null: nothing in particular
        kiv::uint32 debugFlags;
        float barrel12Z;
        float barrel0Z;
    } kCases[] = {
        {"@barrel12 test 5", nullptr, 0, 15.0f, 0.0f},
        {"@Barrel test", nullptr, 0, 15.0f, 100.0f},
        {"-collision", nullptr, 0x20, 15.0f, 100.0f},
        {"-collision 0", nullptr, 0, 15.0f, 100.0f},
        {"- collision", nullptr, 0x20, 15.0f, 100.0f},
        {"-", "**Supported Flags**", 0x20, 15.0f, 100.0f},
        {"?setpos", "Usage: SetPos <x> <y> <z>\n Set the position of the instance\n", 0x20, 15.0f, 100.0f},
        {"?", "**Supported Commands**", 0x20, 15.0f, 100.0f},
        {"jump", "Unkown command 'jump'\nUse '?' for more help\n", 0x20, 15.0f, 100.0f},
        {"@barrel12 setpos 1 2", "Usage: SetPos", 0x20, 15.0f, 100.0f},
        {"@barrel12 setpos 1 2 3", nullptr, 0x20, 3.0f, 100.0f},
        {"@barrel12", "CommandLine Error: Can't Parse Command Line!\nUse '?' for Help...\n", 0x20, 3.0f, 100.0f},
        {"find BARREL", "Found 2 instances with the name 'barrel'", 0x20, 3.0f, 100.0f},
        {"@barrel99 test", "Usage: @ob test", 0x20, 3.0f, 100.0f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.line);
        s_output.clear();
        DebugCommandLine::Run(c.line);
        if (c.printed)
        {
            EXPECT_TRUE(Printed(c.printed)) << s_output;
        }
        EXPECT_EQ(c.debugFlags, gameTrackerX.debugFlags & 0x20);
        EXPECT_FLOAT_EQ(c.barrel12Z, barrel12->position.z);
        EXPECT_FLOAT_EQ(c.barrel0Z, barrel0->position.z);
    }
}

TEST_F(DebugCommandLineTest, FlagsAndOptionsByName)
{
    DebugCommandLine::Run("-timeline");
    EXPECT_EQ(GameTracker::kDebugFlag3Timeline, gameTrackerX.debugFlags3 & GameTracker::kDebugFlag3Timeline);
    DebugCommandLine::Run("-hardCheat 1");
    EXPECT_TRUE(GameOptions::HardCheat().Get());
    DebugCommandLine::Run("-hardcheat");
    EXPECT_FALSE(GameOptions::HardCheat().Get());
    DebugCommandLine::Run("-Difficulty 2");
    EXPECT_EQ(2, GameOptions::Difficulty().Get());
    GameOptions::Difficulty().Set(-1);
}

TEST_F(DebugCommandLineTest, TheToolLinkHandlerTakesOnlyItsMessageAndUsesThePayloadsLength)
{
    kiv::SkarnGuiMsg header = {31, 4, 0};
    // No terminator within the payload: the text ends at its length.
    const char payload[] = {'-', 'c', 'o', 'l', 'l', 'i', 's', 'i', 'o', 'n'};
    EXPECT_EQ(kiv::kGUICallbackHandled, DebugCommandLine::Execute(&header, "-col"));
    header.length = sizeof(payload);
    EXPECT_EQ(kiv::kGUICallbackHandled, DebugCommandLine::Execute(&header, payload));
    EXPECT_EQ(0x20u, gameTrackerX.debugFlags & 0x20);
    header.id = 30;
    EXPECT_EQ(kiv::kGUICallbackNotMine, DebugCommandLine::Execute(&header, payload));
}

TEST(DebugWildcardTest, Patterns)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        bool match;
    } kCases[] = {
        {"npc_turnrate", "NPC_*", true},   {"npc_turnrate", "npc_turn", false}, {"npc_turnrate", "*rate", true},
        {"npc_turnrate", "*TURN*", true},  {"npc_turnrate", "npc_*x", false},   {"abc", "abc", true},
        {"abcabd", "abc*abd", true},       {"abcxabd", "abc*abd", true},        {"", "*", false},
        {"abc", "", false},                {"aXbXc", "a*b*c", true},            {"ab", "a*b*c", false}, {"abd", "abc*abd", false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
        EXPECT_EQ(c.match, DEBUG_WildcardMatch(c.text, c.pattern));
    }
}

TEST(DebugRecordTest, TenRecordsAndOutOfRangeIsReportedAndIgnored)
{
    kiv::test::ScopedAssertRecorder asserts;
    kiv::uint32 record[24];
    for (int i = 0; i < 24; ++i)
        record[i] = kiv::uint32(100 + i);
    DEBUG_SetDebugRecord(9, record);
    EXPECT_EQ(0, std::memcmp(record, DEBUG_GetDebugRecord(9), sizeof(record)));
    DEBUG_SetDebugRecord(10, record);
    DEBUG_SetDebugRecord(-1, record);
    EXPECT_EQ(nullptr, DEBUG_GetDebugRecord(10));
    EXPECT_ASSERTED(asserts, "index < 10");
}
} // namespace
