// The built sample world read back through the game's own file systems and
// loaders, in both forms: the loose files (variant list for the texts) and
// the archive (index, parts, language archives, resource files whose
// sections come one by one out of the compressed section area).
#include "BootSupport.h"

#include "kivFile/FileOptions.h"
#include "kivFile/FileSystemStack.h"
#include "kivFile/MultiLanguageDadezArchiveFileSystem.h"
#include "kivLocale/DataPaths.h"
#include "kivLocale/LocalizationTable.h"
#include "kivMovie/MovieContainer.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectManager.h"
#include "kivResource/DadezSectionFSLayer.h"
#include "kivResource/DadezSectionLoader.h"
#include "kivResource/IdMap.h"
#include "kivResource/Resolve.h"
#include "kivScript/GarbageCollector.h"
#include "kivScript/GlobalEnum.h"
#include "kivScript/GlobalEnumDatabase.h"
#include "kivScript/Package.h"
#include "kivScript/PackageBinaryLoader.h"
#include "kivScript/ScriptManager.h"
#include "kivScript/ScriptSection.h"
#include "kivScript/ScriptType.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/StreamComponent.h"
#include "kivWorld/InstanceMaster.h"
#include "kivWorld/IntroManager.h"
#include "kivWorld/SceneLayer.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/ScenePortal.h"
#include "kivWorld/Stream.h"
#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/unit/LevelData.h"
#include "kivSys/Alloc.h"
#include "kivSys/SymbolManager.h"
#include "kivSys/TraceLog.h"
#include "script/NativeScriptTypes.h"
#include "script/NsCoreBase.h"
#include "script/NsTriggerVolumeBase.h"
#include "script/ScriptGameGlobals.h"
#include "testsupport/AssertRecorder.h"
#include "testsupport/FileSystemPump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

namespace kiv
{
namespace
{
using test::Form;
enum : uint32
{
    // The world's script classes (content/scripts/Sample.txt).
    kWorldGlobals = 0xD00001,
    kDoorTrigger = 0xD00002,
};
class SampleWorldLoadTest : public ::testing::TestWithParam<Form>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, getcwd(m_cwd, sizeof(m_cwd)));
        ASSERT_EQ(0, chdir(KIV_GAMEDATA)) << KIV_GAMEDATA;
        const bool archive = GetParam() == Form::kArchive;
        FileOptions::UseThreadedFileSystem().Set(true);
        FileOptions::AllowDadezArchive().Set(true);
        InitFileSystem();
        ASSERT_TRUE(MountArchives(archive));
        InitUpperFileSystem();
        if (archive)
        {
            ASSERT_TRUE(FileOptions::AllowDadezArchive().Get()) << "the index was not found";
            InitDadezSectionLayer(DadezSectionFSLayer::Create(g_pFS));
        }
        ASSERT_TRUE(SetPlatformConfig("PC-W", archive));
        Resolve::Init(GetDataRoot());
    }

    void TearDown() override
    {
        if (g_pFS)
            g_pFS->Synchronize();
        if (ScriptManager::TryGet())
        {
            ScriptManager::Delete();
            PackageBinaryLoader::Shutdown();
        }
        if (SymbolManager::s_instance)
            SymbolManager::ReleaseInstance();
        LocalizationTable::Unload();
        Resolve::Shutdown();
        DadezSectionLoader::Reset();
        ShutdownFileSystem();
        FileOptions::AllowDadezArchive().Set(true);
        SetPlatformConfig("", false);
        EXPECT_EQ(0, chdir(m_cwd));
    }

    // A file below the asset root ("GeneratedData\GameAssets\PC-W\" loose,
    // "PC-W\" with the archive).
    std::string AssetPath(const char* name) const
    {
        return std::string(GetParam() == Form::kArchive ? "PC-W\\" : "GeneratedData\\GameAssets\\PC-W\\") + name;
    }

    ResolveObject* LoadResource(const char* name)
    {
        char path[256];
        EXPECT_NE(nullptr, MakeDRMPath(path, sizeof(path), name));
        ResolveObject* object = Resolve::Load(path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, 3);
        EXPECT_NE(nullptr, object) << path;
        if (!object)
            return nullptr;
        EXPECT_TRUE(test::PumpFileSystemUntil([object] { return Resolve::IsFullyLoaded(object); })) << path;
        EXPECT_FALSE(object->HasFailed()) << path;
        return object;
    }

    char m_cwd[1024];
};

