#pragma once
// kiv::ISaveGameStore: what the engine's save sequence needs of the game's
// save manager (which sits above the engine and implements this): writing a
// slot's save file from the saved image and its progress summary, reading it
// back, and the profile file. Files are written so that nothing is ever lost:
// a temporary file, flushed, renamed over the old one.

#include "kivSys/Types.h"

namespace kiv
{
struct SaveProgressData;

class ISaveGameStore
{
public:
    enum State
    {
        kBusy = 0,
        kIdle = 1, // nothing in flight: a waiter stops waiting
    };

    virtual ~ISaveGameStore() {}
    // Writes the save file of `slot` (1..3): the image, then the summary.
    virtual bool WriteGameSave(uint32 slot, const void* image, uint32 imageBytes,
                               const SaveProgressData& progress) = 0;
    // Reads the save file of `slot` into `image` (exactly `imageBytes`) and
    // `progress`; false, with both untouched, when the file is missing, of
    // another size or unreadable.
    virtual bool ReadGameSave(uint32 slot, void* image, uint32 imageBytes, SaveProgressData* progress) = 0;
    virtual bool WriteProfile(const void* data, uint32 bytes) = 0;
    virtual bool ReadProfile(void* data, uint32 bytes) = 0;
    virtual State GetState() const = 0;
    virtual void Update() = 0;

    // The store in use (null until the game installs its save manager).
    static ISaveGameStore* Get();
    static void Set(ISaveGameStore* store);
};
} // namespace kiv
