// Saving and restoring a full save area (0x80000 bytes, near full with a
// realistic mix of blocks: the game-specific block, level blocks, unit load
// states, global blocks, and thousands of saved instances of the three
// instance kinds) through the engine and the game's save manager: the save
// (global blocks rewritten, holes compacted, the image copied into the saved
// area, the save file written to a temporary file, flushed and renamed over
// the old one) and the restore (the file read into scratch, the image checked
// whole, the saved area replaced, the world's blocks restored).
// Reference, in the same run and interleaved with it: the same number of
// bytes written with plain write + fsync + rename and read back with read.
// Goal: "ratio" = engine time / plain time <= 1.5.
#include "kivWorld/SaveGame.h"

#include "kivSave/SaveInfo.h"
#include "kivSave/SaveProgressData.h"
#include "kivSave/SavedBlock.h"
#include "kivObjects/InstanceManager.h"
#include "zk8save/SaveManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace kiv;
using Clock = std::chrono::steady_clock;

// A global block of a fixed size written and restored by the save sequence.
struct FixedOwner : ISaveBlockOwner
{
    FixedOwner(uint32 bytes, bool sticky) : m_bytes(bytes), m_sticky(sticky) {}
    uint32 GetSaveSize() override { return m_bytes; }
    void Write(void* block, uint32 bytes) override
    {
        uint8* p = static_cast<uint8*>(block);
        std::memset(p + 8, 0x5A, bytes - 8);
        if (m_sticky)
        {
            // A count and as many 24-byte entries as the block holds.
            const uint32 count = (bytes - 12) / 24;
            std::memcpy(p + 8, &count, 4);
        }
    }
    void Restore(const void* block, uint32 bytes) override
    {
        benchmark::DoNotOptimize(block);
        benchmark::DoNotOptimize(bytes);
    }
    uint32 m_bytes;
    bool m_sticky;
};

class SaveWorld
{
public:
    SaveWorld()
    {
        char pattern[] = "save_bench_XXXXXX";
        m_dir = mkdtemp(pattern) ? pattern : ".";
        InstanceManager::Get().Init();
        SaveManager::Create()->SetSaveFolder(m_dir.c_str());
        for (uint32 kind : {uint32(SAVED_ID_STICKY_BOOLS), uint32(SAVED_ID_STICKY_INTS), uint32(SAVED_ID_STICKY_FLOATS),
                            uint32(SAVED_ID_MISSIONOBJECTIVES), uint32(SAVED_ID_REGIONDATA),
                            uint32(SAVED_ID_PLAYERDATA), uint32(SAVED_ID_CAMPSITES), uint32(SAVED_ID_MAP)})
            SAVE_SetBlockOwner(kind, &m_owners[m_numOwners++]);
        SAVE_Init();
        Fill();
    }
    ~SaveWorld()
    {
        SAVE_Shutdown();
        SaveManager::Destroy();
        InstanceManager::Get().Shutdown();
        std::string cmd = "rm -rf '" + m_dir + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", m_dir.c_str());
    }
    const std::string& Dir() const { return m_dir; }

    // Play between saves: some saved instances come back into the world
    // (their blocks deleted), others leave it (new blocks).
    void Play(uint32 round)
    {
        SaveInfo* info = SAVE_GetCurrentSaveInfo();
        for (uint32 i = 0; i < 64; ++i)
        {
            const uint32 id = 1 + (round * 64 + i) % m_numInstances;
            if (SavedBlock* b = info->FindIntroInstanceBlock(id))
                info->DeleteBlock(b);
            AddIntroInstance(id);
        }
    }

private:
    void AddIntroInstance(uint32 id)
    {
        SaveInfo* info = SAVE_GetCurrentSaveInfo();
        // Moved and turned, with 24 bytes of component state.
        SavedIntroInstanceBlock* b =
            reinterpret_cast<SavedIntroInstanceBlock*>(info->AllocBlock(SAVED_ID_INSTANCE_WITH_INTRO, 32 + 24 + 24));
        if (!b)
            return;
        b->introUniqueId = id;
        b->homeUnit = id % 40;
        b->hasPosition = 1;
        b->hasRotation = 1;
        b->componentSize = 24;
    }
    void Fill()
    {
        SaveInfo* info = SAVE_GetCurrentSaveInfo();
        for (uint32 unit = 0; unit < 40; ++unit)
        {
            SavedLevelBlock* level =
                reinterpret_cast<SavedLevelBlock*>(info->AllocBlock(SAVED_ID_LEVEL, 16 + 16 * 12));
            level->unitId = unit;
            level->numBsps = 12;
        }
        // Instances that left the world: with intros, without, small ones.
        uint32 id = 1;
        while (info->GetFreeBytes() > 60000)
        {
            AddIntroInstance(id);
            if (id % 3 == 0)
            {
                SavedInstanceBlock* b =
                    reinterpret_cast<SavedInstanceBlock*>(info->AllocBlock(SAVED_ID_INSTANCE, 60 + 32));
                b->introUniqueId = GameSpecificBlock::kFirstRuntimeUniqueId + id;
                b->objectId = 1 + id % 50;
                b->currentUnit = b->homeUnit = id % 40;
                b->componentSize = 32;
            }
            if (id % 5 == 0)
            {
                SavedSmallInstanceBlock* b =
                    reinterpret_cast<SavedSmallInstanceBlock*>(info->AllocBlock(SAVED_ID_SMALL_INSTANCE, 20 + 8));
                b->introUniqueId = 100000 + id;
                b->componentSize = 8;
            }
            if (id % 7 == 0)
                info->SetDead(200000 + id, true);
            ++id;
        }
        m_numInstances = id - 1;
    }

