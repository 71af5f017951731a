#include "kivSys/Assert.h"

#include "AssertInternal.h"
#include "kivSys/DebugTimeGroup.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/NetAssertDecisions.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using kiv::test::ScopedAssertRecorder;

// Each test starts with an empty ignore table and no-assert mode off, and
// leaves it so: the tests hand out and set bytes of their own slots only.
class AssertTest : public testing::Test
{
protected:
    void SetUp() override
    {
        kiv::detail::ForgetIgnoredAssertsForTests();
        kiv::SetNoAssertMode(false);
    }
    void TearDown() override
    {
        kiv::SetNoAssertMode(false);
        kiv::detail::ForgetIgnoredAssertsForTests();
    }

    // The debug-time record ("KIV", "Assert") every assertion opens and counts.
    static kiv::DebugTimeRecord* FindAssertRecord()
    {
        kiv::DebugTimeGroup* group = kiv::DebugTimeGroup::Find("KIV");
        kiv::DebugTimeRecord* record = group ? group->GetFirstRecord() : nullptr;
        while (record && strcmp(record->GetName(), "Assert") != 0)
            record = record->GetNext();
        return record;
    }

    static bool Fail(char** slot, const char* message = "cond", int kind = kiv::kAssertCode)
    {
        return kiv::AssertFailed("game/Thing.cpp", 42, message, slot, kind);
    }
};

TEST_F(AssertTest, ReportTextAndKindReachTheShell)
{
    ScopedAssertRecorder shell;
    char* slot = nullptr;
    Fail(&slot, "index < count", kiv::kAssertContent);
    ASSERT_EQ(1u, shell.Count());
    EXPECT_EQ("Assertion Failed: game/Thing.cpp(42):\nindex < count\n", shell.Get(0).m_text);
    EXPECT_EQ(kiv::kAssertContent, shell.Get(0).m_kind);
}

TEST_F(AssertTest, AnswersDecideContinueAndSilence)
{
    struct Case
    {
        int answer;
        bool continues;
        bool silencedAfter;
    } kCases[] = {
        {kiv::kReportBreak, false, false},       {kiv::kReportIgnore, true, false},
        {kiv::kReportIgnoreForever, true, true}, {kiv::kReportExit, true, false},
        {4, true, false},                        {5, false, false},
        {-1, false, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.answer);
        ScopedAssertRecorder shell(kiv::kReportIgnore);
        shell.QueueAnswer(c.answer);
        char* slot = nullptr;
        EXPECT_EQ(c.continues, Fail(&slot));
        ASSERT_NE(nullptr, slot);
        EXPECT_EQ(c.silencedAfter, *slot != 0);
        EXPECT_TRUE(Fail(&slot));
        EXPECT_EQ(c.silencedAfter ? 1u : 2u, shell.Count());
    }
}

TEST_F(AssertTest, NoAssertModeKeepsNewSitesUnassignedAndSilencesKnownOnes)
{
    ScopedAssertRecorder shell;
    char* fresh = nullptr;
    char* known = nullptr;
    Fail(&known);
    ASSERT_EQ(1u, shell.Count());

    kiv::SetNoAssertMode(true);
    EXPECT_TRUE(kiv::IsNoAssertMode());
    EXPECT_TRUE(Fail(&fresh));
    EXPECT_EQ(nullptr, fresh);
    EXPECT_TRUE(Fail(&known));
    EXPECT_EQ(1u, shell.Count());

    kiv::SetNoAssertMode(false);
    Fail(&fresh);
    EXPECT_EQ(2u, shell.Count()); // the new site asserts normally
    Fail(&known);
    EXPECT_EQ(2u, shell.Count()); // the known one was silenced for good
    kiv::ResetIgnoredAsserts();
    Fail(&known);
    EXPECT_EQ(3u, shell.Count());
}

TEST_F(AssertTest, ResetClearsBytesButKeepsThemHandedOut)
{
    ScopedAssertRecorder shell(kiv::kReportIgnoreForever);
    char* a = nullptr;
    char* b = nullptr;
    Fail(&a);
    Fail(&b);
    Fail(&a);
    Fail(&b);
    EXPECT_EQ(2u, shell.Count());
    EXPECT_EQ(2, kiv::detail::GetIgnoredAssertCount());

    char* const byteA = a;
    kiv::ResetIgnoredAsserts();
    EXPECT_EQ(2, kiv::detail::GetIgnoredAssertCount());
    EXPECT_EQ(byteA, a);
    shell.SetDefaultAnswer(kiv::kReportIgnore);
    Fail(&a);
    Fail(&b);
    EXPECT_EQ(4u, shell.Count());
}

