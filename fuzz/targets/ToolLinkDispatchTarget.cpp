// Tool-link messages behind the framing (development build): the input is
// the byte stream from the PC tool; the link's frame reader cuts it into
// messages and each goes to every handler the game registers, in the game's
// order -- live resource update and live edit of design data (the loader's),
// the resource viewers, the script debugger, the pad vibration previews and
// stops (26-29), the tool's list window, the command line, the game's own
// messages, the instance selection and the scene debug tool -- over a running
// world (three units with their instances) and a scene with cells, lights and
// entities. Every few messages a frame passes: the link's frame senders, the
// handlers' per-frame work, the file system and the world's frame.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/FuzzWorld.h"
#include "fuzzsupport/MemoryFileSystem.h"

#if KIV_DEVELOPMENT
#include "GUIComm/GUIGameMessageHandler.h"
#include "debug/DebugCommandLine.h"

#include "contentwriter/CellGroupWriter.h"
#include "contentwriter/DrmBuilder.h"
#include "contentwriter/PadShockLibraryWriter.h"
#include "contentwriter/SceneLevels.h"
#include "kivFile/FileSystemStack.h"
#include "kivGUIComm/GUIFrameReader.h"
#include "kivGUIComm/GUIListTool.h"
#include "kivInput/PadShock.h"
#include "kivObjects/InstanceToolLink.h"
#include "kivRender/common/CommonRenderDevice.h"
#include "kivResource/MaterialViewer.h"
#include "kivResource/Resolve.h"
#include "kivResource/ResourceViewManager.h"
#include "kivResource/TextureViewer.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneDebugTool.h"
#include "kivScene/SceneLight.h"
#include "kivScript/DebugManager.h"
#include "kivScript/ScriptManager.h"
#include "kivSys/GUIComm.h"

#include <cstdlib>
#include <vector>

