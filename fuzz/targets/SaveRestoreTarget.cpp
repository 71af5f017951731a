// The world restored from a save: the input is the first part of a save
// file's image (the rest reads as zeros and the closing guard is in place),
// read through the save-game store into the saved area, which the restore
// checks whole; an accepted image replaces the live area, the level is loaded
// from it (every unit's instances born again from their saved blocks, dead
// ones left out, the stream layers and lights as saved), the focus walks the
// chain so units are dumped (their instances saved) and come back, and the
// game is saved again. Between inputs everything is unloaded and the save
// area cleared, so no input sees another's state.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/FuzzWorld.h"

#include "kivSave/SaveGameStore.h"
#include "kivSave/SaveInfo.h"
#include "kivSave/SaveProgressData.h"
#include "kivWorld/CrossReference.h"
#include "kivWorld/SaveGame.h"

#include <cstring>
#include <vector>

namespace
{
using namespace kiv;

// The save file of every slot: the current input's image.
class RestoreFuzzStore : public ISaveGameStore
{
public:
    RestoreFuzzStore() : m_image(SaveInfo::kImageBytes) {}
    void Take(const uint8* data, size_t size)
    {
        std::memset(m_image.data(), 0, m_image.size());
        std::memcpy(m_image.data(), data, size < m_image.size() ? size : m_image.size());
        const uint32 guard = SaveInfo::kGuard;
        std::memcpy(m_image.data() + SaveInfo::kGuardOffset, &guard, 4);
    }
    bool WriteGameSave(uint32, const void*, uint32, const SaveProgressData&) override { return true; }
    bool ReadGameSave(uint32, void* image, uint32 imageBytes, SaveProgressData* progress) override
    {
        if (imageBytes != m_image.size())
            return false;
        std::memcpy(image, m_image.data(), imageBytes);
        if (progress)
            std::memset(progress, 0, sizeof(*progress));
        return true;
    }
    bool WriteProfile(const void*, uint32) override { return true; }
    bool ReadProfile(void*, uint32) override { return false; }
    State GetState() const override { return kIdle; }
    void Update() override {}

private:
    std::vector<uint8> m_image;
};

RestoreFuzzStore* RestoreFuzzSetUp()
{
    if (!fuzz::FuzzWorld::Start())
        return nullptr;
    static RestoreFuzzStore s_store;
    ISaveGameStore::Set(&s_store);
    return &s_store;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InitEnvironment();
    static RestoreFuzzStore* s_store = RestoreFuzzSetUp();
    if (!s_store)
        fuzz::Finding("the world did not start");
    const uint32 hash = fuzz::InputHash(data, size);
    s_store->Take(data, size);

    if (SAVE_LoadGameFile(1) && SAVE_RestoreGame((hash & 1) != 0, false))
    {
        fuzz::FuzzWorld::LoadLevel(true);
        fuzz::FuzzWorld::FocusOn(1);
        fuzz::FuzzWorld::FocusOn(2);
        fuzz::FuzzWorld::FocusOn(1);
        SAVE_SaveGame(false, false);
        // A restore during play, as a death does: the units go, the saved
        // game comes back, the level loads from it.
        fuzz::FuzzWorld::Unload();
        if (SAVE_RestoreGame(false, (hash & 2) != 0))
            fuzz::FuzzWorld::LoadLevel(true);
    }
    fuzz::FuzzWorld::Unload();
    if (fuzz::FuzzWorld::GetInstanceCount() != 0)
        fuzz::Finding("instances outlived the units that held them");
    SAVE_ClearMemory(true);
    CrossReferenceHelper::ClearCrossReferences();
    return 0;
}
