#include "kivSys/DebugTimer.h"

#include "kivSys/Alloc.h"
#include "kivSys/DebugTimeGroup.h"
#include "kivSys/GameFrame.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
// Lets a test put exact tick values into a record's current frame.
template <class Base>
struct Probe : Base
{
    template <class... Args>
    explicit Probe(Args... args) : Base(args...)
    {
    }
    void SetThisFrame(uint32 ticks) { this->m_thisFrame = ticks; }
    // One frame with the given ticks and count, turned over as the database would.
    void Frame(uint32 ticks, int32 count = 0)
    {
        SetThisFrame(ticks);
        if (count)
            this->AddCount(count);
        this->FrameUpdate(this->IsAutoUpdate());
    }
};

typedef Probe<DebugTimeRecord> BaseProbe;
typedef Probe<DebugTimeCountRecord> CountProbe;
typedef Probe<DebugTimeSubSystemsRecord> SubSystemsProbe;

struct HistoryProbe : Probe<DebugTimeHistoryRecord>
{
    explicit HistoryProbe(const char* name) : Probe<DebugTimeHistoryRecord>("Test", name, 0.0f, 0.0f, 0.0f, 1.0f) {}
};

TEST(DebugTimeRecord, NestedStartsMeasureTheOuterSpanOnce)
{
    DebugTimeRecord outer("Test", "Outer");
    DebugTimeRecord inner("Test", "Inner");
    outer.Start();
    inner.Start();
    outer.Start();
    outer.Stop();
    EXPECT_TRUE(outer.IsRunning());
    EXPECT_EQ(0u, outer.GetThisFrame()) << "the inner stop adds nothing";
    inner.Stop();
    outer.Stop();
    EXPECT_FALSE(outer.IsRunning());
    EXPECT_GE(outer.GetThisFrame(), inner.GetThisFrame());
    EXPECT_GT(outer.GetThisFrame(), 0u);
}

TEST(DebugTimeRecord, ScopeStartsStopsAndCounts)
{
    DebugTimeCountRecord record("Test", "Scoped");
    {
        DebugTimeScope scope(record, 1);
        EXPECT_TRUE(record.IsRunning());
    }
    EXPECT_FALSE(record.IsRunning());
    EXPECT_EQ(1, record.GetCounts()->m_count);
}

TEST(DebugTimeRecord, HugeFramesNeverBecomeTheMaximum)
{
    BaseProbe base("Test", "Base");
    CountProbe count("Test", "Count");
    DebugTimeRecord* records[] = {&base, &count};
    base.Frame(60000000);
    count.Frame(60000000);
    for (DebugTimeRecord* r : records)
    {
        SCOPED_TRACE(r->GetName());
        EXPECT_EQ(60000000u, r->GetLastFrame());
        EXPECT_EQ(0u, r->GetMaximum());
    }
    base.Frame(49999999);
    count.Frame(49999999);
    for (DebugTimeRecord* r : records)
        EXPECT_EQ(49999999u, r->GetMaximum());
}

TEST(DebugTimeRecord, BaseAverageIsOverTheLast32SamplesAndPeakIsKept)
{
    BaseProbe r("Test", "Samples");
    for (int i = 0; i < 32; ++i)
        r.Frame(320);
    EXPECT_EQ(320u, r.GetAverage());
    r.Frame(0);
    EXPECT_EQ(310u, r.GetAverage()) << "one of 32 samples dropped to 0";
    EXPECT_EQ(320u, r.GetPeakAverage());
    EXPECT_EQ(0u, r.GetSample(0));
    EXPECT_EQ(320u, r.GetSample(1));

    // Large samples: the 32-sample sum passes 2^32 but the average must not wrap.
    for (int i = 0; i < 32; ++i)
        r.Frame(0x40000000u);
    EXPECT_EQ(0x40000000u, r.GetAverage());
}

