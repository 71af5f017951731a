#pragma once
// SaveLoad: the game's single queue of save and load requests. Game code and
// menus append an action; once per frame Process hands the front action to the
// save manager, waits until the save manager is ready again, removes the
// action and starts the next one, so at most one action is with the save
// manager at any time. It also registers the three save file kinds, answers
// the save manager's load-restore wait, reports corrupted saves to the player
// and provides the development build's save test commands.
// Singleton (Init / Shutdown); main thread only.

#include "kivSys/List.h"
#include "kivSys/Types.h"

namespace kiv
{
struct SaveProgressData;
}

class SaveLoad
{
public:
    enum ActionCode : kiv::int32
    {
        kActionSaveGame = 1,
        kActionSaveProfile = 2,
        kActionLoadGame = 3,
        kActionLoadProfile = 4,
        kActionLoadSaveInfo = 5,
    };
    struct Action
    {
        kiv::int32 code;
        kiv::int32 argument;
        bool flag;
    };

    // Creates the singleton when there is none.
    static void Init();
    // Asserts "!m_bProcessingRequest", empties the queue and frees the object.
    static void Shutdown();
    static SaveLoad* Get() { return s_instance; }

    // Registers game ("savegame%02d" ".sav", 10 files, 524288 bytes), screenshot
    // ("Screenshot%03d" ".ss", 100 files) and profile ("profile" ".pro").
    void RegisterSaveFileTypes();
    // Once per frame.
    void Process();

    void RequestSaveGame(bool autosave);
    void RequestSaveProfile();
    bool RequestLoadGame(kiv::int32 slot);
    void RequestLoadProfile();
    void RequestLoadSaveInfo();
    void RequestCreateNewFile(kiv::int32 saveFileEnum);
    bool IsSaveGamePending() const;
    bool IsSaveProfilePending() const;
    kiv::int32 GetCurrentAction() const;
    void QueueAction(kiv::int32 code, kiv::int32 argument, bool flag, bool toBack);
    void Reset();
    void ClearFlags();
    void SetSavesBlocked(bool blocked) { m_savesBlocked = blocked; }
    bool AreSavesBlocked() const { return m_savesBlocked; }
    bool IsGameSaveCorrupted() const { return m_gameSaveCorrupted; }
    bool IsProcessingRequest() const { return m_bProcessingRequest; }
    bool IsActionInProgress() const { return m_actionInProgress; }
    kiv::uint32 GetQueueLength() const { return m_queue.size(); }

    // The chapter-replay flag of the chapter select menu (set by the menus).
    static void SetChapterReplay(bool on);

    // Development commands (also registered as command options).
    static void TestSaveFile();
    static void TestLoadFile();
    static void TestLoadNewestFile();
    static void TestDeleteFile();

    SaveLoad();
    ~SaveLoad();

private:
    SaveLoad(const SaveLoad&) = delete;
    SaveLoad& operator=(const SaveLoad&) = delete;

    bool IsSavingSuppressed(bool gameSave) const;
    void Dispatch(const Action& action);
    void ReportFailure(const Action& action);

    bool m_bProcessingRequest;
    bool m_actionInProgress;
    bool m_savesBlocked;
    bool m_createNewGameFile;
    bool m_createNewProfileFile;
    bool m_gameSaveCorrupted;
    kiv::List<Action> m_queue;

    static SaveLoad* s_instance;
};

// 5, 6, 7: the progress data of slots 1, 2, 3; anything else is reported and
// gives the default record.
kiv::SaveProgressData* GetSaveProgressDataForFile(kiv::int32 saveFileEnum);
// Runs the world frames and dumps before an in-game level load.
void DoDumpAllLevelsAndInstances();
