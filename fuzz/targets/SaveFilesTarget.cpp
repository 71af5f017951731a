// The save manager's files: every entry of the input is written into the
// save folder's game area under its name (when the manager would accept the
// name), then the game asks for them as the menus do: the profile (then
// applied), the progress summaries of the three slots, and each slot's save
// file; the newest file and the area's list are read too.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/FuzzFiles.h"

#include "GameWorld.h"
#include "SaveLoad/SaveLoad.h"
#include "zk8save/SaveManager.h"

#include "kivWorld/SaveGame.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
using namespace kiv;

std::string s_saveFilesFolder;

void SaveFilesRemoveFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(s_saveFilesFolder, ec);
}

SaveManager* SaveFilesSetUp()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_saves_XXXXXX").string();
    if (!::mkdtemp(&pattern[0]))
        return nullptr;
    s_saveFilesFolder = pattern;
    std::atexit(&SaveFilesRemoveFolder);
    SaveManager* manager = SaveManager::Create();
    if (!manager)
        return nullptr;
    manager->SetSaveFolder(s_saveFilesFolder.c_str());
    SaveLoad::Init();
    SaveLoad::Get()->RegisterSaveFileTypes();
    GameWorld::InstallSaveFileHooks(manager);
    GameWorld::SaveInit();
    return manager;
}

void SaveFilesCountName(const char*, void* context)
{
    ++*static_cast<uint32*>(context);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InitEnvironment();
    static SaveManager* s_manager = SaveFilesSetUp();
    if (!s_manager)
        fuzz::Finding("no save folder to work in");
    SaveManager& manager = *s_manager;
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(s_saveFilesFolder) / SaveManager::GameArea(), ec);

    const fuzz::FuzzFiles input(data, size);
    for (uint32 i = 0; i < input.GetCount(); ++i)
    {
        const fuzz::FuzzFile& f = input.Get(i);
        if (SaveManager::IsValidName(f.m_name.c_str()))
            manager.WriteFile(SaveManager::GameArea(), f.m_name.c_str(), f.m_data, f.m_size);
    }

    SaveLoad& saves = *SaveLoad::Get();
    saves.Reset();
    saves.RequestLoadProfile();
    saves.RequestLoadSaveInfo();
    for (int32 slot = 1; slot <= 3; ++slot)
        saves.RequestLoadGame(slot);
    for (uint32 frame = 0; frame < 64 && (saves.GetCurrentAction() != 0 || manager.GetState() != manager.kIdle);
         ++frame)
    {
        saves.Process();
        manager.Update();
    }
    SAVE_ApplyProfile();
    manager.GetNewestFile();
    uint32 listed = 0;
    manager.ListFiles(SaveManager::GameArea(), &SaveFilesCountName, &listed);
    saves.Reset();
    GameWorld::SaveClearMemory(true);
    return 0;
}