TEST_F(AssertTest, SitesPastTheTableShareTheSentinelAndCannotBeSilenced)
{
    ScopedAssertRecorder shell(kiv::kReportIgnore);
    std::vector<char*> slots(300, nullptr);
    for (char*& slot : slots)
        Fail(&slot);
    EXPECT_EQ(300, kiv::detail::GetIgnoredAssertCount());
    for (char* slot : slots)
        EXPECT_NE(kiv::detail::GetAssertSentinelByte(), slot);

    char* late = nullptr;
    char* later = nullptr;
    shell.QueueAnswer(kiv::kReportIgnoreForever);
    EXPECT_TRUE(Fail(&late));
    Fail(&later);
    EXPECT_EQ(kiv::detail::GetAssertSentinelByte(), late);
    EXPECT_EQ(late, later);
    EXPECT_EQ(0, *late);
    size_t before = shell.Count();
    Fail(&late);
    EXPECT_EQ(before + 1, shell.Count()); // still asks
    EXPECT_EQ(300, kiv::detail::GetIgnoredAssertCount());
}

TEST_F(AssertTest, EveryCallIsTimedAndCountedByTheAssertRecord)
{
    ScopedAssertRecorder shell(kiv::kReportIgnoreForever);
    char* slot = nullptr;
    Fail(&slot);
    kiv::DebugTimeRecord* record = FindAssertRecord();
    ASSERT_NE(nullptr, record);
    ASSERT_NE(nullptr, record->GetHistory());
    int before = record->GetCounts()->m_count;
    Fail(&slot); // silenced: returns early, still counted and closed
    Fail(&slot);
    EXPECT_EQ(before + 2, record->GetCounts()->m_count);
    EXPECT_FALSE(record->IsRunning());
}

TEST_F(AssertTest, NullSlotIsNeverSilenced)
{
    ScopedAssertRecorder shell(kiv::kReportIgnoreForever);
    Fail(nullptr);
    Fail(nullptr);
    EXPECT_EQ(2u, shell.Count());
}

// Keeps the decisions of "other stations" per file and line, as the network
// debugger does: a positive count is an ignore-once budget, -1 ignore forever.
class FakeNetDecisions : public kiv::INetAssertDecisions
{
public:
    FakeNetDecisions() { Register(this); }
    ~FakeNetDecisions() { Register(nullptr); }

    int GetAssertDecision(const char* file, int line) override
    {
        int& stored = m_decisions[Key(file, line)];
        if (stored == -1)
            return kIgnoreForever;
        if (stored > 0)
        {
            --stored;
            return kIgnoreOnce;
        }
        return kAsk;
    }
    void BroadcastIgnoreAssertOneTime(const char* file, int line) override { m_onceSent.push_back(Key(file, line)); }
    void BroadcastIgnoreAssertForever(const char* file, int line) override { m_foreverSent.push_back(Key(file, line)); }

    static std::string Key(const char* file, int line) { return std::string(file) + ":" + std::to_string(line); }

    std::map<std::string, int> m_decisions;
    std::vector<std::string> m_onceSent;
    std::vector<std::string> m_foreverSent;
};

TEST_F(AssertTest, NetworkDecisionsAreFollowedAndAnswersBroadcast)
{
    ScopedAssertRecorder shell(kiv::kReportIgnore);
    FakeNetDecisions net;
    const std::string key = FakeNetDecisions::Key("game/Thing.cpp", 42);
    net.m_decisions[key] = 2;

    char* slot = nullptr;
    EXPECT_TRUE(Fail(&slot));
    EXPECT_TRUE(Fail(&slot));
    EXPECT_EQ(0u, shell.Count());
    Fail(&slot);
    EXPECT_EQ(1u, shell.Count());
    EXPECT_EQ(std::vector<std::string>{key}, net.m_onceSent);

    shell.QueueAnswer(kiv::kReportIgnoreForever);
    Fail(&slot);
    EXPECT_EQ(std::vector<std::string>{key}, net.m_foreverSent);

    char* other = nullptr;
    net.m_decisions[key] = -1;
    EXPECT_TRUE(Fail(&other));
    ASSERT_NE(nullptr, other);
    EXPECT_NE(0, *other); // silenced by the other station's decision
    EXPECT_EQ(2u, shell.Count());
}

