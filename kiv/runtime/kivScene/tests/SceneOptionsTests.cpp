#include "SceneTestSupport.h"

#include "kivScene/SceneOptions.h"

#include "kivSys/DebugTimeGroup.h"
#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"

namespace kiv
{
namespace
{
TEST(SceneOptions, JobOptionsStayInTheirLimits)
{
    Option<int>* tests =
        static_cast<Option<int>*>(OptionManager::Get()->FindOptionByName("kivScene/Jobs/Num intersection tests per job"));
    ASSERT_NE(nullptr, tests);
    const int old = tests->Get();
    struct Case
    {
        const char* text;
        int stored;
    } kCases[] = {{"5000", 1024}, {"3", 16}, {"256", 256}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        tests->SetFromString(c.text, nullptr, kOptionSourceLive);
        EXPECT_EQ(c.stored, SceneOptions::IntersectionTestsPerJob());
    }
    tests->Set(old);
}

TEST(SceneOptions, DisableLightsHasBothNames)
{
    OptionBase* a = OptionManager::Get()->FindOptionByName("kivRender/Lighting/Disable lights");
    OptionBase* b = OptionManager::Get()->FindOptionByName("kivScene/Lights and Entities/Disable lights");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, b);
}
TEST(SceneOptions, ChoosingATimerGroupShowsItUnderItsLabels)
{
    Option<const char*>* show =
        static_cast<Option<const char*>*>(OptionManager::Get()->FindOptionByName("kivScene/Show Timer Group"));
    Option<const char*>* shown =
        static_cast<Option<const char*>*>(OptionManager::Get()->FindOptionByName("Stats Menu/Timer Group"));
    ASSERT_NE(nullptr, show);
    ASSERT_NE(nullptr, shown);
    // The menu offers each group under its label.
    const OptionLimits<const char*>* limits = show->GetLimits();
    ASSERT_NE(nullptr, limits);
    ASSERT_EQ(8, limits->count);
    const char* summary = nullptr;
    for (int32 i = 0; i < limits->count; ++i)
    {
        if (strcmp(limits->values[i].name.CStr(), "Summary") == 0)
            summary = limits->values[i].value;
    }
    ASSERT_NE(nullptr, summary);
    show->Set(summary);
    EXPECT_STREQ("kivScene summary", show->Get());
    EXPECT_STREQ("kivScene summary", shown->Get());
    DebugTimeGroup* group = DebugTimeGroup::Find("kivScene summary");
    ASSERT_NE(nullptr, group);
    uint32 n = 0;
    while (group->GetRecordLabel(n))
        ++n;
    EXPECT_EQ(22u, n);
    struct Case
    {
        uint32 entry;
        const char* label;
    } kCases[] = {{0, "Scene total"}, {2, "-View"}, {9, "Total jobs"}, {10, "Job idle time"}, {16, "Entities lit"},
                  {18, "Update (ext)"}, {21, "Update bsp cach miss"}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.entry);
        EXPECT_STREQ(c.label, group->GetRecordLabel(c.entry));
    }
    DebugTimeGroup* view = DebugTimeGroup::Find("kivScene view");
    ASSERT_NE(nullptr, view);
    EXPECT_STREQ("  -gather stcligts", view->GetRecordLabel(9));
    show->Set("None");
    EXPECT_STREQ("None", shown->Get());
}
} // namespace
} // namespace kiv