TEST(DebugTimeRecord, CountAveragesChangeOnlyEvery61stFrame)
{
    CountProbe r("Test", "Averages");
    for (int frame = 1; frame <= 60; ++frame)
    {
        r.Frame(100, 2);
        ASSERT_EQ(0u, r.GetAverage()) << frame;
        ASSERT_EQ(0, r.GetCounts()->m_averageCount) << frame;
    }
    r.Frame(100, 2);
    EXPECT_EQ(100u, r.GetAverage());
    EXPECT_EQ(2, r.GetCounts()->m_averageCount);
    EXPECT_EQ(2, r.GetCounts()->m_lastCount);
    EXPECT_EQ(2, r.GetCounts()->m_maxCount);
    EXPECT_EQ(0, r.GetCounts()->m_count);

    for (int frame = 1; frame <= 60; ++frame)
        r.Frame(400, 8);
    EXPECT_EQ(100u, r.GetAverage()) << "still the first window's averages";
    r.Frame(400, 8);
    EXPECT_EQ(400u, r.GetAverage());
    EXPECT_EQ(8, r.GetCounts()->m_averageCount);
}

TEST(DebugTimeRecord, ResetOfASelfUpdatedRecordWaitsForItsNextTurnOver)
{
    struct Case
    {
        const char* name;
        bool autoUpdate;
        bool force;
        bool clearedAtOnce;
    } const kCases[] = {
        {"self-updated, not forced", false, false, false},
        {"self-updated, forced", false, true, true},
        {"auto-updated, not forced", true, false, true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CountProbe r("Test", "Reset");
        r.SetAutoUpdate(c.autoUpdate);
        r.Frame(500, 3);
        ASSERT_EQ(500u, r.GetMaximum());
        r.Reset(c.force);
        EXPECT_EQ(c.clearedAtOnce ? 0u : 500u, r.GetMaximum());
        EXPECT_EQ(c.clearedAtOnce ? 0 : 3, r.GetCounts()->m_maxCount);
        // A pending reset is applied as the next turn-over begins, and clears what
        // that frame measured along with the rest.
        r.Frame(200, 1);
        EXPECT_EQ(c.clearedAtOnce ? 200u : 0u, r.GetMaximum());
        EXPECT_EQ(c.clearedAtOnce ? 1 : 0, r.GetCounts()->m_maxCount);
        r.Frame(300, 2);
        EXPECT_EQ(300u, r.GetMaximum());
    }
}

TEST(DebugTimeRecord, TurnOverMustMatchTheAutoUpdateMode)
{
    CountProbe r("Test", "Mode");
    r.SetAutoUpdate(false);
    test::ScopedAssertRecorder asserts;
    r.FrameUpdate(true);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("(isAutoUpdate && m_autoUpdate) || (!isAutoUpdate && !m_autoUpdate)"));
#endif
}

TEST(DebugTimeRecord, AddFromCarriesTimeAndCounts)
{
    CountProbe from("Test", "From");
    CountProbe to("Test", "To");
    BaseProbe plain("Test", "Plain");
    from.SetThisFrame(70);
    from.AddCount(4);
    to.AddFrom(from);
    EXPECT_EQ(70u, to.GetThisFrame());
    EXPECT_EQ(4, to.GetCounts()->m_count);
    plain.AddFrom(from);
    EXPECT_EQ(70u, plain.GetThisFrame());
    plain.AddCount(5); // a plain record does not count
    EXPECT_EQ(nullptr, plain.GetCounts());
}

TEST(DebugTimeRecord, AccessorsIdentifyTheVariant)
{
    DebugTimeRecord base("Test", "A");
    DebugTimeCountRecord count("Test", "B");
    DebugTimeSubSystemsRecord sub("Test", "C");
    DebugTimeHistoryRecord history("Test", "D", 1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(nullptr, base.GetCounts());
    EXPECT_NE(nullptr, count.GetCounts());
    EXPECT_NE(nullptr, history.GetCounts());
    EXPECT_EQ(nullptr, count.GetSubSystemValues());
    EXPECT_NE(nullptr, sub.GetSubSystemValues());
    EXPECT_EQ(nullptr, count.GetHistory());
    EXPECT_EQ(&history, history.GetHistory());
    EXPECT_EQ(4.0f, history.GetVector()[3]);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(history.GetVector()) % 16);
    EXPECT_EQ(0, history.GetUserWord());
}