    std::string m_dir;
    FixedOwner m_owners[8] = {FixedOwner(2052, true),  FixedOwner(1020, true),  FixedOwner(1020, true),
                              FixedOwner(4096, false), FixedOwner(1536, false), FixedOwner(3072, false),
                              FixedOwner(512, false),  FixedOwner(8192, false)};
    uint32 m_numOwners = 0;
    uint32 m_numInstances = 0;
};

// write + fsync + rename, then read back.
void PlainWriteAndRead(const std::string& dir, const std::vector<uint8>& bytes, std::vector<uint8>& back)
{
    const std::string tmp = dir + "/plain.tmp";
    const std::string final = dir + "/plain.dat";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0)
        std::fprintf(stderr, "plain write failed\n");
    ::close(fd);
    if (::rename(tmp.c_str(), final.c_str()) != 0)
        std::fprintf(stderr, "plain rename failed\n");
    fd = ::open(final.c_str(), O_RDONLY);
    back.resize(bytes.size());
    if (fd < 0 || ::read(fd, back.data(), back.size()) != ssize_t(back.size()))
        std::fprintf(stderr, "plain read failed\n");
    ::close(fd);
    benchmark::DoNotOptimize(back.data());
}

void BM_SaveAndRestoreFullArea(benchmark::State& state)
{
    SaveWorld world;
    SaveInfo* current = SAVE_GetCurrentSaveInfo();
    const std::vector<uint8> plain(SaveInfo::kImageBytes + sizeof(SaveProgressData), 0x33);
    std::vector<uint8> back;
    double engine = 0.0, reference = 0.0;
    uint32 round = 0;
    bool ok = true;
    for (auto _ : state)
    {
        world.Play(round++);
        const auto t0 = Clock::now();
        SAVE_SaveGame(false, false);
        const bool w = SAVE_WriteGameFile(1);
        const bool l = SAVE_LoadGameFile(1);
        const bool r = SAVE_RestoreGame(true, false);
        ok = w && l && r && ok;
        const auto t1 = Clock::now();
        PlainWriteAndRead(world.Dir(), plain, back);
        const auto t2 = Clock::now();
        engine += std::chrono::duration<double>(t1 - t0).count();
        reference += std::chrono::duration<double>(t2 - t1).count();
    }
    if (!ok)
        state.SkipWithError("a save or restore failed");
    const double n = double(state.iterations());
    state.counters["used KiB"] = double(current->GetUsedBytes()) / 1024.0;
    state.counters["engine ms"] = engine / n * 1e3;
    state.counters["plain ms"] = reference / n * 1e3;
    state.counters["ratio"] = reference > 0.0 ? engine / reference : 0.0;
}
BENCHMARK(BM_SaveAndRestoreFullArea)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The in-memory part alone (no file): what a save costs the frame it runs in.
void BM_SaveInMemory(benchmark::State& state)
{
    SaveWorld world;
    uint32 round = 0;
    double check = 0.0;
    char reason[SaveInfo::kReasonBytes];
    for (auto _ : state)
    {
        state.PauseTiming();
        world.Play(round++);
        state.ResumeTiming();
        SAVE_SaveGame(false, false);
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(SAVE_GetSavedSaveInfo()->IsImageValid(reason, sizeof(reason)));
        check += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["check ms"] = check / double(state.iterations()) * 1e3;
}
BENCHMARK(BM_SaveInMemory)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
