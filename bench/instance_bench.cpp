// World instances: the birth and removal of 3,000 instances, and one frame of
// instance processing plus the drawables' frame processing over 3,000 live
// instances. Each benchmark also runs, in the same process, a plain loop that
// touches the same component data in the same order without handles,
// component arrays or tables, and reports "ratio" = instance time / plain
// time (what the indirections cost) and the time per instance.
#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/DrawableComponentManager.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/ObjectManager.h"

#include "contentwriter/ObjectWriter.h"
#include "kivAnim/TransformComponent.h"
#include "kivFile/FileOptions.h"
#include "kivFile/FileSystemStack.h"
#include "kivRender/RenderModelInstance.h"
#include "kivResource/Resolve.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace kiv;
using Clock = std::chrono::steady_clock;
const uint32 kCount = 3000;

// Drives the file system until `done` holds (at most a few thousand updates).
template <class F>
void PumpUntil(F done)
{
    for (int i = 0; i < 200000 && !done(); ++i)
        g_pFS->Update();
}

// The loader on a temporary folder holding one drawable object, "crate" (id 1).
class BenchWorld
{
public:
    BenchWorld()
    {
        char pattern[] = "/tmp/instance_bench_XXXXXX";
        m_dir = mkdtemp(pattern) ? pattern : "/tmp";
        FileOptions::UseThreadedFileSystem().Set(true);
        InitFileSystem();
        MountArchives(false);
        InitUpperFileSystem();
        Resolve::Init((m_dir + "/").c_str());
        WriteText("objectlist.txt", content::ObjectListText({{1, "crate"}}));
        content::ObjectWriter w("crate");
        w.SetFamily(3);
        w.AddModel({});
        w.AddComponent("PhysicalComponent", content::Bytes(8, 0));
        w.AddComponent("DrawableComponent", content::DrawableData(0, true));
        const content::Bytes drm = w.BuildDrm(1);
        WriteText("crate.drm", std::string(drm.begin(), drm.end()));
        ObjectManager::Create();
        ObjectManager::Init();
        ObjectManager::RegisterStandardFamilies();
        InstanceManager::Get().Init();
        ObjectManager::LoadObject(1);
        PumpUntil([] { return ObjectManager::GetLoadedObject(1) != nullptr; });
        m_object = ObjectManager::GetLoadedObject(1);
    }
    ~BenchWorld()
    {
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
    Object* GetObject() const { return m_object; }

private:
    void WriteText(const char* name, const std::string& text)
    {
        std::ofstream out(m_dir + "/" + name, std::ios::binary);
        out << text;
    }
    std::string m_dir;
    Object* m_object = nullptr;
};

BenchWorld& World()
{
    static BenchWorld s_world;
    return s_world;
}

// The plain counterpart of an instance with its object, transform, drawable
// and mesh components, kept side by side in one array.
struct PlainInstance
{
    Vector3 position, oldPosition, rotation, oldRotation;
    uint32 flags;
    uint32 objectFlags;
    float activation;
    bool moved;
    Matrix pool[2];
    uint32 current;
    uint8 drawFlags;
    uint8 sceneFlags;
    float fade;
    RenderModelInstance* model;
};

void PlainBirth(std::vector<PlainInstance>& plain, RenderModelInstance* model)
{
    for (uint32 i = 0; i < kCount; ++i)
    {
        PlainInstance& p = plain[i];
        p = PlainInstance();
        p.position = Vector3(float(i % 64), float(i / 64), 0.0f, 0.0f);
        p.oldPosition = p.position;
        p.objectFlags = 1;
        p.activation = 100000.0f;
        p.pool[0].BuildRotationXYZ(p.rotation);
        p.pool[0].Row(3) = Vector3(p.position.x, p.position.y, p.position.z, 1.0f);
        p.pool[1] = p.pool[0];
        p.drawFlags = 0x10;
        p.sceneFlags = 0x04;
        p.model = model;
    }
}

void PlainFrame(std::vector<PlainInstance>& plain, const Vector3& focus)
{
    for (PlainInstance& p : plain)
    {
        p.flags &= ~0x80u;
        const Vector3 d = p.position - focus;
        const float d1 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (p.activation * p.activation < d1)
            p.flags |= 0x40u;
        else
            p.flags &= ~0x40u;
        if (p.position.x != p.oldPosition.x || p.position.y != p.oldPosition.y || p.position.z != p.oldPosition.z)
            p.moved = true;
        p.oldPosition = p.position;
        p.oldRotation = p.rotation;
    }
    for (PlainInstance& p : plain)
    {
        if (!(p.sceneFlags & 0x04))
            continue;
        const Vector3 d = p.position - focus;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        p.fade = distance >= 0.0f ? 1.0f : 0.0f;
        p.model->SetFade(p.fade);
        p.model->Draw(nullptr, 1.0f);
        p.drawFlags |= 0x02;
    }
}

void BM_BirthAndRemove3000(benchmark::State& state)
{
    Object* object = World().GetObject();
    double real = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        for (uint32 i = 0; i < kCount; ++i)
        {
            const Vector3 p(float(i % 64), float(i / 64), 0.0f, 0.0f);
            Instance* instance = ComponentObjectSys::BirthInstance(nullptr, object, 0, &p, nullptr, 0, nullptr, false,
                                                                   nullptr);
            Instance::QueueForRemoval(instance);
        }
        InstanceManager::Get().RemoveQueuedInstances();
        real += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    // The plain loop: the same records initialised and dropped in an array.
    std::vector<PlainInstance> plain(kCount);
    RenderModelInstance model(nullptr, 1, 0);
    const uint32 reps = uint32(state.iterations());
    const auto t0 = Clock::now();
    for (uint32 r = 0; r < reps; ++r)
    {
        PlainBirth(plain, &model);
        benchmark::DoNotOptimize(plain.data());
    }
    const double ref = std::chrono::duration<double>(Clock::now() - t0).count();
    state.counters["ns/instance"] = real / double(reps) / kCount * 1e9;
    state.counters["ratio"] = ref > 0.0 ? real / ref : 0.0;
}
BENCHMARK(BM_BirthAndRemove3000)->Unit(benchmark::kMillisecond);

void BM_ProcessFrame3000(benchmark::State& state)
{
    Object* object = World().GetObject();
    for (uint32 i = 0; i < kCount; ++i)
    {
        const Vector3 p(float(i % 64), float(i / 64), 0.0f, 0.0f);
        ComponentObjectSys::BirthInstance(nullptr, object, 0, &p, nullptr, 0, nullptr, false, nullptr);
    }
    const MessageParams frame = {1.0f / 30.0f, 0};
    const float camera[3] = {0.0f, 0.0f, 0.0f};
    InstanceManager::Get().SetFocus(Vector3());
    double real = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        InstanceManager::Get().ProcessInstances(frame);
        DrawableComponentManager::ProcessFrame(camera, false);
        real += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    std::vector<PlainInstance> plain(kCount);
    RenderModelInstance model(nullptr, 1, 0);
    PlainBirth(plain, &model);
    const uint32 reps = uint32(state.iterations());
    const auto t0 = Clock::now();
    for (uint32 r = 0; r < reps; ++r)
    {
        PlainFrame(plain, Vector3());
        benchmark::DoNotOptimize(plain.data());
    }
    const double ref = std::chrono::duration<double>(Clock::now() - t0).count();
    state.counters["ns/instance"] = real / double(reps) / kCount * 1e9;
    state.counters["ratio"] = ref > 0.0 ? real / ref : 0.0;
    while (Instance* i = InstanceManager::Get().GetFirst())
    {
        Instance::QueueForRemoval(i);
        InstanceManager::Get().RemoveQueuedInstances();
    }
}
BENCHMARK(BM_ProcessFrame3000)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
