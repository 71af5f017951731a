#pragma once
// SaveManager: the save manager's storage, as far as the game's core uses it
// so far: whole files in named areas of the user's save folder, written
// atomically (temporary file, flush, rename) and read back whole. The save
// game kinds, slots, profile and cloud back-ends join it later.
//
// File names come from game data and the UI: only plain names are accepted
// (letters, digits, '_', '-', '.', not starting with '.', below 64
// characters); anything else is refused with a logged line.
//
// It is also the engine's store of save games (kiv::ISaveGameStore): the
// save file of a slot, "save<slot>.dat" in the area "game" (the registered game
// kind's name once the kinds are registered, "savegame01.sav"), holds the
// saved image followed by the slot's 40-byte progress summary; "profile.dat"
// ("profile.pro") holds the profile buffer. Both are written and read
// synchronously.
//
// Requests (SaveGame, LoadGame, DeleteGame) run as the save manager's status
// says: the request sets a busy status, the next Update does the file work and
// sets Ready, or Failure when it failed. Each registered kind of save file has
// a name base with one integer field, an extension, a file count and a request
// buffer; a kind's data come from its hooks (the world's save area for game
// saves, once installed), else from the kind's request buffer.

#include "kivSave/SaveGameStore.h"
#include "kivSys/Types.h"

class SaveManager : public kiv::ISaveGameStore
{
public:
    enum
    {
        kMaxNameLength = 63,
        kMaxPathLength = 1024,
        // Largest file ReadFile accepts (a damaged or foreign file is refused).
        kMaxFileBytes = 16 * 1024 * 1024,
    };

    // Creates the manager (asserts "0 == s_ptr") with the default folder
    // "<user data>/MIPO/saves" and installs it as the engine's save store.
    static SaveManager* Create();
    static void Destroy();
    static SaveManager* Get() { return s_ptr; }

    // Replaces the save folder (tests use a temporary folder).
    void SetSaveFolder(const char* path);
    const char* GetSaveFolder() const { return m_folder; }

    // True when `name` is a plain file name.
    static bool IsValidName(const char* name);
    // Atomically replaces <folder>/<area>/<name>, creating the folders.
    bool WriteFile(const char* area, const char* name, const void* data, kiv::uint32 size);
    // The whole file in a block of the default allocator (the caller frees
    // it) and its size; null when missing, unreadable or too large.
    kiv::uint8* ReadFile(const char* area, const char* name, kiv::uint32* size);
    bool DeleteFile(const char* area, const char* name);
    // Calls `visit` per file of the area; the count, 0 for a missing area.
    kiv::uint32 ListFiles(const char* area, void (*visit)(const char* name, void* context), void* context);
    // Free bytes where the area lives (0 when unknown).
    kiv::uint64 GetFreeBytes(const char* area);

    // kiv::ISaveGameStore. Slots are 1..3; a file of any other size than
    // image + summary is refused (logged) and nothing is copied out.
    bool WriteGameSave(kiv::uint32 slot, const void* image, kiv::uint32 imageBytes,
                       const kiv::SaveProgressData& progress) override;
    bool ReadGameSave(kiv::uint32 slot, void* image, kiv::uint32 imageBytes, kiv::SaveProgressData* progress) override;
    bool WriteProfile(const void* data, kiv::uint32 bytes) override;
    bool ReadProfile(void* data, kiv::uint32 bytes) override;
    State GetState() const override { return m_status == kStatusReady || m_status == kStatusUnready ? kIdle : kBusy; }
    // Once per frame: finishes the pending request.
    void Update() override;
    static const char* GameArea() { return "game"; }