TEST_P(SampleWorldLoadTest, TextsLoadInEveryLanguage)
{
    // The archive holds the texts in the language archives only.
    if (GetParam() == Form::kArchive)
        MultiLanguageDadezArchiveFileSystem::SetArchiveLanguages(0, 0);
    ASSERT_TRUE(LocalizationTable::Exists());
    ASSERT_TRUE(LocalizationTable::Load());
    EXPECT_STREQ("Velmora", LocalizationTable::GetFixedString(0));
    EXPECT_STREQ("PLAY", LocalizationTable::GetFixedString(16));
    EXPECT_STREQ("INVALID STRING ID", LocalizationTable::GetFixedString(6)) << "an empty fixed text has no string";
    const uint32 strings = LocalizationTable::GetNumStrings();
    EXPECT_GT(strings, 22u);
    if (GetParam() == Form::kLoose)
    {
        // Loose files: the variant list picks the table by the file system's
        // mask, one bit per language.
        g_pFS->SetSpecMask(1u << 1);
        ASSERT_TRUE(LocalizationTable::Load());
        g_pFS->SetSpecMask(1);
    }
    else
    {
        MultiLanguageDadezArchiveFileSystem::SetArchiveLanguages(1, 1);
        ASSERT_TRUE(LocalizationTable::Load());
        MultiLanguageDadezArchiveFileSystem::SetArchiveLanguages(-1, -1);
    }
    EXPECT_STREQ("JOUER", LocalizationTable::GetFixedString(16));
    EXPECT_EQ(strings, LocalizationTable::GetNumStrings()) << "every language lists the same texts";
}

TEST_P(SampleWorldLoadTest, ScriptsLinkWithTheSymbolTable)
{
    // Read through the stack (the file system installs the reader).
    SymbolManager::LoadIdFile(AssetPath("symbol.ids").c_str());
    ASSERT_NE(nullptr, SymbolManager::s_instance);
    ASSERT_NE(nullptr, ScriptManager::Create());
    ASSERT_TRUE(ScriptSection::Install());
    ResolveObject* object = LoadResource("Sample");
    ScriptType* globals = ScriptSection::FindScriptById(kWorldGlobals);
    ScriptType* trigger = ScriptSection::FindScriptById(kDoorTrigger);
    ASSERT_NE(nullptr, globals);
    ASSERT_NE(nullptr, trigger);
    EXPECT_TRUE(globals->IsValid());
    EXPECT_TRUE(trigger->IsValid());
    EXPECT_STREQ("WorldGlobals", globals->GetName().str.c_str());
    // The world's package, and the native classes' packages that come with it.
    const struct
    {
        const char* package;
        uint32 types;
    } kPackages[] = {{"Sample", 3}, {"code/game/script/game/game", 5}, {"code/game/script/core/core", 1}};
    for (const auto& p : kPackages)
    {
        SCOPED_TRACE(p.package);
        Package* package = ScriptManager::Get()->GetPackage(Symbol(p.package, true));
        ASSERT_NE(nullptr, package);
        EXPECT_EQ(p.types, package->GetNumTypes());
    }
    if (object)
        Resolve::ReleaseHandle(object);
    test::PumpFileSystemUntil([] { return !g_pFS->IsBusy(); });
    g_pFS->Synchronize();
    EXPECT_EQ(0u, ScriptManager::Get()->GetNumPackages());
}