TEST(DebugTimeHistoryRecord, EntriesResumeFromTheThirdFrameAdvanceAfterAFreeze)
{
    HistoryProbe r("History");
    r.Reset(true);
    g_gameFrameCount = 1000;

    DebugTimeHistoryRecord::SetFrozen(true);
    r.Start();
    r.AddCount(5);
    EXPECT_FALSE(r.IsRunning()) << "frozen: no timing";
    EXPECT_EQ(0, r.GetCounts()->m_count) << "frozen: no counting";
    r.FrameUpdate(true);
    DebugTimeHistoryRecord::SetFrozen(false);

    std::vector<uint32> counts;
    for (uint32 advance = 1; advance <= 4; ++advance)
    {
        ++g_gameFrameCount;
        r.Frame(10 * advance, int32(advance));
        counts.push_back(r.GetHistoryCount());
    }
    EXPECT_EQ((std::vector<uint32>{1, 1, 2, 3}), counts);
    EXPECT_EQ(40u, r.GetHistoryTicks(0));
    EXPECT_EQ(4, r.GetHistoryCountValue(0));
    EXPECT_EQ(30u, r.GetHistoryTicks(1));
    EXPECT_EQ(0u, r.GetHistoryTicks(99)) << "clamped to the oldest entry, the reset's zero";
    EXPECT_EQ(70u / 3, r.GetHistoryAverageTicks());
    EXPECT_EQ(7 / 3, r.GetHistoryAverageCount());

    DebugTimeHistoryRecord::SetFrozen(true);
    ++g_gameFrameCount;
    r.Frame(999, 9);
    EXPECT_EQ(3u, r.GetHistoryCount()) << "frozen frames record nothing";
    DebugTimeHistoryRecord::SetFrozen(false);
}

TEST(DebugTimeHistoryRecord, HistoryWrapsAt300Entries)
{
    HistoryProbe r("Wrap");
    r.Reset(true);
    g_gameFrameCount = 0;
    for (uint32 i = 1; i <= 400; ++i)
    {
        ++g_gameFrameCount;
        r.Frame(i);
    }
    EXPECT_EQ(uint32(DebugTimeHistoryRecord::kMaxHistory), r.GetHistoryCount());
    EXPECT_EQ(400u, r.GetHistoryTicks(0));
    EXPECT_EQ(101u, r.GetHistoryTicks(299));
}

TEST(DebugTimeSubSystemsRecord, MeasuresTheCountersAdvanceDuringItsSpan)
{
    // The only test that registers sub-systems: the table is process-wide.
    test::ScopedAssertRecorder asserts;
    while (DebugTimeSubSystems::GetNumSubSystems() < uint32(DebugTimeSubSystems::NUM_SUBSYSTEMS))
        DebugTimeSubSystems::Register("Test");
    EXPECT_EQ(0u, asserts.Count());
    EXPECT_EQ(-1, DebugTimeSubSystems::Register("Fifth"));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("m_numSubSystems <= DebugTimeSubSystems::NUM_SUBSYSTEMS"));
#endif

    SubSystemsProbe r("Test", "Sub");
    DebugTimeSubSystems::ZeroCounters();
    DebugTimeSubSystems::Add(1, 100);
    r.Start();
    DebugTimeSubSystems::Add(1, 7);
    DebugTimeSubSystems::Add(3, 2);
    r.Stop();
    DebugTimeSubSystems::Add(1, 1000);
    const DebugTimeSubSystemValues* v = r.GetSubSystemValues();
    EXPECT_EQ(0, v->m_values[0]);
    EXPECT_EQ(7, v->m_values[1]);
    EXPECT_EQ(2, v->m_values[3]);
    r.SetThisFrame(1234);
    r.FrameUpdate(true);
    EXPECT_EQ(1234u, r.GetMaximum());
    EXPECT_EQ(7, v->m_atMaximum[1]);
    EXPECT_EQ(0, v->m_values[1]) << "cleared by the turn-over";
    DebugTimeSubSystems::ZeroCounters();
}

