// The component store tables of the debug display.
#include "testsupport/ObjectsFixture.h"

#include "kivObjects/ComponentDebugDisplay.h"

#include "ObjectAsserts.h"
#include "ObjectTestServices.h"

#include "kivRender/debug/DebugRender.h"

namespace kiv
{
namespace
{
class ComponentDebugDisplayTest : public test::ObjectsFixture
{
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        DebugRender::GetInstance()->Clear();
    }
    void TearDown() override
    {
        DebugRender::GetInstance()->Clear();
        ObjectsFixture::TearDown();
    }
    static const DebugScreenItem& LastRect()
    {
        DebugRender* r = DebugRender::GetInstance();
        for (uint32 i = r->GetCount(); i-- > 0;)
            if (r->Get(i).m_kind == DebugScreenItem::kFilledRect)
                return r->Get(i);
        static DebugScreenItem none = {};
        return none;
    }
};

TEST_F(ComponentDebugDisplayTest, BarsTurnYellowFromAThirdAndRedAbove066)
{
    ComponentDebugDisplay::DrawUsageBar(0.1f, 333, 1000);
    EXPECT_EQ(0xFFFFFF00u, LastRect().m_colour);
    EXPECT_NEAR(0.0666f, LastRect().m_w, 1e-4f);
    ComponentDebugDisplay::DrawUsageBar(0.1f, 667, 1000);
    EXPECT_EQ(0xFFFF0000u, LastRect().m_colour);
    ComponentDebugDisplay::DrawUsageBar(0.1f, 329, 1000);
    EXPECT_EQ(0xFF00FF00u, LastRect().m_colour);
    ComponentDebugDisplay::DrawUsageBar(0.1f, 0, 0);
    EXPECT_EQ(0.0f, LastRect().m_w);
    EXPECT_FLOAT_EQ(0.3f, LastRect().m_x);
}

TEST_F(ComponentDebugDisplayTest, TheTablesReadTheStoresCounts)
{
    ASSERT_TRUE(BirthObject([](content::ObjectWriter& w) {
        w.AddModel({});
        w.AddComponent("DrawableComponent", content::DrawableData(0, true));
    }));
    ASSERT_TRUE(BirthObject([](content::ObjectWriter&) {}));
    DebugRender* r = DebugRender::GetInstance();
    {
        test::ScopedOption none("Stats Menu/Component Debug", "0");
        ASSERT_TRUE(none.Found());
        ComponentDebugDisplay::DrawForOption();
        EXPECT_EQ(0u, r->GetCount());
    }
    {
        test::ScopedOption remaining("Stats Menu/Component Debug", "2");
        ComponentDebugDisplay::DrawForOption();
    }
    EXPECT_NE(nullptr, r->FindText("Remaining"));
    EXPECT_NE(nullptr, r->FindText("] 2 / 3000"));   // instances
    EXPECT_NE(nullptr, r->FindText("] 1 / 3000"));   // drawables
    EXPECT_NE(nullptr, r->FindText("] 0 / 350"));    // health
    EXPECT_NE(nullptr, r->FindText("DynamicMarkup"));
    const DebugScreenItem* ai = r->FindText("AiController");
    ASSERT_NE(nullptr, ai);
    EXPECT_FLOAT_EQ(0.092f + 25 * 0.021f, ai->m_y);
    r->Clear();
    ComponentDebugDisplay::DrawCountAndMemory();
    EXPECT_NE(nullptr, r->FindText("Markupc"));
    EXPECT_EQ(nullptr, r->FindText("DynamicMarkup"));
    EXPECT_NE(nullptr, r->FindText("960000"));
    EXPECT_NE(nullptr, r->FindText("Memory"));
}

TEST_F(ComponentDebugDisplayTest, TheSingletonComesAndGoes)
{
    ComponentDebugInfo::Create();
    EXPECT_NE(nullptr, ComponentDebugInfo::Get());
    ComponentDebugInfo::Destroy();
    EXPECT_EQ(nullptr, ComponentDebugInfo::Get());
    ComponentDebugInfo::Create();
    {
        test::ScopedAssertRecorder asserts;
        ComponentDebugInfo::Create();
        EXPECT_REPORTED(asserts, "Creating non-NULL singleton");
    }
    ComponentDebugInfo::Destroy();
    test::ScopedAssertRecorder asserts;
    ComponentDebugInfo::Destroy();
    EXPECT_REPORTED(asserts, "Destroying NULL singleton");
}
} // namespace
} // namespace kiv