// The game-globals script on its native class: started, it runs a thread that
// the script manager updates once a frame, counting frames and printing the
// count every 300; released, its thread goes with it.
TEST_P(SampleWorldLoadTest, TheGameGlobalsScriptCountsFramesOnItsNativeClass)
{
    SymbolManager::LoadIdFile(AssetPath("symbol.ids").c_str());
    GarbageCollector::Init();
    ASSERT_NE(nullptr, ScriptManager::Create());
    RegisterNativeScriptTypes();
    ASSERT_TRUE(ScriptSection::Install());
    ResolveObject* object = LoadResource("Sample");
    {
        test::ScopedTraceCapture trace;
        ScriptGameGlobals::Create();
        ScriptGameGlobals* holder = ScriptGameGlobals::Get();
        ASSERT_NE(nullptr, holder);
        EXPECT_FALSE(holder->CreateScriptObject(0x123)) << "no such script";
        EXPECT_NE(std::string::npos, trace.Text().find("Could not find GameGlobals script."));
        ASSERT_TRUE(holder->CreateScriptObject(kWorldGlobals));
        NsCoreBase* globals = dynamic_cast<NsCoreBase*>(holder->GetScriptObject());
        ASSERT_NE(nullptr, globals) << "objects of the class are objects of its native base";
        EXPECT_NE(nullptr, globals->m_thread) << "a running object has its thread";
        EXPECT_EQ(1u, ScriptManager::Get()->GetNumThreads());
        EXPECT_EQ(1u, globals->GetMemberValue("frames").m_value) << "the start runs to the first frame's end";
        for (int frame = 0; frame < 299; ++frame)
            ScriptManager::Get()->Update(1.0f / 30.0f);
        EXPECT_EQ(300u, globals->GetMemberValue("frames").m_value);
        // The stamp is the trace's frame count, which other tests in the program may
        // have advanced: expect the one it reads now.
        char expected[64];
        std::snprintf(expected, sizeof(expected), "[ScriptLog] <fr%06u> world: frames 300\n", unsigned(TraceGetFrame()));
        EXPECT_NE(std::string::npos, trace.Text().find(expected)) << trace.Text();
        ScriptGameGlobals::Destroy();
        EXPECT_EQ(nullptr, ScriptGameGlobals::TryGet());
        EXPECT_EQ(0u, ScriptManager::Get()->GetNumThreads()) << "the stop ends the thread";
    }
    GarbageCollectorPtr()->CollectUntilStable();
    EXPECT_EQ(0u, GarbageCollectorPtr()->NumObjects());
    if (object)
        Resolve::ReleaseHandle(object);
    test::PumpFileSystemUntil([] { return !g_pFS->IsBusy(); });
    g_pFS->Synchronize();
    ScriptManager::Delete();
    PackageBinaryLoader::Shutdown();
    GarbageCollector::Shutdown();
}

// The trigger-volume natives on an unbound object of the door trigger's class:
// each switch sets or clears its own bit; tracking an instance that does not
// exist fails with the script log's line.
TEST_P(SampleWorldLoadTest, TriggerVolumeNativesSwitchTheirOwnBits)
{
    SymbolManager::LoadIdFile(AssetPath("symbol.ids").c_str());
    GarbageCollector::Init();
    ASSERT_NE(nullptr, ScriptManager::Create());
    RegisterNativeScriptTypes();
    ASSERT_TRUE(ScriptSection::Install());
    ResolveObject* object = LoadResource("Sample");
    {
        ScriptType* type = ScriptSection::FindScriptById(kDoorTrigger);
        ASSERT_NE(nullptr, type);
        GCRoot<ScriptObject> made(
            ScriptManager::Get()->CreateObject(type->GetPackageName(), type->GetName().nocaseStr));
        NsTriggerVolumeBase* volume = dynamic_cast<NsTriggerVolumeBase*>(made.Get());
        ASSERT_NE(nullptr, volume);
        EXPECT_EQ(uint32(NsTriggerVolumeBase::kOptionsAtStart), volume->m_flags)
            << "a new volume fires for players only";
        struct Case
        {
            NativeFunction set;
            NativeFunction get;
            uint32 bit;
        } kCases[] = {
            {&NsTriggerVolumeBase::SetPlayerTrigger, &NsTriggerVolumeBase::GetPlayerTrigger, 1u << 31},
            {&NsTriggerVolumeBase::SetInstanceTrigger, &NsTriggerVolumeBase::GetInstanceTrigger, 1u << 30},
            {&NsTriggerVolumeBase::SetRemotePlayerTrigger, &NsTriggerVolumeBase::GetRemotePlayerTrigger, 1u << 29},
            {&NsTriggerVolumeBase::SetFlaggedPlayerTrigger, &NsTriggerVolumeBase::GetFlaggedPlayerTrigger, 1u << 24},
        };
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(c.bit);
            const uint32 others = volume->m_flags & ~c.bit;
            for (uint32 on : {1u, 0u, 0x100u /* only the low byte counts */})
            {
                uint32 arg = on;
                c.set(volume, 1, &arg, nullptr);
                uint8 answer = 0xAA;
                c.get(volume, 0, nullptr, &answer);
                EXPECT_EQ((on & 0xFF) != 0 ? 1 : 0, answer);
                EXPECT_EQ((on & 0xFF) != 0, (volume->m_flags & c.bit) != 0);
                EXPECT_EQ(others, volume->m_flags & ~c.bit) << "the other bits stay";
            }
        }
        test::ScopedTraceCapture trace;
        uint32 introId = 4242;
        uint8 tracked = 0xAA;
        NsTriggerVolumeBase::StartTrackingInstance(volume, 1, &introId, &tracked);
        EXPECT_EQ(0, tracked);
        EXPECT_NE(std::string::npos, trace.Text().find("?: StartTrackingInstance failed!\n")) << trace.Text();
    }
    GarbageCollectorPtr()->CollectUntilStable();
    EXPECT_EQ(0u, GarbageCollectorPtr()->NumObjects());
    if (object)
        Resolve::ReleaseHandle(object);
    test::PumpFileSystemUntil([] { return !g_pFS->IsBusy(); });
    g_pFS->Synchronize();
    ScriptManager::Delete();
    PackageBinaryLoader::Shutdown();
    GarbageCollector::Shutdown();
}

