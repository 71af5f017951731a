// Runnable files ("Design\Runnables\<name>.drm"): the input is the runnable
// the game is told to start with. Loading the level at unit "a" loads it and
// checks it whole; an accepted one gives the unit its world-state lists (the
// objects they name stay out of the world), its starting checkpoint and its
// persistent values, with the profile's object variants mapped in on every
// other input (chapter replay). The focus then moves to the next unit (the
// first one stays in), and everything is unloaded.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/FuzzWorld.h"
#include "fuzzsupport/MemoryFileSystem.h"

#include "kivWorld/RunnableManager.h"

namespace
{
using namespace kiv;

// The sticky store only counts what it is given.
class RunnableFuzzStore : public IPersistentValueStore
{
public:
    void SetValue(uint16, uint32, uint32, ValueType type, uint32) override
    {
        if (type < kBool || type > kFloat)
            fuzz::Finding("a persistent value of an unknown type reached the store");
        ++m_values;
    }
    uint32 m_values = 0;
};

uint16 RunnableFuzzVariant(uint16 objectId)
{
    return uint16(objectId * 3u + 1u);
}

bool RunnableFuzzSetUp()
{
    if (!fuzz::FuzzWorld::Start())
        return false;
    RunnableManager::CreateInstance();
    static RunnableFuzzStore s_store;
    RunnableManager::SetPersistentValueStore(&s_store);
    return RunnableManager::GetInstance() != nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InitEnvironment();
    static const bool s_ready = RunnableFuzzSetUp();
    if (!s_ready)
        fuzz::Finding("the world did not start");
    const uint32 hash = fuzz::InputHash(data, size);
    fuzz::FuzzWorld::Files().Add("Design\\Runnables\\fuzz.drm", data, uint32(size));
    RunnableManager::SetChapterReplay((hash & 1) != 0, &RunnableFuzzVariant);
    RunnableManager* runnable = RunnableManager::GetInstance();
    runnable->SetRunnable("fuzz");
    if (fuzz::FuzzWorld::LoadLevel(false))
    {
        fuzz::FuzzWorld::FocusOn(1);
    }
    fuzz::FuzzWorld::Unload();
    if (fuzz::FuzzWorld::GetInstanceCount() != 0)
        fuzz::Finding("instances outlived the units that held them");
    // The next input's runnable replaces this one; nothing may still point
    // into it.
    runnable->SetRunnable("");
    runnable->LoadRunnable();
    return 0;
}
