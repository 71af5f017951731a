#include "SaveLoad/SaveLoad.h"

#include "GameWorld.h"
#include "GameOptions.h"
#include "ui/MenuManager.h"
#include "ui/NotificationDisplayManager.h"
#include "ui/UiMenuStateManager.h"
#include "zk8save/SaveManager.h"

#include "kivGameShell/Benchmark.h"
#include "kivSave/SaveProgressData.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

#include <cstring>

SaveLoad* SaveLoad::s_instance = nullptr;

namespace
{
bool s_chapterReplay = false;

void ShowSaveMessage(const char* stringName)
{
    NotificationDisplayManager* notifications = NotificationDisplayManager::Get();
    if (notifications)
        notifications->AddInfoMessage(0, nullptr, 1, MenuManager::Get()->LocalizeString(stringName));
    kiv::DebugPrintf("[Save/Load] %s\n", stringName);
}

// The record served for bad file values, built on first use.
kiv::SaveProgressData* DefaultProgressRecord()
{
    static kiv::SaveProgressData s_record;
    static bool s_built = false;
    if (!s_built)
    {
        std::memset(&s_record, 0, sizeof(s_record));
        kiv::SaveProgressData::InitDateTime(s_record.dateTime);
        s_built = true;
    }
    return &s_record;
}

// Clears the fields a save info load fills again.
void ClearProgressFields(kiv::SaveProgressData* record)
{
    std::memset(record->dateTime, 0, 8);
    record->playTimeSeconds = 0;
    record->region = 0;
    record->completion = 0.0f;
}

SaveManager* SaveManagerOrAssert()
{
    SaveManager* manager = SaveManager::Get();
    KIV_ASSERT_MSG(manager != nullptr, "0 != s_ptr");
    return manager;
}
} // namespace

kiv::SaveProgressData* GetSaveProgressDataForFile(kiv::int32 saveFileEnum)
{
    if (saveFileEnum >= 5 && saveFileEnum <= 7)
        return GameWorld::GetProgressDataForSlot(kiv::uint32(saveFileEnum - 4));
    KIV_ASSERTF(false, "GetSaveProgressDataForFile called with bad file enum! (%d)", saveFileEnum);
    return DefaultProgressRecord();
}

SaveLoad::SaveLoad()
    : m_bProcessingRequest(false), m_actionInProgress(false), m_savesBlocked(false), m_createNewGameFile(false),
      m_createNewProfileFile(false), m_gameSaveCorrupted(false), m_queue()
{
}

SaveLoad::~SaveLoad()
{
}

void SaveLoad::Init()
{
    if (!s_instance)
        s_instance = KIV_NEW(SaveLoad, kiv::kMemTagMisc);
}

void SaveLoad::Shutdown()
{
    if (!s_instance)
        return;
    KIV_ASSERT_MSG(!s_instance->m_bProcessingRequest, "!m_bProcessingRequest");
    s_instance->m_queue.clear();
    if (SaveManager::Get())
        SaveManager::Get()->ResetRequestRecord();
    KIV_DELETE(s_instance);
    s_instance = nullptr;
}

void SaveLoad::SetChapterReplay(bool on)
{
    s_chapterReplay = on;
}

void SaveLoad::RegisterSaveFileTypes()
{
    SaveManager* manager = SaveManagerOrAssert();
    if (!manager)
        return;
    manager->RegisterSaveFileType(SaveManager::kKindGame, "savegame%02d", ".sav", 10, 0x80000, true);
    manager->RegisterSaveFileType(SaveManager::kKindScreenshot, "Screenshot%03d", ".ss", 100, 0x80000, false);
    manager->RegisterSaveFileType(SaveManager::kKindProfile, "profile", ".pro", 1, 0, true);
    manager->ResetRequestRecord();
}

bool SaveLoad::IsSavingSuppressed(bool gameSave) const
{
    if (s_chapterReplay || m_savesBlocked || !GameOptions::GoToMainMenu().Get())
        return true;
    return gameSave && kiv::Benchmark::IsRunning();
}

void SaveLoad::QueueAction(kiv::int32 code, kiv::int32 argument, bool flag, bool toBack)
{
    const Action action = {code, argument, flag};
    if (toBack)
        m_queue.push_back(action);
    else
        m_queue.push_front(action);
}

void SaveLoad::RequestSaveGame(bool autosave)
{
    if (IsSavingSuppressed(true))
        return;
    // The primary profile's slot; profiles come with the progression system.
    const kiv::int32 slot = 1;
    QueueAction(kActionSaveGame, slot, autosave, true);
}

void SaveLoad::RequestSaveProfile()
{
    if (IsSavingSuppressed(false))
        return;
    QueueAction(kActionSaveProfile, 0, true, true);
}