TEST_P(SampleWorldLoadTest, EnumerationsListTheWorldsEvents)
{
    if (GlobalEnumDatabase::Get())
        GlobalEnumDatabase::Destroy();
    GlobalEnumDatabase::Create();
    char path[256];
    ASSERT_NE(nullptr, CopyPathText(path, sizeof(path), GetDataRoot()));
    GlobalEnumDatabase::Load((std::string(GetDataRoot()) + "globalenum_database").c_str());
    ASSERT_NE(nullptr, GlobalEnumDatabase::Get());
    EXPECT_TRUE(GlobalEnumDatabase::Get()->IsLoaded());
    EXPECT_TRUE(GlobalEnum::Exists(GlobalEnum::ComputeHash("event", "door_opened"), "event"));
    EXPECT_TRUE(GlobalEnum::Exists(GlobalEnum::ComputeHash("event", "brassmoth_ping"), "event"));
    EXPECT_FALSE(GlobalEnum::Exists(GlobalEnum::ComputeHash("event", "no_such_event"), "event"));
    EXPECT_TRUE(GlobalEnum::Exists(GlobalEnum::ComputeHash("DoorState", "open"), nullptr));
    GlobalEnumDatabase::Destroy();
}

TEST_P(SampleWorldLoadTest, EveryObjectOfTheListLoads)
{
    ObjectManager::Create();
    ObjectManager::SetListDirectory(nullptr);
    ObjectManager::RegisterStandardFamilies();
    ASSERT_TRUE(ObjectManager::Init());
    const char* const kNames[] = {"player",        "GlobalGameFlow", "generalbank", "globalsoundinfo",
                                  "globalaniminfo", "fx_weather",     "globaluiinfo", "globaldebuginfo",
                                  "crate",          "barrel",         "door",         "doortrigger",
                                  "signpost"};
    for (const char* name : kNames)
    {
        SCOPED_TRACE(name);
        const uint32 id = ObjectManager::FindObjectIDByName(name);
        ASSERT_NE(0u, id);
        ObjectManager::LoadObject(id);
        EXPECT_TRUE(test::PumpFileSystemUntil([id] { return ObjectManager::GetLoadedObject(id) != nullptr; }));
    }
    // The game flow's record: one game mode with the world's three maps.
    const Object* flow = ObjectManager::GetLoadedObject(ObjectManager::FindObjectIDByName("GlobalGameFlow"));
    ASSERT_NE(nullptr, flow);
    ObjectManager::ReleaseAllObjects();
    test::PumpFileSystemUntil([] { return !g_pFS->IsBusy(); });
    g_pFS->Synchronize();
    ObjectManager::Destroy();
}

TEST_P(SampleWorldLoadTest, UnitListNamesTheUnits)
{
    IdMap* map = IdMap::Create();
    ASSERT_NE(nullptr, map);
    ASSERT_TRUE(map->Load(AssetPath("unitlist.ids").c_str()));
    char name[64];
    EXPECT_STREQ("unit_a", map->GetText(name, sizeof(name), 1, false));
    EXPECT_STREQ("benchmark", map->GetText(name, sizeof(name), 3, false));
    IdMap::Destroy(map);
}

TEST_P(SampleWorldLoadTest, MovieAndItsSubtitlesAreWhereThePlayerLooks)
{
    uint32 size = 0;
    uint8* movie = LoadFile("movies\\intro.bik", nullptr, kMemTagMisc, &size);
    ASSERT_NE(nullptr, movie);
    MovieContainerInfo info;
    const char* why = nullptr;
    EXPECT_TRUE(ParseMovieContainer(movie, size, size, &info, &why)) << (why ? why : "");
    Alloc::GetDefaultAllocator()->Free(movie);
    uint8* script = LoadFile("local\\localization\\movies\\intro.sch", nullptr, kMemTagMisc, &size);
    ASSERT_NE(nullptr, script);
    const std::string text(reinterpret_cast<const char*>(script), size);
    Alloc::GetDefaultAllocator()->Free(script);
    EXPECT_NE(std::string::npos, text.find("lang_english = \"\\(0.200)The courtyard was quiet.\\n"));
    EXPECT_NE(std::string::npos, text.find("lang_french = "));
}