    // Kinds of save file and the request status.
    enum SaveFileKind
    {
        kKindGame = 0,
        kKindScreenshot = 1,
        kKindProfile = 2,
        kNumKinds = 3,
    };
    enum Status
    {
        kStatusUnknown = 0,
        kStatusUnready = 1,
        kStatusReady = 2,
        kStatusCheckingData = 3,
        kStatusSaving = 4,
        kStatusLoading = 5,
        kStatusLoadRestoreWait = 6,
        kStatusMessageWait = 7,
        kStatusDone = 8,
        kStatusFailure = 9,
        kStatusReturnToMainMenu = 10,
        kStatusDeleting = 11,
    };
    enum MessageStatus
    {
        kMessageNone = 0,
        kMessageDisplaying = 1,
        kMessageResponse = 2,
    };
    // The owner of one kind's files: `save` writes file `index` (through this
    // manager's store), `load` reads it; false when it failed. Null hooks
    // write and read the kind's request buffer.
    struct KindHooks
    {
        bool (*save)(kiv::uint32 index);
        bool (*load)(kiv::uint32 index);
    };
    static const char* GetStatusName(kiv::int32 status);
    static const char* GetKindName(kiv::int32 kind);
    // `nameBase` holds one integer field for the file index.
    void RegisterSaveFileType(kiv::int32 kind, const char* nameBase, const char* extension, kiv::uint32 files,
                              kiv::uint32 bufferBytes, bool kindFlag);
    bool IsKindRegistered(kiv::int32 kind) const;
    // The file name of `index` of a kind; false for an unregistered kind or an
    // index outside the kind's files.
    bool FormFileName(kiv::int32 kind, kiv::uint32 index, char* out, kiv::uint32 capacity) const;
    void SetKindHooks(kiv::int32 kind, const KindHooks& hooks);
    void SaveGame(kiv::uint32 index, kiv::int32 kind, bool autosave, bool createNew);
    // A game load of index 5, 6 or 7 loads only the save information of
    // save file 1, 2 or 3 (its progress summary).
    void LoadGame(kiv::uint32 index, kiv::int32 kind);
    // The progress summary stored with save file `slot` (1..3); false when the
    // file is missing or not a save file of this format (nothing copied).
    bool ReadSaveInfo(kiv::uint32 slot, kiv::SaveProgressData* progress);
    void DeleteGame(kiv::uint32 index, kiv::int32 kind);
    bool HasSaveFile(kiv::uint32 index) const;
    bool HasProfile() const;
    // The game file with the latest modification time, -1 when there is none.
    kiv::int32 GetNewestFile() const;
    Status GetStatus() const { return m_status; }
    void ResetStatus() { m_status = kStatusReady; }
    MessageStatus GetMessageStatus() const { return m_messageStatus; }
    void UpdateMessageStatus(MessageStatus status) { m_messageStatus = status; }
    // The two profile-loaded flags (set by a finished profile load).
    void ClearProfileLoadedFlags();
    bool IsProfileLoaded() const { return m_profileLoaded[0] && m_profileLoaded[1]; }
    // The request record: one buffer per kind (its registered size, allocated
    // on first use); Reset releases them.
    kiv::uint8* GetRequestBuffer(kiv::int32 kind, kiv::uint32* size);
    void SetRequestBufferUsed(kiv::int32 kind, kiv::uint32 used);
    void ResetRequestRecord();

    SaveManager();
    ~SaveManager() override;
    SaveManager(const SaveManager&) = delete;
    SaveManager& operator=(const SaveManager&) = delete;

private:
    bool MakePath(const char* area, const char* name, char* out) const;
    bool RunPending();
    bool WriteKindFile(kiv::int32 kind, kiv::uint32 index);
    bool ReadKindFile(kiv::int32 kind, kiv::uint32 index);

    struct KindInfo
    {
        char nameBase[32];
        char extension[8];
        kiv::uint32 files;
        kiv::uint32 bufferBytes;
        bool flag;
        bool registered;
        KindHooks hooks;
        kiv::uint8* buffer;
        kiv::uint32 bufferUsed;
    };
    struct PendingRequest
    {
        kiv::int32 op; // 0 none, 1 save, 2 load, 3 delete
        kiv::int32 kind;
        kiv::uint32 index;
    };

    char m_folder[kMaxPathLength];
    KindInfo m_kinds[kNumKinds];
    PendingRequest m_pending;
    Status m_status;
    MessageStatus m_messageStatus;
    bool m_profileLoaded[2];
    static SaveManager* s_ptr;
};
