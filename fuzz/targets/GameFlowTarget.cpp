// The game-flow resource: "GlobalGameFlow.drm" (the input) is loaded as the
// object the object list names, through the object manager and the real
// loader, and its record is taken by the game flow, which checks it whole;
// an accepted record is then walked as the menus and the level flow walk it
// (every game mode, its map list, names, bindings, the next map, loadouts,
// the mode's objects) and unloaded.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/MemoryFileSystem.h"

#include "GameFlow.h"

#include "kivFile/FileSystemStack.h"
#include "kivObjects/ObjectManager.h"
#include "kivResource/Resolve.h"

#include <cstring>

namespace
{
using namespace kiv;

const char kGameFlowFuzzList[] = "2\r\n2,GlobalGameFlow\r\n";

// What the menus and the level flow ask of a loaded record.
void GameFlowFuzzWalk(uint32 hash)
{
    GameFlowMapListEntry list[32];
    for (uint32 mode = 0; mode <= vuv::GameModeType_Max; ++mode)
    {
        const vuv::GameFlowGameMode* record = GameFlow::FindGameMode(mode);
        GameFlow::GetGameModeName(mode);
        GameFlow::GetGameModeDescription(mode);
        if (!record)
            continue;
        const uint32 maps = GameFlow::BuildMapList(list, 32, mode);
        for (uint32 i = 0; i < maps && i < 32; ++i)
        {
            GameFlow::GetMapRuleBindingId(mode, list[i].unitName);
            GameFlow::GetMapSettings(mode, list[i].binding);
        }
        GameFlow::SetGameModeAndBinding(mode, GameFlow::MakeBinding(GameFlow::kBaseGamePack, uint8(hash)));
        GameFlow::SetGameMode(mode);
        for (uint32 m = 0; m < 4; ++m)
        {
            if (!GameFlow::SetMapRuleBinding(GameFlow::MakeBinding(GameFlow::kBaseGamePack, uint8(m))))
                break;
            GameFlow::GetMapNameByIndex(m, record, (hash >> m) & 1);
            GameFlow::GetCurrentMapUnitName();
            GameFlow::GetCurrentRuleSet();
            GameFlow::AreModeObjectsLoaded(true);
            GameFlow::FindMapIndexByName(record, GameFlow::GetCurrentMapUnitName());
        }
        if (record->mapOrder == 0)
            while (GameFlow::AdvanceToNextMap())
            {
            }
        GameFlow::GetLoadout(uint16(hash >> 8));
        GameFlow::GetLoadout(5);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InitEnvironment();
    const uint32 hash = fuzz::InputHash(data, size);
    static fuzz::MemoryFileSystem s_files;
    s_files.Clear();
    s_files.SetChunkSize(256u << (hash % 8));
    s_files.Add("objectlist.txt", reinterpret_cast<const uint8*>(kGameFlowFuzzList),
                uint32(std::strlen(kGameFlowFuzzList)));
    s_files.Add("GlobalGameFlow.drm", data, uint32(size));
    g_pFS = &s_files;
    Resolve::Init("");
    ObjectManager::Create();
    ObjectManager::SetListDirectory(nullptr);
    ObjectManager::RegisterStandardFamilies();
    GameFlow::ResetForTests();
    if (ObjectManager::Init())
    {
        GameFlow::LoadGameFlowObject();
        if (GameFlow::GetGameFlowObject())
            GameFlowFuzzWalk(hash);
        GameFlow::UnloadGameFlowObject();
    }
    GameFlow::ResetForTests();
    ObjectManager::ReleaseAllObjects();
    for (uint32 i = 0; i < 100000 && s_files.IsBusy(); ++i)
        s_files.Update();
    if (s_files.IsBusy())
        fuzz::Finding("reads still run after the game flow was unloaded");
    ObjectManager::Destroy();
    Resolve::Shutdown();
    g_pFS = nullptr;
    return 0;
}
