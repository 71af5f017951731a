// Streaming one unit of 2,000 intros in and out: the unit file loaded and
// checked, its 2,000 intros introduced over frames of 2 ms intro budget each,
// then the unit dumped (its instances saved into the save area and removed).
// Reported: the frames the introductions take under that budget, the slowest
// of those frames, the load and dump times. Reference, in the same run: the
// same 2,000 instances born and removed directly, without unit, intros,
// queues or save blocks; "ratio" = streaming time / direct time.
#include "kivWorld/InstanceMaster.h"
#include "kivWorld/IntroManager.h"
#include "kivWorld/SaveGame.h"
#include "kivWorld/SceneLayer.h"
#include "kivWorld/Stream.h"
#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/StreamUnit.h"

#include "contentwriter/ObjectWriter.h"
#include "contentwriter/UnitWriter.h"
#include "kivFile/FileOptions.h"
#include "kivFile/FileSystemStack.h"
#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/ObjectManager.h"
#include "kivResource/Resolve.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace kiv;
using Clock = std::chrono::steady_clock;
const uint32 kIntros = 2000;
const uint32 kIntroBudgetMicroseconds = 2000;

template <class F>
bool PumpUntil(F done)
{
    for (int i = 0; i < 2000000; ++i)
    {
        if (done())
            return true;
        g_pFS->Update();
    }
    return done();
}

