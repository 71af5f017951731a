#include "SceneTestSupport.h"

#include "kivScene/SceneDebugTool.h"
#include "kivScene/SceneOptions.h"
#include "kivSys/GUIComm.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>

namespace kiv
{
namespace
{
class RecordingLink : public GUIComm
{
public:
    struct Message
    {
        uint32 type;
        std::vector<uint8> payload;
    };
    RecordingLink() { m_connected = true; }
    bool Connect(char*) override { return true; }
    void Update() override {}
    void FlushUpload() override {}
    bool QueueMessage(const SkarnGuiMsg* msg, const void* payload) override
    {
        EXPECT_EQ(SceneDebugTool::kMessageId, msg->id);
        const uint8* p = static_cast<const uint8*>(payload);
        m_sent.push_back(Message{msg->type, std::vector<uint8>(p, p + msg->length)});
        return true;
    }

    // Delivers a message from the PC tool to the registered callbacks.
    void Receive(uint32 type, const std::vector<uint32>& words)
    {
        SkarnGuiMsg header{SceneDebugTool::kMessageId, uint16(words.size() * 4), type};
        ASSERT_NE(0, GetNumCallbacks());
        Dispatch(&header, words.data());
    }

    std::vector<Message> m_sent;
};

class ToolFixture : public testing::Test
{
protected:
    ToolFixture() : m_block(Build()), m_scene(&m_device)
    {
        m_previous = g_guiComm;
        g_guiComm = &m_link;
        m_group = m_scene.AddCellGroup(m_block.Data(), m_block.Size());
        SceneDebugTool::Connect(&m_scene);
    }
    ~ToolFixture() override
    {
        SceneDebugTool::Disconnect();
        g_guiComm = m_previous;
        SceneOptions::SetDebugToolActive(false);
        SceneOptions::SetDebugSpecificLight(-1);
        SceneOptions::SetDebugSpecificEntity(-1);
    }
    static content::Bytes Build()
    {
        content::CorridorLevelDesc d;
        d.numCells = 2;
        return content::WriteCellGroup(content::MakeCorridorLevel(d));
    }
    static uint16 Read16(const std::vector<uint8>& p, size_t at)
    {
        uint16 v;
        memcpy(&v, &p[at], 2);
        return v;
    }
    static uint32 Read32(const std::vector<uint8>& p, size_t at)
    {
        uint32 v;
        memcpy(&v, &p[at], 4);
        return v;
    }

