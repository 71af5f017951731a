#include "SceneTestSupport.h"

#include "../../kivMulticore/tests/JobTestSupport.h"
#include "kivFile/DebugFileSystem.h"
#include "kivScene/SceneDebugTool.h"
#include "kivScene/SceneDebugToolHost.h"
#include "kivScene/SceneOptions.h"
#include "kivSys/DebugFont.h"
#include "testsupport/AssertRecorder.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

// The on-screen tool exists in the development build only.
#if KIV_DEVELOPMENT
namespace kiv
{
namespace
{
using namespace SceneDebugTool;

class FakeHost : public ISceneDebugToolHost
{
public:
    bool IsButtonHeld(Button b) override { return m_held[b]; }
    bool WasButtonPressed(Button b) override { return m_pressed[b]; }
    void CapturePad() override { ++m_captures; }
    void ReleasePad() override { ++m_releases; }
    bool TakeFreeCamera() override
    {
        m_freeCamera = true;
        return true;
    }
    void ReleaseFreeCamera() override { m_freeCamera = false; }
    void SetFreeCamera(const Vector3& position, const Vector3& angles) override
    {
        m_position = position;
        m_angles = angles;
    }
    void GetCamera(Vector3* position, Vector3* angles) override
    {
        *position = m_position;
        *angles = m_angles;
    }
    SceneCellGroup* GetCameraCellGroup() override { return m_group; }
    void SetButtonLabel(Button b, const char* text) override
    {
        if (m_labels[b].empty())
            m_labels[b] = text;
    }
    uint64 GetMicroseconds() override { return m_now; }

    // One frame: the tool's update with the pressed buttons, then the presses end.
    void Frame()
    {
        for (std::string& l : m_labels)
            l.clear();
        UpdateTool();
        for (bool& p : m_pressed)
            p = false;
    }
    void Press(Button b)
    {
        m_pressed[b] = m_held[b] = true;
        Frame();
        m_held[b] = false;
    }

    bool m_held[kNumButtons] = {};
    bool m_pressed[kNumButtons] = {};
    int m_captures = 0, m_releases = 0;
    bool m_freeCamera = false;
    Vector3 m_position, m_angles;
    SceneCellGroup* m_group = nullptr;
    std::string m_labels[kNumButtons];
    uint64 m_now = 1000000;
};

class ToolScreen : public ::testing::Test
{
protected:
    ToolScreen() : m_block(Build()), m_scene(&m_device)
    {
        InitDebugFileSystem();
        char pattern[] = "/tmp/kivscene_tool_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        m_dir = made ? made : "/tmp";
        m_file = m_dir + "/SceneDebugTool.BookMarks.dat";
        m_group = m_scene.AddCellGroup(m_block.Data(), m_block.Size());
        for (int i = 0; i < 10; ++i)
        {
            SceneLight* l = m_scene.CreateLight(SceneLight::kPoint, 5.0f);
            l->SetName("lamp");
            m_lights.push_back(l);
        }
        Connect(&m_scene);
        ResetTool();
        SetBookmarksFile(m_file.c_str());
        SetHost(&m_host);
        m_host.m_group = m_group;
    }
    ~ToolScreen() override
    {
        SceneOptions::SetDebugToolActive(false);
        m_host.Frame();
        SetHost(nullptr);
        ResetTool();
        Disconnect();
        for (SceneLight* l : m_lights)
            l->Release();
        ::unlink(m_file.c_str());
        ::rmdir(m_dir.c_str());
        ShutdownDebugFileSystem();
    }
    static content::Bytes Build()
    {
        content::CorridorLevelDesc d;
        d.numCells = 3;
        return content::WriteCellGroup(content::MakeCorridorLevel(d));
    }
    uint32 FileCount()
    {
        uint32 header[3] = {0, 0, 0xFFFFFFFF};
        std::ifstream in(m_file, std::ios::binary);
        in.read(reinterpret_cast<char*>(header), sizeof(header));
        return in ? header[2] : 0xFFFFFFFF;
    }

