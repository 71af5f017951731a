#include "kivSys/DebugTimeDatabase.h"

#include "kivSys/DebugTimeGroup.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/SysRegistrations.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
class CountingListener : public DebugTimeCallback
{
public:
    void OnDebugTimeFrame() override { ++m_calls; }
    int m_calls = 0;
};

// A database for the test's lifetime; the timer-group option is put back to "None".
class DebugTimeDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SysOptions::TimerGroup().Set("None");
        DebugTimeDatabase::Create();
        m_db = DebugTimeDatabase::Get();
        ASSERT_NE(nullptr, m_db);
    }
    void TearDown() override
    {
        SysOptions::TimerGroup().Set("None");
        DebugTimeDatabase::Destroy();
    }

    std::vector<std::string> GroupNames() const
    {
        std::vector<std::string> names;
        for (uint32 i = 0; i < m_db->GetNumGroupNames(); ++i)
            names.push_back(m_db->GetGroupName(i));
        return names;
    }

    DebugTimeDatabase* m_db = nullptr;
};

TEST(DebugTimeDatabaseSingleton, GetWithoutInstanceAsserts)
{
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, DebugTimeDatabase::Get());
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("DebugTimeDatabase has not been created yet"));
#endif
}

TEST_F(DebugTimeDatabaseTest, CreateEnablesTheFrameTimerGroupAndListsGroups)
{
    DebugTimeGroup* global = DebugTimeDatabase::GetFrameTimer().GetGroup();
    ASSERT_NE(nullptr, global);
    EXPECT_STREQ("Global", global->GetName());
    EXPECT_TRUE(global->IsEnabled());

    const std::vector<std::string> before = GroupNames();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ("None", before[0]);
    {
        DebugTimeRecord r("Db fresh group", "R");
        const std::vector<std::string> after = GroupNames();
        ASSERT_EQ(before.size() + 1, after.size());
        EXPECT_EQ("Db fresh group", after[1]) << "newest group first, after None";
        const OptionLimits<const char*>* limits = SysOptions::TimerGroup().GetLimits();
        ASSERT_NE(nullptr, limits);
        EXPECT_EQ(int32(after.size()), limits->count) << "the option offers every group";
    }
    EXPECT_EQ(before, GroupNames()) << "a group that died left the list";
}

TEST_F(DebugTimeDatabaseTest, UpdateTurnsOverEnabledGroupsAndHistoryRecordsOnly)
{
    DebugTimeCountRecord shown("Db shown", "R");
    DebugTimeCountRecord hidden("Db hidden", "R");
    DebugTimeHistoryRecord history("Db hidden", "H", 0, 0, 0, 0);
    shown.GetGroup()->SetEnabled(true);
    m_db->SetUpdateAll(false);

    m_db->BeginFrame();
    shown.AddCount(3);
    hidden.AddCount(4);
    history.AddCount(5);
    m_db->Update();
    EXPECT_EQ(3, shown.GetCounts()->m_lastCount);
    EXPECT_EQ(0, hidden.GetCounts()->m_lastCount) << "disabled group: not turned over";
    EXPECT_EQ(4, hidden.GetCounts()->m_count);
    EXPECT_EQ(5, history.GetCounts()->m_lastCount) << "history records always turn over";

    m_db->BeginFrame();
    m_db->Update();
    EXPECT_EQ(3, shown.GetCounts()->m_lastCount) << "nothing measured and update-all off: left alone";
    m_db->SetUpdateAll(true);
    m_db->BeginFrame();
    m_db->Update();
    EXPECT_EQ(0, shown.GetCounts()->m_lastCount);
    EXPECT_GT(DebugTimeDatabase::GetFrameTimer().GetLastFrame(), 0u) << "the frame timer measured the frame";
}

TEST_F(DebugTimeDatabaseTest, ListenersAreCalledEveryFrameUntilRemoved)
{
    CountingListener a, b;
    m_db->AddListener(&a);
    m_db->AddListener(&b);
    m_db->BeginFrame();
    m_db->Update();
    m_db->RemoveListener(&a);
    m_db->RemoveListener(&a); // not listed any more: nothing happens
    m_db->BeginFrame();
    m_db->Update();
    m_db->RemoveListener(&b);
    EXPECT_EQ(1, a.m_calls);
    EXPECT_EQ(2, b.m_calls);
}

TEST_F(DebugTimeDatabaseTest, EnablingAGroupRequestsAResetAppliedAtTheNextFrame)
{
    DebugTimeCountRecord r("Db reset", "R");
    r.GetGroup()->SetEnabled(true);
    m_db->BeginFrame();
    m_db->Update();
    r.AddCount(9);
    m_db->BeginFrame();
    m_db->Update();
    ASSERT_EQ(9, r.GetCounts()->m_maxCount);

    r.GetGroup()->SetEnabled(false);
    r.GetGroup()->SetEnabled(true);
    EXPECT_TRUE(m_db->IsResetRequested());
    m_db->BeginFrame();
    EXPECT_FALSE(m_db->IsResetRequested());
    EXPECT_EQ(0, r.GetCounts()->m_maxCount);
    m_db->Update();
}

TEST_F(DebugTimeDatabaseTest, TimerGroupOptionSwitchesTheShownGroup)
{
    DebugTimeRecord a("Db Option A", "R");
    DebugTimeRecord b("Db Option B", "R");
    DebugTimeGroup* ga = a.GetGroup();
    DebugTimeGroup* gb = b.GetGroup();

    SysOptions::TimerGroup().Set("db option a"); // names compare ignoring case
    EXPECT_TRUE(ga->IsEnabled());
    SysOptions::TimerGroup().Set("Db Option B");
    EXPECT_FALSE(ga->IsEnabled());
    EXPECT_TRUE(gb->IsEnabled());
    SysOptions::TimerGroup().Set("None");
    EXPECT_FALSE(gb->IsEnabled()) << "None shows nothing";
    EXPECT_FALSE(ga->IsEnabled());
}

TEST_F(DebugTimeDatabaseTest, HolderEnablesTheGroupsOfItsListedRecords)
{
    DebugTimeRecord inner("Db listed", "R");
    const DebugTimeRecordEntry entries[] = {{&inner, 0}, {nullptr, 0}};
    DebugTimeGroupHolder holder("Db holder", entries);
    ASSERT_NE(nullptr, holder.GetGroup());
    EXPECT_EQ(entries, holder.GetGroup()->GetRecordArray());
    holder.GetGroup()->SetEnabled(true);
    EXPECT_TRUE(inner.GetGroup()->IsEnabled());
}

TEST_F(DebugTimeDatabaseTest, HolderLabelsNameTheEntriesForTheDisplay)
{
    DebugTimeRecord first("R", "Db labelled");
    DebugTimeRecord second("R", "Db unlabelled");
    const DebugTimeRecordEntry entries[] = {{&first, 0}, {&second, 0}, {nullptr, 0}};
    const char* const labels[] = {"-First", nullptr};
    DebugTimeGroupHolder holder("Db labels", entries, labels);
    DebugTimeGroup* group = holder.GetGroup();
    ASSERT_NE(nullptr, group);
    EXPECT_STREQ("-First", group->GetRecordLabel(0));
    EXPECT_STREQ("Db unlabelled", group->GetRecordLabel(1)) << "no label: the record's name";
    EXPECT_EQ(nullptr, group->GetRecordLabel(2)) << "past the array's end";
    DebugTimeGroupHolder plain("Db labels plain", entries);
    EXPECT_STREQ("Db labelled", plain.GetGroup()->GetRecordLabel(0));
}
} // namespace
} // namespace kiv