// The loader on a temporary folder: the object "crate" (id 1) and the units
// "big" (2,000 crate intros on a 50 x 40 grid) and "next", joined by a portal.
class StreamWorld
{
public:
    StreamWorld()
    {
        char pattern[] = "/tmp/stream_bench_XXXXXX";
        m_dir = mkdtemp(pattern) ? pattern : "/tmp";
        FileOptions::UseThreadedFileSystem().Set(true);
        InitFileSystem();
        MountArchives(false);
        InitUpperFileSystem();
        Resolve::Init((m_dir + "/").c_str());
        Write("objectlist.txt", content::ObjectListText({{1, "crate"}}));
        content::ObjectWriter w("crate");
        w.SetFamily(3);
        w.AddModel({});
        w.AddComponent("PhysicalComponent", content::Bytes(8, 0));
        w.AddComponent("DrawableComponent", content::DrawableData(0, true));
        Write("crate.drm", w.BuildDrm(1));
        Write("objlist.dat", content::UnitList({"big", "next"}));
        Write("big.drm", content::UnitDrm(Unit("big", 0, "next", 1, 100.0f, kIntros), 100));
        Write("next.drm", content::UnitDrm(Unit("next", 1, "big", 0, 0.0f, 0), 101));
        ObjectManager::Create();
        ObjectManager::SetListDirectory(nullptr);
        ObjectManager::Init();
        ObjectManager::RegisterStandardFamilies();
        InstanceManager::Get().Init();
        StreamLayerManager::Create();
        SceneLayer::CreateScene(1);
        InstanceMaster::InstallWorldBirths();
        SAVE_Init();
        STREAM_Init(true);
        // The crate stays loaded between rounds (the reference births need it too).
        ObjectManager::LoadObject(1);
        PumpUntil([] { return ObjectManager::GetLoadedObject(1) != nullptr; });
    }
    ~StreamWorld()
    {
        STREAM_Shutdown();
        SAVE_Shutdown();
        IntroManager::Get().Clear();
        IntroManager::Get().SetIntroduceFunction(nullptr);
        SceneLayer::DestroyScene();
        StreamLayerManager::Destroy();
        InstanceManager::Get().Shutdown();
        ObjectManager::ReleaseAllObjects();
        PumpUntil([] { return !g_pFS->IsBusy(); });
        ObjectManager::Destroy();
        Resolve::Shutdown();
        ShutdownFileSystem();
        std::string cmd = "rm -rf '" + m_dir + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", m_dir.c_str());
    }

private:
    static content::UnitDesc Unit(const std::string& name, int32 id, const std::string& other, int16 otherId,
                                  float portalX, uint32 intros)
    {
        content::UnitDesc d;
        d.name = name;
        d.unitId = id;
        d.toolId = 7;
        content::TerrainGroupDesc origin;
        origin.levelId = 1;
        d.terrainGroups.push_back(origin);
        d.signalTerrainGroup = 0;
        content::UnitPortalDesc p;
        p.destination = other;
        p.signalId = int16(10 + id);
        p.toSignalId = int16(10 + otherId);
        p.streamId = otherId;
        p.signalIndex = 0;
        p.position.x = portalX;
        d.portals.push_back(p);
        content::UnitStreamingSignalDesc s;
        s.unit2 = otherId;
        s.uniqueId = int16(10 + otherId);
        s.loadOnLevelLoad = false;
        d.streamingSignals.push_back(s);
        content::UnitSignalRecordDesc r;
        r.name = name + "_to_" + other;
        r.signalId = int16(10 + id);
        d.signalRecords.push_back(r);
        for (uint32 i = 0; i < intros; ++i)
        {
            content::UnitIntroDesc in;
            in.intro.uniqueId = 1000 + i;
            in.intro.objectId = 1;
            in.intro.position[0] = float(i % 50);
            in.intro.position[1] = float(i / 50);
            in.intro.streamLayer = -1; // in every layer set
            in.name = "crate" + std::to_string(i);
            d.intros.push_back(in);
        }
        return d;
    }
    template <class B>
    void Write(const std::string& name, const B& bytes)
    {
        std::ofstream out(m_dir + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string m_dir;
};

uint32 CountLive()
{
    return InstanceManager::Get().GetCount();
}

void BM_StreamUnitInAndOut2000(benchmark::State& state)
{
    StreamWorld world;
    double load = 0.0, introduce = 0.0, dump = 0.0, slowest = 0.0;
    uint64 frames = 0, late = 0;
    std::vector<double> frameTimes;
    bool ok = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        SAVE_ClearMemory(false);
        const uint32 before = CountLive();
        state.ResumeTiming();
        auto t0 = Clock::now();
        STREAM_ClearLastLevelName();
        StreamUnit* unit = STREAM_LevelLoadAndInit("big", false);
        ok = ok && unit != nullptr;
        auto t1 = Clock::now();
        load += std::chrono::duration<double>(t1 - t0).count();
        // One frame: the loader's update and the introductions within the budget.
        for (uint32 guard = 0; unit && CountLive() < before + kIntros; ++guard)
        {
            if (guard == 100000)
            {
                ok = false;
                break;
            }
            const auto f0 = Clock::now();
            g_pFS->Update();
            STREAM_PollLoadQueue();
            STREAM_ProcessIntroductions(kIntroBudgetMicroseconds);
            const double frame = std::chrono::duration<double>(Clock::now() - f0).count();
            introduce += frame;
            slowest = std::max(slowest, frame);
            frameTimes.push_back(frame);
            late += frame > kIntroBudgetMicroseconds * 1e-6 * 1.5 ? 1u : 0u;
            ++frames;
        }
        t0 = Clock::now();
        STREAM_DumpAllUnits(-1, true);
        STREAM_FreeDumpedUnits();
        dump += std::chrono::duration<double>(Clock::now() - t0).count();
        ok = ok && CountLive() == before;
    }
    if (!ok)
        state.SkipWithError("the unit did not stream in and out whole");
    const double streaming = load + introduce + dump;

    // The reference: the same instances born and removed directly (on an
    // empty save area, as the streaming rounds start).
    SAVE_ClearMemory(false);
    Object* crate = ObjectManager::GetLoadedObject(1);
    const uint64 reps = state.iterations();
    const auto r0 = Clock::now();
    for (uint64 r = 0; r < reps; ++r)
    {
        for (uint32 i = 0; i < kIntros; ++i)
        {
            const Vector3 p(float(i % 50), float(i / 50), 0.0f, 0.0f);
            Instance* instance =
                ComponentObjectSys::BirthInstance(nullptr, crate, 0, &p, nullptr, 1000 + i, nullptr, false, nullptr);
            Instance::QueueForRemoval(instance);
        }
        InstanceManager::Get().RemoveQueuedInstances();
    }
    const double direct = std::chrono::duration<double>(Clock::now() - r0).count();
    const double n = double(reps);
    state.counters["frames"] = double(frames) / n;
    state.counters["slowest frame ms"] = slowest * 1e3;
    // Frames past 1.5 x the budget (the step in hand always completes), and the 99th percentile.
    state.counters["late frames"] = double(late);
    std::sort(frameTimes.begin(), frameTimes.end());
    state.counters["p99 frame ms"] = frameTimes.empty() ? 0.0 : frameTimes[frameTimes.size() * 99 / 100] * 1e3;
    state.counters["load ms"] = load / n * 1e3;
    state.counters["introduce ms"] = introduce / n * 1e3;
    state.counters["dump ms"] = dump / n * 1e3;
    state.counters["direct ms"] = direct / n * 1e3;
    state.counters["ratio"] = direct > 0.0 ? streaming / direct : 0.0;
}
BENCHMARK(BM_StreamUnitInAndOut2000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace

BENCHMARK_MAIN();