TEST_F(AssertTest, MessagesAndFatalTextsAreCutTo2047Characters)
{
    std::string longText(3000, 'x');
    const char* message = kiv::AssertFormatMessage("%s", longText.c_str());
    EXPECT_EQ(2047u, strlen(message));
    EXPECT_STREQ("value 7 of 9", kiv::AssertFormatMessage("value %d of %d", 7, 9));

    ScopedAssertRecorder shell(kiv::kReportIgnore);
    kiv::FatalError("%s", longText.c_str());
    kiv::FatalError("Archive %s is damaged", "BIGFILE.000");
    ASSERT_EQ(2u, shell.Count());
    EXPECT_EQ(kiv::kAssertFatal, shell.Get(0).m_kind);
    EXPECT_EQ(2047u, shell.Get(0).m_text.size());
    EXPECT_EQ("Archive BIGFILE.000 is damaged", shell.Get(1).m_text);
}

TEST_F(AssertTest, ReportFromInsideTheShellNeitherDeadlocksNorChangesTheOuterText)
{
    struct NestingShell : ScopedAssertRecorder
    {
        int ReportError(const char* text, int kind) override
        {
            std::string before = text;
            if (++m_depth == 1)
            {
                char* inner = nullptr;
                kiv::AssertFailed("inner.cpp", 1, kiv::AssertFormatMessage("inner %d", 1), &inner, 0);
            }
            --m_depth;
            m_outerUnchanged = m_outerUnchanged && before == text;
            return ScopedAssertRecorder::ReportError(text, kind);
        }
        int m_depth = 0;
        bool m_outerUnchanged = true;
    } shell;

    char* slot = nullptr;
    Fail(&slot, kiv::AssertFormatMessage("outer %d", 2));
    ASSERT_EQ(2u, shell.Count());
    EXPECT_TRUE(shell.Contains("inner 1"));
    EXPECT_TRUE(shell.Contains("outer 2"));
    EXPECT_TRUE(shell.m_outerUnchanged);
}

// Regression: the message and report buffers were shared by all threads, so
// concurrent assertions could report each other's text.
TEST_F(AssertTest, ConcurrentAssertionsKeepTheirOwnTexts)
{
    {
        // The "Assert" record is made by the first assertion of the run.
        ScopedAssertRecorder first(kiv::kReportIgnore);
        Fail(nullptr);
    }
    ScopedAssertRecorder shell(kiv::kReportIgnore);
    const int kPerThread = 200;
    auto worker = [](int id) {
        for (int i = 0; i < kPerThread; ++i)
        {
            static thread_local char* slot = nullptr;
            kiv::AssertFailed("t.cpp", id, kiv::AssertFormatMessage("thread %d item %d", id, i), &slot, 0);
        }
    };
    kiv::DebugTimeRecord* record = FindAssertRecord();
    ASSERT_NE(nullptr, record);
    const int countBefore = record->GetCounts()->m_count;
    std::thread a(worker, 1);
    std::thread b(worker, 2);
    a.join();
    b.join();
    // Two threads opening and closing the shared "Assert" record must not lose
    // an update: a lost one left the record running for the rest of the run.
    EXPECT_FALSE(record->IsRunning());
    EXPECT_EQ(countBefore + 2 * kPerThread, record->GetCounts()->m_count);
    std::vector<kiv::test::Report> reports = shell.GetAll();
    ASSERT_EQ(size_t(2 * kPerThread), reports.size());
    for (const kiv::test::Report& r : reports)
    {
        int line = 0, id = 0, item = 0;
        ASSERT_EQ(3, sscanf(r.m_text.c_str(), "Assertion Failed: t.cpp(%d):\nthread %d item %d", &line, &id, &item))
            << r.m_text;
        EXPECT_EQ(line, id) << r.m_text;
    }
}

#if KIV_DEVELOPMENT
TEST_F(AssertTest, MacrosReportConditionOrMessage)
{
    ScopedAssertRecorder shell(kiv::kReportIgnore);
    int count = 3;
    KIV_ASSERT(count == 4);
    KIV_ASSERTF(count == 5, "count is %d", count);
    KIV_ASSERT_CONTENT(count == 6, "table %s", "weapons");
    KIV_ASSERT(count == 3);
    ASSERT_EQ(3u, shell.Count());
    EXPECT_TRUE(shell.Contains("AssertTest.cpp("));
    EXPECT_TRUE(shell.Contains("\ncount == 4\n"));
    EXPECT_TRUE(shell.Contains("\ncount is 3\n"));
    EXPECT_EQ(kiv::kAssertContent, shell.Get(2).m_kind);
    EXPECT_FALSE(KIV_VERIFY(count > 10));
    EXPECT_TRUE(KIV_VERIFY(count < 10));
    EXPECT_EQ(4u, shell.Count());
}
#endif
} // namespace