    test::CellBlock m_block;
    CommonRenderDevice m_device;
    Scene m_scene;
    SceneCellGroup* m_group = nullptr;
    std::vector<SceneLight*> m_lights;
    FakeHost m_host;
    std::string m_dir, m_file;
    test::ScopedOption<int> m_light{"kivScene/Lights and Entities/Debug specific light", -1};
    test::ScopedOption<bool> m_volumes{"kivScene/Lights and Entities/Draw light volumes", false};
    test::ScopedOption<bool> m_noText{"kivScene/DebugTool/Private/NoDebugText", false};
};

TEST_F(ToolScreen, TakesThePadAndWalksItsStates)
{
    m_host.Frame();
    EXPECT_EQ(0, m_host.m_captures);  // inactive: nothing happens
    SceneOptions::SetDebugToolActive(true);
    m_host.Frame();
    EXPECT_EQ(1, m_host.m_captures);
    EXPECT_STREQ("main", GetStateName());
    EXPECT_EQ("light debug", m_host.m_labels[kButtonY]);
    EXPECT_EQ("bookmarks", m_host.m_labels[kDpadDown]);
    // Y pushes the light debug state (in effect at the next update), in select mode.
    m_host.Press(kButtonY);
    m_host.Frame();
    EXPECT_STREQ("light debug", GetStateName());
    EXPECT_TRUE(SceneOptions::DrawLightVolumes());
    EXPECT_TRUE(SceneOptions::NoDebugText());
    EXPECT_EQ("select", m_host.m_labels[kButtonA]);
    // Up from the first light wraps to the last; down comes back; A keeps it.
    m_host.Press(kDpadUp);
    EXPECT_EQ(9, SceneOptions::DebugSpecificLight());
    m_host.Press(kDpadDown);
    m_host.Press(kDpadDown);
    EXPECT_EQ(1, SceneOptions::DebugSpecificLight());
    m_host.Press(kButtonA);
    EXPECT_EQ("exit", (m_host.Frame(), m_host.m_labels[kButtonB]));
    // X clears the selection; B leaves (the light volumes go off) back to the main state.
    m_host.Press(kButtonX);
    EXPECT_EQ(-1, SceneOptions::DebugSpecificLight());
    m_host.Press(kButtonB);
    EXPECT_FALSE(SceneOptions::DrawLightVolumes());
    m_host.Frame();
    EXPECT_STREQ("main", GetStateName());
    // The free camera, then the overview camera framing the camera's unit.
    m_host.Press(kDpadLeft);
    EXPECT_TRUE(m_host.m_freeCamera);
    m_host.Press(kDpadUp);
    EXPECT_FALSE(m_host.m_freeCamera);
    m_host.Press(kDpadRight);
    EXPECT_TRUE(m_host.m_freeCamera);
    EXPECT_FLOAT_EQ(-0.3f, m_host.m_angles.x);
    EXPECT_FLOAT_EQ(0.7f, m_host.m_angles.z);
    // B in the main state switches the tool off: pad and camera go back.
    m_host.Press(kButtonB);
    EXPECT_FALSE(IsActive());
    m_host.Frame();
    EXPECT_EQ(1, m_host.m_releases);
    EXPECT_FALSE(m_host.m_freeCamera);
}

TEST_F(ToolScreen, HeldDpadKeysRepeat)
{
    SceneOptions::SetDebugToolActive(true);
    m_host.Frame();
    m_host.Press(kButtonY);
    m_host.Frame();
    ASSERT_STREQ("light debug", GetStateName());
    struct Case
    {
        uint64 at;      // microseconds after the press
        int32 light;    // the candidate then
    } kCases[] = {{0, 1}, {200000, 1}, {300000, 2}, {370000, 2}, {375000, 3}, {450000, 4},
                  {1000000, 5}, {1070000, 5}, {1075000, 6}};
    const uint64 start = m_host.m_now;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.at);
        m_host.m_now = start + c.at;
        m_host.m_held[kDpadDown] = true;
        m_host.m_pressed[kDpadDown] = c.at == 0;
        m_host.Frame();
        EXPECT_EQ(c.light, SceneOptions::DebugSpecificLight());
    }
    m_host.m_held[kDpadDown] = false;
}

