#include "SceneTestSupport.h"

#include "kivScene/SceneOptions.h"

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
} // namespace
} // namespace kiv