bool SaveLoad::RequestLoadGame(kiv::int32 slot)
{
    QueueAction(kActionLoadGame, slot, false, true);
    return true;
}

void SaveLoad::RequestLoadProfile()
{
    if (SaveManager* manager = SaveManagerOrAssert())
        manager->ClearProfileLoadedFlags();
    QueueAction(kActionLoadProfile, 0, false, true);
}

void SaveLoad::RequestLoadSaveInfo()
{
    SaveManager* manager = SaveManagerOrAssert();
    bool queued = false;
    for (kiv::int32 n = 1; n <= 3; ++n)
    {
        ClearProgressFields(GameWorld::GetProgressDataForSlot(kiv::uint32(n)));
        if (manager && manager->HasSaveFile(kiv::uint32(n)))
        {
            QueueAction(kActionLoadSaveInfo, n + 4, false, true);
            queued = true;
        }
    }
    if (!queued && UiMenuStateManager::Get())
        UiMenuStateManager::Get()->AcceptCurrentState();
}

void SaveLoad::RequestCreateNewFile(kiv::int32 saveFileEnum)
{
    if (saveFileEnum == 0)
        m_createNewProfileFile = true;
    else if (saveFileEnum >= 1 && saveFileEnum <= 3)
        m_createNewGameFile = true;
    else
        KIV_ASSERTF(false, "Unhandled SaveFileEnum [%d] in SaveLoad::RequestCreateNewFile", saveFileEnum);
}

bool SaveLoad::IsSaveGamePending() const
{
    return !m_queue.empty() && m_queue.front().code == kActionSaveGame;
}

bool SaveLoad::IsSaveProfilePending() const
{
    return !m_queue.empty() && m_queue.front().code == kActionSaveProfile;
}

kiv::int32 SaveLoad::GetCurrentAction() const
{
    return m_queue.empty() ? 0 : m_queue.front().code;
}

void SaveLoad::Reset()
{
    m_createNewGameFile = false;
    m_createNewProfileFile = false;
    m_savesBlocked = false;
    m_queue.clear();
    m_bProcessingRequest = false;
    m_actionInProgress = false;
    if (SaveManager::Get())
        SaveManager::Get()->ResetStatus();
    GameWorld::ClearSaveRequests();
}

void SaveLoad::ClearFlags()
{
    m_createNewGameFile = false;
    m_createNewProfileFile = false;
    m_savesBlocked = false;
}

void SaveLoad::Dispatch(const Action& action)
{
    SaveManager* manager = SaveManagerOrAssert();
    if (!manager)
        return;
    switch (action.code)
    {
    case kActionSaveGame:
        manager->SaveGame(kiv::uint32(action.argument), SaveManager::kKindGame, action.flag, m_createNewGameFile);
        m_createNewGameFile = false;
        break;
    case kActionSaveProfile:
        manager->SaveGame(0, SaveManager::kKindProfile, true, m_createNewProfileFile);
        m_createNewProfileFile = false;
        break;
    case kActionLoadGame:
        m_gameSaveCorrupted = false;
        manager->LoadGame(kiv::uint32(action.argument), SaveManager::kKindGame);
        break;
    case kActionLoadProfile:
        manager->LoadGame(0, SaveManager::kKindProfile);
        break;
    case kActionLoadSaveInfo:
        manager->LoadGame(kiv::uint32(action.argument), SaveManager::kKindGame);
        break;
    default:
        break;
    }
}

void SaveLoad::ReportFailure(const Action& action)
{
    switch (action.code)
    {
    case kActionSaveGame:
    case kActionSaveProfile:
        break;
    case kActionLoadGame:
        m_gameSaveCorrupted = true;
        ShowSaveMessage("Error_Save_Game_Corrupted");
        break;
    case kActionLoadProfile:
        ShowSaveMessage("Error_Save_Profile_Corrupted");
        break;
    case kActionLoadSaveInfo:
        GetSaveProgressDataForFile(action.argument)->flag = 1;
        break;
    default:
        KIV_ASSERTF(false, "SaveLoad failure processing received unimplemented action code [%d]", action.code);
        break;
    }
}