TEST_P(SampleWorldLoadTest, UnitsStreamInJoinAndIntroduceTheirIntros)
{
    ObjectManager::Create();
    ObjectManager::SetListDirectory(nullptr);
    ObjectManager::RegisterStandardFamilies();
    ASSERT_TRUE(ObjectManager::Init());
    InstanceManager::Get().Init();
    StreamLayerManager::Create();
    SceneLayer::CreateScene(1);
    InstanceMaster::InstallWorldBirths();
    STREAM_Init(true);

    StreamUnit* a = STREAM_LevelLoadAndInit("unit_a", false);
    ASSERT_NE(nullptr, a);
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_EQ(1, a->StreamUnitID);
    // The courtyard's portal brings the hall in with the level; the hall joins
    // where the two portals meet.
    auto frames = [](const std::function<bool()>& done) {
        return test::PumpFileSystemUntil([&] {
            STREAM_PollLoadQueue();
            STREAM_ProcessIntroductions(0);
            return done();
        });
    };
    ASSERT_TRUE(frames([] {
        StreamUnit* b = StreamUnit::FindByName("unit_b");
        return b && b->IsLoaded();
    }));
    StreamUnit* b = StreamUnit::FindByName("unit_b");
    EXPECT_EQ(2, b->StreamUnitID);
    EXPECT_EQ(b, a->level->terrain->streamPortals[0].destination);
    EXPECT_EQ(a, b->level->terrain->streamPortals[0].destination);
    EXPECT_FLOAT_EQ(40.0f, b->GetTranslation().x);
    // Every intro outside a stream layer that is off becomes an instance, but
    // the player's (the player manager brings the player in): the courtyard's
    // crates, barrel, door and door trigger (the signpost's night layer is not
    // active), the hall's two crates.
    auto inUnit = [](int32 unitId) {
        uint32 n = 0;
        for (Instance* i = InstanceManager::Get().GetFirst(); i; i = InstanceManager::Get().GetNext(i))
            if (const StreamComponent* sc = i->GetStreamComponent())
                n += sc->m_currentUnit == unitId ? 1u : 0u;
        return n;
    };
    EXPECT_TRUE(frames([&] { return inUnit(1) == 5 && inUnit(2) == 2; }))
        << "a: " << inUnit(1) << " b: " << inUnit(2);

    // Their scene cells: the courtyard's yard (four sub-cells) and gate half,
    // the hall (two sub-cells, 40 units east with its unit); the gate's portal
    // into the hall is bound now that both units are in, and the wall beside
    // the gate is an occluder.
    Scene* scene = SceneLayer::GetScene();
    ASSERT_NE(nullptr, scene);
    const struct
    {
        uint16 id;
        const char* name;
        float x;
        uint32 subCells;
        uint32 portals;
    } kCells[] = {{101, "yard", 5.0f, 4, 1}, {102, "gate", 30.0f, 1, 2}, {201, "hall", 50.0f, 2, 1}};
    for (const auto& c : kCells)
    {
        SCOPED_TRACE(c.name);
        SceneCell* cell = scene->GetCell(c.id);
        ASSERT_NE(nullptr, cell);
        EXPECT_STREQ(c.name, cell->GetName());
        EXPECT_EQ(cell, scene->FindCell(Vector3(c.x, 0.0f, 1.0f, 0.0f)));
        EXPECT_EQ(c.subCells, cell->GetNumSubCells());
        EXPECT_EQ(c.portals, cell->GetNumStaticPortals());
    }
    ScenePortalRecord* intoHall = scene->GetCell(102)->GetStaticPortal(1);
    ASSERT_NE(nullptr, intoHall);
    EXPECT_EQ(scene->GetCell(201), intoHall->m_pTarget);
    EXPECT_EQ(scene->GetCell(102), scene->GetCell(101)->GetStaticPortal(0)->m_pTarget);
    EXPECT_TRUE(scene->IsOccluderEnabled(901));

    STREAM_Shutdown();
    IntroManager::Get().Clear();
    SceneLayer::DestroyScene();
    StreamLayerManager::Destroy();
    InstanceManager::Get().Shutdown();
    ObjectManager::ReleaseAllObjects();
    test::PumpFileSystemUntil([] { return !g_pFS->IsBusy(); });
    g_pFS->Synchronize();
    ObjectManager::Destroy();
}

INSTANTIATE_TEST_SUITE_P(BothForms, SampleWorldLoadTest, ::testing::Values(Form::kLoose, Form::kArchive), test::FormTestName);
} // namespace
} // namespace kiv
