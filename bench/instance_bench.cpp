// World instances: the birth and removal of 3,000 instances, and one frame of
// instance processing plus the drawables' frame processing over 3,000 live
// instances. Each benchmark also runs, in the same process, a plain loop that
// touches the same component data in the same order without handles,
// component arrays or tables, and reports "ratio" = instance time / plain
// time (what the indirections cost) and the time per instance.
#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"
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

#include <algorithm>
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

// The plain counterpart: the same records, each component kind in its own
// array of records of the real component's size, reached by index (no
// handles, no component arrays' keys, no component table), and walked in the
// same order reading and writing the same fields as the instance pass and the
// drawables' frame processing.
template <class Real, class Fields>
struct Sized : Fields
{
    uint8 pad[sizeof(Real) > sizeof(Fields) ? sizeof(Real) - sizeof(Fields) : 1];
};
struct RecordFields
{
    Vector3 position, oldPosition, rotation, oldRotation;
    const Object* object;
    const void* data;
    uint32 netHandle;
    uint16 flags;
};
struct ObjectFields
{
    uint32 flags;
    ObjectFunc process, collide, additionalAnim;
};
struct HierarchyFields
{
    int32 parent;
};
struct TransformFields
{
    float activation[2];
    float radialRemoval;
    bool moved;
};
struct DrawableFields
{
    uint32 instance;
    uint8 flags;
    uint8 sceneFlags;
    float drawDistance;
    float fade;
    bool distanceFade;
    float fadeStart, fadeRange;
    RenderModelInstance* frameModel;
};
struct MeshFields
{
    uint8 currentModel;
};
typedef Sized<Instance, RecordFields> PlainRecord;
typedef Sized<ObjectComponent, ObjectFields> PlainObject;
typedef Sized<HierarchyComponent, HierarchyFields> PlainHierarchy;
typedef Sized<TransformComponent, TransformFields> PlainTransform;
typedef Sized<InstanceDrawable, DrawableFields> PlainDrawable;
typedef Sized<MeshComponent, MeshFields> PlainMesh;

struct PlainWorld
{
    explicit PlainWorld(const Object* object)
        : records(kCount), objects(kCount), hierarchies(kCount), transforms(kCount), drawables(kCount),
          meshes(kCount)
    {
        models.reserve(kCount);
        Birth(object);
    }
    // Every record made again (no allocation: the arrays keep their room).
    void Birth(const Object* object)
    {
        models.clear();
        for (uint32 i = 0; i < kCount; ++i)
            models.emplace_back(nullptr, 1, i);
        for (uint32 i = 0; i < kCount; ++i)
        {
            records[i] = PlainRecord();
            records[i].position = Vector3(float(i % 64), float(i / 64), 0.0f, 0.0f);
            records[i].oldPosition = records[i].position;
            records[i].object = object;
            records[i].data = objdata::FamilyRecordOf(object);
            objects[i] = PlainObject();
            hierarchies[i] = PlainHierarchy();
            hierarchies[i].parent = -1;
            transforms[i] = PlainTransform();
            transforms[i].activation[0] = transforms[i].activation[1] = 100000.0f;
            drawables[i] = PlainDrawable();
            drawables[i].instance = i;
            drawables[i].sceneFlags = InstanceDrawable::kSceneEntity;
            meshes[i] = PlainMesh();
        }
    }
    std::vector<PlainRecord> records;
    std::vector<PlainObject> objects;
    std::vector<PlainHierarchy> hierarchies;
    std::vector<PlainTransform> transforms;
    std::vector<PlainDrawable> drawables;
    std::vector<PlainMesh> meshes;
    std::vector<RenderModelInstance> models;
};