void SaveLoad::Process()
{
    SaveManager* manager = SaveManager::Get();
    if (!manager)
        return;
    const SaveManager::Status status = manager->GetStatus();
    if (status == SaveManager::kStatusLoadRestoreWait)
    {
        if (!m_bProcessingRequest)
        {
            m_bProcessingRequest = true;
            if (manager->GetMessageStatus() == SaveManager::kMessageDisplaying)
                manager->UpdateMessageStatus(SaveManager::kMessageResponse);
        }
        return;
    }
    m_bProcessingRequest = false;

    if (status == SaveManager::kStatusFailure)
    {
        manager->ResetStatus();
        if (m_queue.empty())
        {
            KIV_ASSERT_MSG(false, "SaveLoad has a failure save status, but no actions in the queue.");
            return;
        }
        // The failed action stays at the front, still in progress: the next
        // call finds Ready and removes it.
        ReportFailure(m_queue.front());
        return;
    }

    if (status != SaveManager::kStatusReady)
        return;
    if (m_actionInProgress && !m_queue.empty())
    {
        const kiv::int32 finished = m_queue.front().code;
        m_queue.pop_front();
        if (finished == kActionLoadSaveInfo && (m_queue.empty() || m_queue.front().code != kActionLoadSaveInfo) &&
            UiMenuStateManager::Get())
            UiMenuStateManager::Get()->AcceptCurrentState();
    }
    m_actionInProgress = false;
    while (!m_queue.empty())
    {
        const Action action = m_queue.front();
        if (action.code < kActionSaveGame || action.code > kActionLoadSaveInfo)
        {
            m_queue.pop_front();
            KIV_ASSERTF(false, "SaveLoad received unimplemented action code [%d]", action.code);
            continue;
        }
        m_actionInProgress = true;
        Dispatch(action);
        break;
    }
}

namespace
{
const char* FileTypeName(int type)
{
    return SaveManager::GetKindName(type);
}
} // namespace

void SaveLoad::TestSaveFile()
{
    const int file = GameOptions::LoadFileNumber().Get();
    const int type = GameOptions::LoadFileType().Get();
    kiv::DebugPrintf("[Save/Load] Test Save file %d (type %s)\n", file, FileTypeName(type));
    SaveManager* manager = SaveManager::Get();
    if (!manager)
        return;
    if (type == SaveManager::kKindGame)
        manager->SaveGame(kiv::uint32(file), SaveManager::kKindGame, false, false);
    else if (type == SaveManager::kKindScreenshot)
        manager->SaveGame(kiv::uint32(file), SaveManager::kKindScreenshot, false, true);
    else if (type == SaveManager::kKindProfile)
        manager->SaveGame(0, SaveManager::kKindProfile, true, false);
}

void SaveLoad::TestLoadFile()
{
    const int file = GameOptions::LoadFileNumber().Get();
    const int type = GameOptions::LoadFileType().Get();
    kiv::DebugPrintf("[Save/Load] Test Load file %d (type %s)\n", file, FileTypeName(type));
    if (type == SaveManager::kKindGame && s_instance)
        s_instance->QueueAction(kActionLoadGame, file, false, true);
    else if (type == SaveManager::kKindScreenshot && SaveManager::Get())
        SaveManager::Get()->LoadGame(kiv::uint32(file), SaveManager::kKindScreenshot);
    else if (type == SaveManager::kKindProfile && s_instance)
        s_instance->RequestLoadProfile();
}

void SaveLoad::TestLoadNewestFile()
{
    const int type = GameOptions::LoadFileType().Get();
    const kiv::int32 newest = SaveManager::Get() ? SaveManager::Get()->GetNewestFile() : -1;
    kiv::DebugPrintf("[Save/Load] Test Load file %d (type %s)\n", newest, FileTypeName(type));
    if (type == SaveManager::kKindGame)
    {
        if (s_instance && newest >= 0)
            s_instance->QueueAction(kActionLoadGame, newest, false, true);
    }
    else if (type == SaveManager::kKindScreenshot)
        kiv::DebugPrintf("TestLoadNewest not supported for screenshot files\n");
    else if (type == SaveManager::kKindProfile)
        kiv::DebugPrintf("TestLoadNewest not supported for profile files\n");
}

void SaveLoad::TestDeleteFile()
{
    const int file = GameOptions::LoadFileNumber().Get();
    const int type = GameOptions::LoadFileType().Get();
    kiv::DebugPrintf("[Save/Load] Test Delete file %d (type %s)\n", file, FileTypeName(type));
    if (SaveManager::Get())
        SaveManager::Get()->DeleteGame(kiv::uint32(file), type);
}

#if KIV_DEVELOPMENT
namespace
{
void RunTestSave(kiv::CommandOption*)
{
    SaveLoad::TestSaveFile();
}
void RunTestLoad(kiv::CommandOption*)
{
    SaveLoad::TestLoadFile();
}
void RunTestLoadNewest(kiv::CommandOption*)
{
    SaveLoad::TestLoadNewestFile();
}
void RunTestDelete(kiv::CommandOption*)
{
    SaveLoad::TestDeleteFile();
}
kiv::CommandOption s_testSaveFile("kivSave/TEST Save File", &RunTestSave);
kiv::CommandOption s_testLoadFile("kivSave/TEST Load File", &RunTestLoad);
kiv::CommandOption s_testLoadNewest("kivSave/TEST Load Newest File", &RunTestLoadNewest);
kiv::CommandOption s_testDeleteFile("kivSave/TEST Delete File", &RunTestDelete);
} // namespace
#endif
