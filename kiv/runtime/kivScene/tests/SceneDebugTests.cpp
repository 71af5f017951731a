#include "SceneTestSupport.h"

#include "../../kivMulticore/tests/JobTestSupport.h"
#include "kivScene/SceneDebug.h"

namespace kiv
{
namespace
{
class RecordingTrace : public ISceneTraceListener
{
public:
    void Begin() override { m_lines.push_back("begin"); }
    void EnterCell(SceneCell* cell, SceneCell* from, const uint32* portals, uint32 count) override
    {
        std::string line = std::string("enter ") + cell->GetName() + " from " + (from ? from->GetName() : "-");
        for (uint32 i = 0; i < count; ++i)
            line += " p" + std::to_string(portals[i]);
        m_lines.push_back(line);
    }
    void EnterCellThroughOmniPortal(SceneCell* cell, SceneCell* from) override
    {
        m_lines.push_back(std::string("omni ") + cell->GetName() + " from " + (from ? from->GetName() : "-"));
    }
    void IntersectTerrain(SceneCell* cell, SceneTerrain*) override
    {
        m_lines.push_back(std::string("terrain in ") + cell->GetName());
    }
    void IntersectLight(SceneCell* cell, SceneLight* light) override
    {
        m_lines.push_back(std::string("light ") + light->GetName() + " in " + cell->GetName());
    }
    void IntersectEntity(SceneCell* cell, SceneEntity* entity) override
    {
        m_lines.push_back(std::string("entity ") + entity->GetName() + " in " + cell->GetName());
    }
    void Exit() override { m_lines.push_back("exit"); }
    void End() override { m_lines.push_back("end"); }

    std::vector<std::string> m_lines;
};

struct TraceLevel
{
    TraceLevel() : block(Build()), scene(&device)
    {
        group = scene.AddCellGroup(block.Data(), block.Size());
        const float xs[3] = {10, 30, 50};
        for (int i = 0; i < 3; ++i)
        {
            SceneEntity* e = scene.CreateEntity();
            names[i] = "e" + std::to_string(i);
            e->SetName(names[i].c_str());
            e->SetDrawable(&drawable);
            e->SetTransform(test::Translation(xs[i], 0, 0));
        }
    }
    static content::Bytes Build()
    {
        content::CorridorLevelDesc d;
        d.numCells = 3;
        return content::WriteCellGroup(content::MakeCorridorLevel(d));
    }
    test::BoxDrawable drawable;
    test::CellBlock block;
    CommonRenderDevice device;
    Scene scene;
    SceneCellGroup* group = nullptr;
    std::string names[3];
};

TEST(SceneDebug, CameraTraceFollowsTheWalk)
{
    for (bool parallel : {false, true})
    {
        SCOPED_TRACE(parallel);
        test::ScopedOption<bool> mode("kivScene/Cells and Portals/Parallel portal traversal", parallel);
        TraceLevel level;
        RecordingTrace trace;
        level.scene.GetDebug().SetTraceListener(&trace);
        level.scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
        level.scene.GetDebug().SetTraceListener(nullptr);
        // cell0's portal 0 leads on to cell1, whose portal 1 leads to cell2.
        EXPECT_EQ((std::vector<std::string>{"begin", "enter cell0 from -", "enter cell1 from cell0 p0",
                                            "enter cell2 from cell1 p1", "entity e2 in cell2", "exit",
                                            "entity e1 in cell1", "exit", "entity e0 in cell0", "exit",
                                            "enter __global from -", "exit", "end"}),
                  trace.m_lines);
    }
}

TEST(SceneDebug, LightTraceFollowsItsRegistration)
{
    TraceLevel level;
    RecordingTrace trace;
    SceneLight* light = level.scene.CreateLight(SceneLight::kPoint, 15.0f);
    light->SetName("lamp");
    light->SetUpdateMode(SceneEntity::kStatic);
    level.scene.GetDebug().SetLightTraceListener(light, &trace);
    light->SetTransform(test::Translation(35, 0, 0));
    light->SetEnabled(true);
    EXPECT_EQ((std::vector<std::string>{"begin", "enter cell1 from -", "enter cell0 from cell1 p0", "exit",
                                        "enter cell2 from cell1 p1", "exit", "exit", "end"}),
              trace.m_lines);
    EXPECT_EQ(3u, light->GetCells().size());
}

class CountingMutations : public ISceneMutationListener
{
public:
    void OnCellGroupAdded(SceneCellGroup*, uint32 index) override { m_log.push_back("group+" + std::to_string(index)); }
    void OnCellGroupRemoved(SceneCellGroup*, uint32 index) override { m_log.push_back("group-" + std::to_string(index)); }
    void OnCellGroupRenamed(SceneCellGroup* g) override { m_log.push_back(std::string("group:") + g->GetName()); }
    void OnEntityAdded(SceneEntity*, uint32 index) override { m_log.push_back("entity+" + std::to_string(index)); }
    void OnEntityRemoved(SceneEntity*, uint32 index) override { m_log.push_back("entity-" + std::to_string(index)); }
    void OnEntityRenamed(SceneEntity* e, uint32) override { m_log.push_back(std::string("entity:") + e->GetName()); }
    void OnLightAdded(SceneLight*, uint32 index) override { m_log.push_back("light+" + std::to_string(index)); }
    void OnLightRemoved(SceneLight*, uint32 index) override { m_log.push_back("light-" + std::to_string(index)); }
    void OnLightRenamed(SceneLight* l, uint32) override { m_log.push_back(std::string("light:") + l->GetName()); }
    void OnCellContentAdded(void*, SceneCell*) override {}
    void OnCellContentRemoved(void*, SceneCell*) override {}
    std::vector<std::string> m_log;
};

TEST(SceneDebug, MutationListenerHearsEveryChange)
{
    test::CellBlock block(TraceLevel::Build());
    CommonRenderDevice device;
    Scene scene(&device);
    CountingMutations log;
    scene.GetDebug().SetMutationListener(&log);
    SceneCellGroup* group = scene.AddCellGroup(block.Data(), block.Size());
    group->SetName("unit");
    SceneEntity* e = scene.CreateEntity();
    e->SetName("crate");
    SceneLight* l = scene.CreateLight(SceneLight::kPoint, 1.0f);
    l->SetName("lamp");
    e->Release();
    l->Release();
    scene.RemoveCellGroup(group);
    scene.GetDebug().SetMutationListener(nullptr);
    EXPECT_EQ((std::vector<std::string>{"group+2", "group:unit", "entity+0", "entity:crate", "light+0", "entity:lamp",
                                        "light:lamp", "entity-0", "light-0", "group-2"}),
              log.m_log);
}

TEST(SceneDebug, DebugColourFromId)
{
    struct Case
    {
        uint32 byte;
        float r, g, b;
    } kCases[] = {
        {0, 1, 0, 0},           // reversed 0
        {0x80, 1, 1.0f / 6, 0}, // reversed 1
        {0x30, 0, 1, 0},        // reversed 12
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.byte);
        const Vector3 colour = DebugColourFromId(c.byte);
        EXPECT_FLOAT_EQ(c.r, colour.x);
        EXPECT_FLOAT_EQ(c.g, colour.y);
        EXPECT_FLOAT_EQ(c.b, colour.z);
        EXPECT_FLOAT_EQ(1.0f, colour.w);
    }
}
} // namespace
} // namespace kiv