namespace
{
using namespace kiv;

// The link without a socket: replies are dropped, messages come from the input.
class DispatchFuzzLink : public GUIComm
{
public:
    DispatchFuzzLink() { m_connected = true; }
    bool Connect(char*) override { return true; }
    void Update() override {}
    void FlushUpload() override { ResetUpload(); }
    // The start of the link's update: what the senders send each frame.
    void BeginFrame()
    {
        ClearDeferredMessages();
        RunFrameSenders();
        ResetUpload();
    }
};

int DispatchFuzzCommandLine(const SkarnGuiMsg* header, const void* payload)
{
    return DebugCommandLine::Execute(header, payload);
}

int DispatchFuzzGameMessages(const SkarnGuiMsg* header, const void* payload)
{
    return GUIGameMessageHandler(header, payload);
}

void DispatchFuzzQuiet(const char*)
{
}

void DispatchFuzzPut32(std::vector<uint8>& b, size_t at, uint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8(v >> (8 * i));
}

// Design data that live edits can reach: resource 720 with its description
// (root 0xFEED of 12 bytes), and resource 721 without one.
void DispatchFuzzAddDesignData()
{
    std::vector<uint8> description(32, 0);
    DispatchFuzzPut32(description, 0, 1);
    DispatchFuzzPut32(description, 16, 0xFEED);
    DispatchFuzzPut32(description, 20, 12);
    content::DrmBuilder b;
    b.AddVUVSection("design", 720, 1, 3, std::vector<uint8>(12, 0x11), &description);
    b.AddVUVSection("plain", 721, 1, 3, std::vector<uint8>(8, 0x22));
    b.AddPointer("design", 20, "design", 24);
    b.AddPointer("design", 24, "design", 28);
    b.AddPointer("design", 40, "design", 0);
    const std::vector<uint8> drm = b.Build();
    fuzz::FuzzWorld::Files().Add("design.drm", drm.data(), uint32(drm.size()));
}

struct DispatchFuzzScene
{
    CommonRenderDevice m_device;
    Scene m_scene;
    std::vector<uint8> m_block;
    DispatchFuzzScene() : m_scene(&m_device)
    {
        content::CorridorLevelDesc corridor;
        corridor.numCells = 4;
        content::CellGroupDesc g = content::MakeCorridorLevel(corridor);
        g.cells[1].occluders.push_back(content::MakeAxisOccluder(500, "wall", 0, 35, -5, 5, -5, 0));
        m_block = content::WriteCellGroup(g);
        m_block.resize((m_block.size() + 15) & ~size_t(15));
        m_scene.AddCellGroup(m_block.data(), uint32(m_block.size()));
        SceneLight* light = m_scene.CreateLight(SceneLight::kPoint, 20.0f);
        light->SetName("lamp");
        light->SetEnabled(true);
        SceneEntity* entity = m_scene.CreateEntity();
        entity->SetName("thing");
    }
};

DispatchFuzzLink* DispatchFuzzSetUp()
{
    static DispatchFuzzLink s_link;
    g_guiComm = &s_link;
    // The world first: the loader takes the link's live update and live edit.
    if (!fuzz::FuzzWorld::Start() || !fuzz::FuzzWorld::LoadLevel(false))
        return nullptr;
    DispatchFuzzAddDesignData();
    s_link.AddCallback(&GUIListTool::OnShownMessage);
    ResourceViewManager::Create();
    TextureViewer::Create();
    MaterialViewer::Create();
    // The game does not start the script debugger yet; its requests are
    // handled as they would be once it does.
    ScriptManager::Create();
    DebugManager::Create();
    if (DebugManager::s_pInstance)
        DebugManager::s_pInstance->Start(true);
    PADSHOCK_Init();
    content::PadShockEffectDesc rumble;
    rumble.name = "rumble";
    content::PadShockChannel channel;
    channel.points = {{0.0f, 1.0f}, {0.5f, 0.0f}};
    rumble.channels.push_back(channel);
    content::PadShockLibraryWriter library;
    library.AddEffect(rumble);
    const std::vector<uint8_t> bytes = library.Build();
    PADSHOCK_LoadLibraryFromMemory("tool.tfb", bytes.data(), uint32(bytes.size()), true);
    DebugCommandLine::SetOutput(&DispatchFuzzQuiet);
    s_link.AddCallback(&DispatchFuzzCommandLine);
    s_link.AddCallback(&DispatchFuzzGameMessages);
    InstanceToolLink::Register();
    static DispatchFuzzScene* s_scene = new DispatchFuzzScene;
    SceneDebugTool::Connect(&s_scene->m_scene);
    return &s_link;
}

void DispatchFuzzFrame(DispatchFuzzLink& link)
{
    SceneDebugTool::ProcessComm();
    PADSHOCK_Update(1.0f / 30.0f);
    for (uint32 i = 0; i < 16 && g_pFS->IsBusy(); ++i)
        g_pFS->Update();
    fuzz::FuzzWorld::FocusOn(0);
    link.BeginFrame();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InitEnvironment();
    static DispatchFuzzLink* s_link = DispatchFuzzSetUp();
    if (!s_link)
        fuzz::Finding("the tool link's world did not start");
    DispatchFuzzLink& link = *s_link;
    static GUIFrameReader* s_reader = new GUIFrameReader;
    GUIFrameReader& reader = *s_reader;
    reader.Reset();
    // The design data come fresh for each input (an edit may switch their
    // live edit off).
    ResolveObject* design = Resolve::Load("design.drm");
    Resolve::WaitForLoad(design);
    link.BeginFrame();

    uint32 at = 0;
    uint32 messages = 0;
    while (at < size)
    {
        uint32 used = 0;
        const GUIFrameReader::Result r = reader.Take(data + at, uint32(size - at), used);
        at += used;
        if (r == GUIFrameReader::kMalformed)
            break;
        if (r != GUIFrameReader::kMessage)
        {
            if (used == 0)
                break;
            continue;
        }
        link.Dispatch(&reader.GetHeader(), reader.GetPayload());
        if (++messages % 4 == 0)
            DispatchFuzzFrame(link);
    }
    DispatchFuzzFrame(link);
    PADSHOCK_StopEffects(false);
    InstanceToolLink::ClearSelections();
    Resolve::ReleaseHandle(design);
    for (uint32 i = 0; i < 100000 && g_pFS->IsBusy(); ++i)
        g_pFS->Update();
    return 0;
}
#else
// The shipping build has no tool link.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t)
{
    return 0;
}
#endif