TEST_F(ToolScreen, BookmarksAreKeptInTheirFile)
{
    SceneOptions::SetDebugToolActive(true);
    m_host.Frame();
    m_host.Press(kDpadDown);
    m_host.Frame();
    ASSERT_STREQ("bookmarks", GetStateName());
    EXPECT_EQ(0u, GetNumBookmarks());
    m_host.m_position = Vector3(10, 1, 2, 1);
    m_host.m_angles = Vector3(0.1f, 0, 0.2f, 0);
    m_host.Press(kButtonX);
    m_host.m_position = Vector3(30, 0, 0, 1);
    m_host.Press(kButtonX);
    EXPECT_EQ(2u, GetNumBookmarks());
    EXPECT_EQ(2u, FileCount());
    // The text names the cell of each bookmark.
    std::vector<std::string> printed;
    static std::vector<std::string>* s_printed;
    s_printed = &printed;
    Font::SetPrintHandler([](const char* text) { s_printed->push_back(text); });
    DrawTool();
    Font::SetPrintHandler(nullptr);
    ASSERT_EQ(5u, printed.size());
    EXPECT_EQ("kivScene Debug Tool\n", printed[0]);
    EXPECT_EQ("Use [LB] and/or [RB] for other hotkey contexts\n", printed[1]);
    EXPECT_EQ("[Camera Bookmarks]\n", printed[2]);
    EXPECT_EQ("00 - CellGroup / cell0\n", printed[3]);
    EXPECT_EQ("01 - CellGroup / cell1\n", printed[4]);
    // A moves the free camera to the selected bookmark.
    m_host.m_position = Vector3(0, 0, 0, 0);
    m_host.Press(kButtonA);
    EXPECT_FLOAT_EQ(10.0f, m_host.m_position.x);
    // Deleting the last one and then the only one leaves an empty file.
    m_host.Press(kDpadDown);
    m_host.Press(kButtonY);
    m_host.Press(kButtonY);
    EXPECT_EQ(0u, GetNumBookmarks());
    EXPECT_EQ(0u, FileCount());
    // The list is read back from the file; a file with another header gives none.
    SetBookmarksFile(m_file.c_str());
    EXPECT_EQ(0u, GetNumBookmarks());
    {
        std::ofstream out(m_file, std::ios::binary);
        const uint32 bad[3] = {2, 1, 1};
        out.write(reinterpret_cast<const char*>(bad), sizeof(bad));
    }
    SetBookmarksFile(m_file.c_str());
    EXPECT_EQ(0u, GetNumBookmarks());
}

TEST_F(ToolScreen, LeftShoulderHotKeysToggleDisplays)
{
    test::ScopedOption<bool> lit("kivScene/Lights and Entities/Only draw lit objects", false);
    test::ScopedOption<bool> lights("kivScene/Occluders/Draw light occlusion volume", false);
    SceneOptions::SetDebugToolActive(true);
    m_host.Frame();
    m_host.m_held[kButtonLB] = true;
    m_host.Press(kButtonA);
    m_host.Press(kButtonY);
    EXPECT_EQ("unlit draw", m_host.m_labels[kButtonA]);
    m_host.m_held[kButtonLB] = false;
    EXPECT_TRUE(SceneOptions::OnlyDrawLitObjects());
    EXPECT_TRUE(SceneOptions::DrawLightOcclusionVolume());
    // The state's own keys were not taken: the main state is still there.
    m_host.Frame();
    EXPECT_STREQ("main", GetStateName());
    EXPECT_TRUE(IsActive());
}
} // namespace
} // namespace kiv
#endif