void PlainFrame(PlainWorld& w, const Vector3& focus, const MessageParams& frame)
{
    for (uint32 i = 0; i < kCount; ++i)
    {
        PlainRecord& r = w.records[i];
        r.flags &= uint16(~Instance::kFlagTransformsBuilt);
        if (r.flags & Instance::kFlagIntroSaved)
            continue;
        PlainObject& oc = w.objects[i];
        const PlainHierarchy& hc = w.hierarchies[i];
        PlainTransform& tc = w.transforms[i];
        const bool alwaysActive = r.netHandle != 0 || (oc.flags & ObjectComponent::kLinkFlag) || hc.parent >= 0;
        const Vector3 d = r.position - focus;
        const float d1 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (!alwaysActive)
        {
            const float a0 = tc.activation[0], a1 = tc.activation[1];
            bool outside = false;
            if ((a0 > 0.0f && a0 * a0 < d1) || (a1 > 0.0f && a1 * a1 < d1))
            {
                const uint8 both = InstanceDrawable::kRequested | InstanceDrawable::kDrawn;
                const float act = (w.drawables[i].flags & both) == both ? a0 : a1;
                outside = act > 0.0f && act * act < d1;
            }
            if (!outside || tc.moved)
                r.flags &= uint16(~Instance::kFlagDeactivated);
            else
                r.flags |= Instance::kFlagDeactivated;
            if (tc.radialRemoval != 0.0f && d1 > tc.radialRemoval * tc.radialRemoval)
                continue;
        }
        const bool deactivated = (r.flags & Instance::kFlagDeactivated) != 0;
        const uint32 family = objdata::FamilyOfRecord(r.data);
        const uint32 f1 = objdata::Flags1Of(r.object);
        benchmark::DoNotOptimize(f1);
        if (r.position.x != r.oldPosition.x || r.position.y != r.oldPosition.y || r.position.z != r.oldPosition.z ||
            r.rotation.x != r.oldRotation.x || r.rotation.y != r.oldRotation.y || r.rotation.z != r.oldRotation.z)
            tc.moved = true;
        r.oldPosition = r.position;
        r.oldRotation = r.rotation;
        if (!(oc.flags & ObjectComponent::kSuspended) && family == kFamilyComponentObject && !deactivated &&
            oc.process)
            oc.process(nullptr, &frame);
    }
    for (uint32 k = 0; k < kCount; ++k)
    {
        PlainDrawable& dr = w.drawables[k];
        const PlainRecord& r = w.records[dr.instance];
        if (!(dr.sceneFlags & InstanceDrawable::kSceneEntity))
            continue;
        const Vector3 d = r.position - focus;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Prepare: the current model (through the mesh); one bone, nothing more.
        dr.drawDistance = distance;
        dr.flags |= InstanceDrawable::kRequested;
        RenderModelInstance* model = &w.models[w.meshes[dr.instance].currentModel + dr.instance];
        dr.frameModel = model;
        // Draw.
        dr.frameModel = nullptr;
        if (dr.flags & (InstanceDrawable::kNoMesh | InstanceDrawable::kHidden))
            continue;
        float fade = 1.0f;
        if (dr.distanceFade && dr.fadeRange != 0.0f)
            fade = std::min(1.0f, std::max(0.0f, (distance - dr.fadeStart) / dr.fadeRange));
        if (fade == 0.0f)
            continue;
        model->SetFade(fade);
        model->Draw(nullptr, 1.0f);
        dr.fade = fade;
        dr.flags |= InstanceDrawable::kDrawn;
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
    // The plain loop: the same records initialised in their arrays.
    PlainWorld plain(object);
    const uint32 reps = uint32(state.iterations());
    const auto t0 = Clock::now();
    for (uint32 r = 0; r < reps; ++r)
    {
        plain.Birth(object);
        benchmark::DoNotOptimize(plain.records.data());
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
    PlainWorld plain(object);
    const uint32 reps = uint32(state.iterations());
    const auto t0 = Clock::now();
    for (uint32 r = 0; r < reps; ++r)
    {
        PlainFrame(plain, Vector3(), frame);
        benchmark::DoNotOptimize(plain.records.data());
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
