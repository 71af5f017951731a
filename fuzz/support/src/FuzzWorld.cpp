#include "fuzzsupport/FuzzWorld.h"

#include "fuzzsupport/MemoryFileSystem.h"

#include "contentbuild/Objects.h"
#include "contentbuild/SourceFile.h"
#include "contentwriter/ObjectWriter.h"
#include "contentwriter/UnitWriter.h"

#include "kivFile/FileSystemStack.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/ObjectManager.h"
#include "kivResource/Resolve.h"
#include "kivSave/SaveInfo.h"
#include "kivWorld/InstanceMaster.h"
#include "kivWorld/IntroManager.h"
#include "kivWorld/SaveGame.h"
#include "kivWorld/SceneLayer.h"
#include "kivWorld/Stream.h"
#include "kivWorld/StreamFocus.h"
#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/StreamUnit.h"

#include <string>

namespace kiv
{
namespace fuzz
{
namespace
{
enum : uint16
{
    kWorldCrate = 1,
    kWorldBarrel = 2,
};

const char kWorldObjectList[] = "2\r\n1,crate\r\n2,barrel\r\n";

// The objects, as the content build compiles their sources.
const char kWorldCrateSource[] = "[object crate]\nid 1\nfamily 3\nradius 0.75\nflags 0 16\nmodel 1 1\n\n"
                                 "[physical]\nrigid yes\n\n[drawable]\nmodel 0\n\n"
                                 "[health]\nhitpoints 50\nstate intact 1.0\nstate cracked 0.5\nstate broken 0.0 halt\n\n"
                                 "[damage]\ntype 14\namount 10\n";
const char kWorldBarrelSource[] = "[object barrel]\nid 2\nfamily 3\nradius 0.6\nmodel 1 1\n\n[drawable]\nmodel 0\n\n"
                                  "[health]\nhitpoints 30\nstate whole 1.0\nstate burnt 0.0 halt\n\n"
                                  "[flammable]\nburn 4 6\n";

bool WorldAddObject(MemoryFileSystem& files, const char* source)
{
    contentbuild::SourceFile file;
    contentbuild::WorldInfo world;
    contentbuild::ObjectInfo info;
    content::Bytes drm;
    std::string error;
    if (!file.Parse("object", source) || !contentbuild::CompileObject(file, world, drm, info, error))
        return false;
    files.Add(info.m_name + ".drm", drm.data(), uint32(drm.size()));
    return true;
}

content::UnitIntroDesc WorldIntro(uint16 object, uint32 uniqueId, float x, float y, int32 layer)
{
    content::UnitIntroDesc in;
    in.intro.uniqueId = uniqueId;
    in.intro.objectId = object;
    in.intro.position[0] = x;
    in.intro.position[1] = y;
    in.intro.streamLayer = layer;
    in.name = (object == kWorldCrate ? "crate" : "barrel") + std::to_string(uniqueId);
    return in;
}

struct WorldLink
{
    int16 unitId;
    const char* name;
    int16 ownSignal;
    int16 toSignal;
    float x;
};

// A unit of the chain: a portal (with its streaming signal and signal
// record) to each neighbour; the neighbours load with the unit.
content::UnitDesc WorldUnit(const char* name, int32 id, const std::vector<WorldLink>& links)
{
    content::UnitDesc d;
    d.name = name;
    d.unitId = id;
    d.toolId = 7;
    content::TerrainGroupDesc origin;
    origin.levelId = uint32(id + 1);
    d.terrainGroups.push_back(origin);
    d.signalTerrainGroup = 0;
    for (uint32 i = 0; i < links.size(); ++i)
    {
        const WorldLink& l = links[i];
        content::UnitPortalDesc p;
        p.destination = l.name;
        p.signalId = l.ownSignal;
        p.toSignalId = l.toSignal;
        p.streamId = l.unitId;
        p.signalIndex = int16(i);
        p.position.x = l.x;
        d.portals.push_back(p);
        content::UnitStreamingSignalDesc s;
        s.unit2 = l.unitId;
        s.uniqueId = l.toSignal;
        s.loadOnLevelLoad = true;
        d.streamingSignals.push_back(s);
        content::UnitSignalRecordDesc r;
        r.name = std::string(name) + "_to_" + l.name;
        r.signalId = l.ownSignal;
        d.signalRecords.push_back(r);
    }
    return d;
}

bool WorldWriteFiles(MemoryFileSystem& files)
{
    files.Add("objectlist.txt", reinterpret_cast<const uint8*>(kWorldObjectList), sizeof(kWorldObjectList) - 1);
    if (!WorldAddObject(files, kWorldCrateSource) || !WorldAddObject(files, kWorldBarrelSource))
        return false;
    const content::Bytes list = content::UnitList({"a", "b", "c"});
    files.Add("objlist.dat", list.data(), uint32(list.size()));

    content::UnitDesc a = WorldUnit("a", 0, {{1, "b", 10, 20, 100.0f}});
    content::UnitStreamLayerDesc props;
    props.name = "props";
    props.activeByDefault = true;
    a.layers.push_back(props);
    // Intros are ordered by stream layer, the unit's own (-1) first.
    for (uint32 i = 0; i < 2; ++i)
        a.intros.push_back(WorldIntro(kWorldCrate, FuzzWorld::kFirstCrateId + i, 10.0f * float(i), 5.0f, -1));
    a.intros.push_back(WorldIntro(kWorldBarrel, FuzzWorld::kFirstCrateId + 10, 50.0f, -5.0f, -1));
    for (uint32 i = 2; i < 4; ++i)
        a.intros.push_back(WorldIntro(kWorldCrate, FuzzWorld::kFirstCrateId + i, 10.0f * float(i), 5.0f, 0));

    content::UnitDesc b = WorldUnit("b", 1, {{0, "a", 20, 10, 0.0f}, {2, "c", 21, 30, 100.0f}});
    for (uint32 i = 0; i < 3; ++i)
        b.intros.push_back(WorldIntro(kWorldCrate, 2000 + i, 10.0f * float(i), -5.0f, -1));
    content::UnitLightGroupDesc hall;
    hall.name = "hall";
    b.lightGroups.push_back(hall);
    content::UnitLightDesc lamp;
    lamp.name = "lamp";
    lamp.position.x = 5.0f;
    lamp.unitGroupUnit = 1;
    lamp.unitGroupIndex = 0;
    content::UnitLightDesc sun = lamp;
    sun.name = "sun";
    sun.type = 2; // directional
    sun.unitGroupUnit = 0;
    sun.globalGroup = 3;
    b.lights = {lamp, sun};

    content::UnitDesc c = WorldUnit("c", 2, {{1, "b", 30, 21, 0.0f}});
    c.intros.push_back(WorldIntro(kWorldBarrel, 3000, 5.0f, 0.0f, -1));
    c.intros.push_back(WorldIntro(kWorldCrate, 3001, 15.0f, 0.0f, -1));

    uint32 section = 100;
    for (const content::UnitDesc* u : {&a, &b, &c})
    {
        const content::Bytes drm = content::UnitDrm(*u, section++);
        if (drm.empty())
            return false;
        files.Add(u->name + ".drm", drm.data(), uint32(drm.size()));
    }
    const content::Bytes layer = content::StreamLayerDrm(0x400, 7);
    files.Add("StreamLayers\\a_props.drm", layer.data(), uint32(layer.size()));
    return true;
}

bool s_worldStarted = false;
bool s_worldReady = false;
} // namespace

MemoryFileSystem& FuzzWorld::Files()
{
    static MemoryFileSystem* s_files = new MemoryFileSystem;
    return *s_files;
}

bool FuzzWorld::Start()
{
    if (s_worldStarted)
        return s_worldReady;
    s_worldStarted = true;
    MemoryFileSystem& files = Files();
    if (!WorldWriteFiles(files))
        return false;
    g_pFS = &files;
    Resolve::Init("");
    ObjectManager::Create();
    ObjectManager::SetListDirectory(nullptr);
    ObjectManager::RegisterStandardFamilies();
    if (!ObjectManager::Init())
        return false;
    InstanceManager::Get().Init();
    StreamLayerManager::Create();
    SceneLayer::CreateScene(1);
    InstanceMaster::InstallWorldBirths();
    SAVE_Init();
    STREAM_Init(true);
    s_worldReady = true;
    return true;
}

bool FuzzWorld::RunFrames(uint32 limit)
{
    for (uint32 frame = 0; frame < limit; ++frame)
    {
        g_pFS->Update();
        STREAM_PollLoadQueue();
        STREAM_ProcessIntroductions(0);
        if (!g_pFS->IsBusy() && STREAM_AreAllStreamsLoadedAndIntrosReady(true))
            return true;
    }
    return false;
}

bool FuzzWorld::LoadLevel(bool fromSavedState)
{
    STREAM_ClearLastLevelName();
    if (!STREAM_LevelLoadAndInit("a", fromSavedState))
        return false;
    RunFrames(kMaxFrames);
    return StreamUnit::FindByName("a") != nullptr;
}

void FuzzWorld::Unload()
{
    STREAM_DumpAllUnits(-1, false);
    STREAM_FreeDumpedUnits();
    RunFrames(kMaxFrames);
    InstanceManager::Get().RemoveQueuedInstances();
}

void FuzzWorld::FocusOn(int32 unitId)
{
    StreamFocus& focus = StreamFocus::GetInstance();
    focus.ClearPoints();
    focus.AddFocusPoint(Vector3(), unitId);
    focus.Update();
    STREAM_ProcessFocusChange();
    STREAM_PollLoadQueue();
    STREAM_FreeDumpedUnits();
    RunFrames(kMaxFrames);
}

void FuzzWorld::Play(uint32 seed)
{
    InstanceManager& instances = InstanceManager::Get();
    for (uint32 i = 0; i < 4; ++i)
    {
        Instance* crate = instances.FindByIntroUniqueID(kFirstCrateId + i);
        if (!crate)
            continue;
        if ((seed >> i) & 1)
            Instance::Kill(crate);
        else
            crate->position = Vector3(float(i), float(seed & 15), 2.0f, 0.0f);
    }
    instances.RemoveQueuedInstances();
    if (Object* crate = ObjectManager::GetLoadedObject(kWorldCrate))
        InstanceMaster::BirthObject(nullptr, crate, int32(seed % 2), Vector3(150.0f, 7.0f, 0.0f, 0.0f),
                                    Vector3(0.0f, 0.25f, 0.0f, 0.0f), nullptr);
    RunFrames(8);
}

uint32 FuzzWorld::GetInstanceCount()
{
    return InstanceManager::Get().GetCount();
}

std::vector<uint8> FuzzWorld::SaveImage()
{
    SAVE_SaveGame(false, false);
    const SaveInfo* saved = SAVE_GetSavedSaveInfo();
    if (!saved)
        return std::vector<uint8>();
    const uint8* image = static_cast<const uint8*>(saved->GetImage());
    return std::vector<uint8>(image, image + SaveInfo::kBlockAreaOffset + saved->GetUsedBytes());
}
} // namespace fuzz
} // namespace kiv