TEST(DebugTimeGroup, RecordsShareTheirGroupWhichDiesWithTheLastOne)
{
    EXPECT_EQ(nullptr, DebugTimeGroup::Find("Transient"));
    {
        DebugTimeRecord a("Transient", "A");
        DebugTimeRecord b("Transient", "B");
        DebugTimeGroup* g = DebugTimeGroup::Find("Transient");
        ASSERT_NE(nullptr, g);
        EXPECT_EQ(g, a.GetGroup());
        EXPECT_EQ(g, b.GetGroup());
        EXPECT_EQ(2, g->GetRefCount());
        EXPECT_EQ(&b, g->GetFirstRecord()) << "newest record first";
        EXPECT_EQ(&a, b.GetNext());
        EXPECT_EQ(nullptr, DebugTimeGroup::Find("transient")) << "exact match only";
        EXPECT_EQ(g, DebugTimeGroup::FindNoCase("TRANSIENT"));
        EXPECT_FALSE(g->IsEnabled());
    }
    EXPECT_EQ(nullptr, DebugTimeGroup::Find("Transient"));
}

TEST(DebugTimeRecord, HeapNamesAreCopiedStaticOnesUsedInPlace)
{
    static const char kStatic[] = "Static name";
    char* heapName = static_cast<char*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), 16, kMemTagMisc));
    ASSERT_NE(nullptr, heapName);
    std::strcpy(heapName, "Heap name");
    DebugTimeRecord fromStatic("Test", kStatic);
    DebugTimeRecord fromHeap("Test", heapName);
    std::strcpy(heapName, "Overwritten");
    KIV_FREE(Alloc::GetDefaultAllocator(), heapName);
    EXPECT_EQ(kStatic, fromStatic.GetName());
    EXPECT_STREQ("Heap name", fromHeap.GetName());
}

TEST(DebugStopwatchPrint, ResetLinesAndTimeLines)
{
    // The stamps are process-wide and may have been used already (repeated
    // runs): every sequence starts with an explicit reset.
    ::testing::internal::CaptureStdout();
    DebugFrameStopwatchPrint("frame", true);
    DebugFrameStopwatchPrint("frame", false);
    DebugFrameStopwatchPrint("frame", true);
    DebugStopwatchPrint("plain", true);
    DebugStopwatchPrint("plain", false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string lines[] = {"frame reset frame timer\n", "frame frame time (ms) = ", "frame reset frame timer\n",
                                 "plain reset timer\n", "plain time (ms) = "};
    size_t at = 0;
    for (const std::string& line : lines)
    {
        SCOPED_TRACE(line);
        const size_t found = out.find(line, at);
        ASSERT_NE(std::string::npos, found) << out;
        at = found + line.size();
    }
}

std::vector<std::pair<const DebugTimeRecord*, bool>> s_hookCalls;
void OnCreated(DebugTimeRecord* r)
{
    // A complete record answers its own variant's accessors.
    s_hookCalls.push_back({r, r->GetCounts() != nullptr});
}
void OnDestroyed(DebugTimeRecord* r)
{
    s_hookCalls.push_back({r, false});
}

TEST(DebugTimeRecord, HooksSeeEachCompleteRecordOnce)
{
    s_hookCalls.clear();
    DebugTimeRecord::SetCreatedHook(&OnCreated);
    DebugTimeRecord::SetDestroyedHook(&OnDestroyed);
    {
        DebugTimeCountRecord count("Test", "Hooked count");
        DebugTimeHistoryRecord history("Test", "Hooked history", 0, 0, 0, 0);
        ASSERT_EQ(2u, s_hookCalls.size());
        EXPECT_EQ(&count, s_hookCalls[0].first);
        EXPECT_TRUE(s_hookCalls[0].second);
        EXPECT_EQ(&history, s_hookCalls[1].first);
        EXPECT_TRUE(s_hookCalls[1].second);
    }
    DebugTimeRecord::SetCreatedHook(nullptr);
    DebugTimeRecord::SetDestroyedHook(nullptr);
    EXPECT_EQ(4u, s_hookCalls.size());
}
} // namespace
} // namespace kiv