    RecordingLink m_link;
    GUIComm* m_previous = nullptr;
    test::CellBlock m_block;
    CommonRenderDevice m_device;
    Scene m_scene;
    SceneCellGroup* m_group = nullptr;
};

TEST_F(ToolFixture, SnapshotOfABareSceneHasTheTwoBuiltInGroups)
{
    CommonRenderDevice device;
    Scene bare(&device);
    SceneDebugTool::Connect(&bare);
    m_link.Receive(16, {});
    ASSERT_EQ(1u, m_link.m_sent.size());
    const RecordingLink::Message& m = m_link.m_sent[0];
    EXPECT_EQ(7u, m.type);
    EXPECT_EQ(1u, Read32(m.payload, 0));  // sequence number
    EXPECT_EQ(6u, Read16(m.payload, 4));  // two groups, two cells, two names
    std::vector<uint8> types;
    size_t at = 6;
    for (uint32 r = 0; r < 6; ++r)
    {
        const uint8 type = m.payload[at++];
        types.push_back(type);
        if (type == 0x01)
            at += 8;
        else
        {
            at += 4;
            at += strlen(reinterpret_cast<const char*>(&m.payload[at])) + 1;
        }
    }
    EXPECT_EQ((std::vector<uint8>{0x01, 0x02, 0xFF, 0x01, 0x02, 0xFF}), types);
    EXPECT_EQ(m.payload.size(), at);
}

TEST_F(ToolFixture, AnswersAboutEntitiesLightsAndTheirCells)
{
    test::BoxDrawable drawable(Vector3(1, 2, 3, 0));
    SceneEntity* e = m_scene.CreateEntity();
    e->SetDrawable(&drawable);
    e->SetTransform(test::Translation(20, 0, 0));  // on the shared face: both cells
    const uint32 ref = SceneDebugTool::MakeRef(e, SceneDebugTool::kRefEntity);
    m_link.Receive(6, {ref});
    ASSERT_EQ(1u, m_link.m_sent.size());
    EXPECT_EQ(6u, m_link.m_sent[0].type);
    ASSERT_EQ(28u, m_link.m_sent[0].payload.size());
    EXPECT_EQ(ref, Read32(m_link.m_sent[0].payload, 0));
    EXPECT_EQ(1, m_link.m_sent[0].payload[4]);
    EXPECT_EQ(1, m_link.m_sent[0].payload[5]);
    m_link.Receive(14, {0, ref});
    ASSERT_EQ(2u, m_link.m_sent.size());
    EXPECT_EQ(10u, m_link.m_sent[1].type);
    EXPECT_EQ(2u, Read16(m_link.m_sent[1].payload, 4));
    m_link.Receive(3, {0, ref});
    EXPECT_EQ(int(e->m_index), SceneOptions::DebugSpecificEntity());
    e->Release();
}

// Regression: a reference from the PC tool is an address; one naming no live
// object must be ignored, not read.
TEST_F(ToolFixture, ReferencesToUnknownObjectsAreIgnored)
{
    const std::vector<uint32> bogus = {0x12345670u | SceneDebugTool::kRefEntity, 0x7FFFFFF0u | SceneDebugTool::kRefLight};
    for (uint32 type : {2u, 3u, 5u, 6u, 13u, 14u})
        m_link.Receive(type, bogus);
    EXPECT_TRUE(m_link.m_sent.empty());
    EXPECT_EQ(-1, SceneOptions::DebugSpecificLight());
}

TEST_F(ToolFixture, CameraTraceIsSentAndTheListenerGoes)
{
    test::BoxDrawable drawable;
    SceneEntity* e = m_scene.CreateEntity();
    e->SetDrawable(&drawable);
    e->SetTransform(test::Translation(30, 0, 0));
    m_link.Receive(13, {0, 0});
    ASSERT_NE(nullptr, m_scene.GetDebug().GetTraceListener());
    m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    EXPECT_EQ(nullptr, m_scene.GetDebug().GetTraceListener());
    ASSERT_EQ(1u, m_link.m_sent.size());
    const RecordingLink::Message& m = m_link.m_sent[0];
    EXPECT_EQ(9u, m.type);
    // begin, enter cell0, enter cell1, one intersection record, exit, exit, enter global, exit, end
    EXPECT_EQ(9u, Read16(m.payload, 0));
    EXPECT_EQ(0, m.payload[2]);
    EXPECT_EQ(5, m.payload.back());
    e->Release();
}

TEST_F(ToolFixture, ChangeFeedRunsBetweenItsMessages)
{
    m_link.Receive(11, {});
    SceneEntity* e = m_scene.CreateEntity();
    e->SetName("crate");
    SceneDebugTool::ProcessComm();
    ASSERT_EQ(1u, m_link.m_sent.size());
    EXPECT_EQ(7u, m_link.m_sent[0].type);
    EXPECT_EQ(2u, Read16(m_link.m_sent[0].payload, 4));
    EXPECT_EQ(0x73, m_link.m_sent[0].payload[6]);
    m_link.Receive(12, {});
    m_scene.CreateEntity();
    SceneDebugTool::ProcessComm();
    EXPECT_EQ(1u, m_link.m_sent.size());
}

TEST_F(ToolFixture, FramingACellSwitchesTheToolOn)
{
    m_link.Receive(5, {SceneDebugTool::MakeRef(m_group->GetCell(1), SceneDebugTool::kRefCell)});
    EXPECT_TRUE(SceneDebugTool::IsActive());
    Vector3 position, angles;
    ASSERT_TRUE(SceneDebugTool::GetFocusCamera(&position, &angles));
    EXPECT_FLOAT_EQ(-0.3f, angles.x);
    EXPECT_FLOAT_EQ(0.7f, angles.z);
    // Behind (-y) and above the cell's centre (30, 0, 0).
    EXPECT_GT(position.z, 0.0f);
    EXPECT_EQ(m_scene.GetDebug().GetMutationListener() != nullptr, true);
    m_link.Receive(12, {});
}

TEST_F(ToolFixture, PrintedCameraTrace)
{
    test::ScopedTraceCapture trace;
    SceneDebugTool::PrintCameraTrace();
    m_scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
    EXPECT_EQ(nullptr, m_scene.GetDebug().GetTraceListener());
    const std::string text = trace.Text();
    EXPECT_NE(std::string::npos, text.find("===[Start camera trace]"));
    EXPECT_NE(std::string::npos, text.find("Entering CellGroup/cell1 from CellGroup/cell0 using portals: {opening0}"));
    EXPECT_NE(std::string::npos, text.find("===[End camera trace]"));
}
} // namespace
} // namespace kiv
