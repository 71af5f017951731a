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
// save file of a slot, "save<slot>.dat" in the area "game", holds the saved
// image followed by the slot's 40-byte progress summary; "profile.dat" holds
// the profile buffer. Both are written and read synchronously.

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
    State GetState() const override { return kIdle; }
    void Update() override {}
    static const char* GameArea() { return "game"; }

    SaveManager();
    ~SaveManager() override;
    SaveManager(const SaveManager&) = delete;
    SaveManager& operator=(const SaveManager&) = delete;

private:
    bool MakePath(const char* area, const char* name, char* out) const;

    char m_folder[kMaxPathLength];
    static SaveManager* s_ptr;
};
