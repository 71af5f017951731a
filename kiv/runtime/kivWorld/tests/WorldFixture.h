#pragma once
// A world for streaming tests: the loader on a temporary folder, the object
// manager, the instance table, the stream-layer manager, the scene layer and
// the stream module started on the folder as data root. Levels are written
// with the content writer: TwoUnitLevel() writes units "a" (id 0) and "b"
// (id 1) joined by one portal, each with a few intros of the object "crate".

#include "kivWorld/InstanceMaster.h"
#include "kivWorld/IntroManager.h"
#include "kivWorld/IntroRemoval.h"
#include "kivWorld/SavedIntroQueue.h"
#include "kivWorld/SceneLayer.h"
#include "kivWorld/Stream.h"
#include "kivWorld/StreamFocus.h"
#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/WorkBudget.h"

#include "kivObjects/StreamComponent.h"

#include "contentwriter/UnitWriter.h"
#include "platform/Platform.h"
#include "testsupport/ObjectsFixture.h"

#include <string>
#include <vector>

#define EXPECT_ASSERTED(recorder, text)                                         \
    do                                                                          \
    {                                                                           \
        if (KIV_DEVELOPMENT)                                                    \
        {                                                                       \
            EXPECT_TRUE((recorder).Contains(text)) << "no assertion: " << text; \
        }                                                                       \
    } while (0)

namespace kiv
{
namespace test
{
enum : uint16
{
    kCrateObject = 1,
};

class WorldFixture : public ObjectsFixture
{
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        ASSERT_TRUE(WriteList({{kCrateObject, "crate"}}));
        content::ObjectWriter crate("crate");
        crate.SetFamily(3);
        crate.AddModel({});
        crate.AddComponent("PhysicalComponent", content::Bytes(8, 0));
        crate.AddComponent("DrawableComponent", content::DrawableData(0, true));
        WriteObject(crate, kCrateObject);
        StreamLayerManager::Create();
        SceneLayer::CreateScene(1);
        InstanceMaster::InstallWorldBirths();
    }
    void TearDown() override
    {
        STREAM_Shutdown();
        IntroManager::Get().Clear();
        IntroManager::Get().SetIntroduceFunction(nullptr);
        SceneLayer::DestroyScene();
        StreamLayerManager::Destroy();
        STREAM_SetQuitQuery(nullptr);
        STREAM_SetLoadingFrameCallback(nullptr);
        STREAM_SetDataRoot(nullptr);
        ObjectsFixture::TearDown();
    }

    void WriteUnit(const content::UnitDesc& d) { Write(d.name, content::UnitDrm(d, 100 + uint32(d.unitId))); }
    void WriteUnitList(const std::vector<std::string>& names) { Write("objlist.dat", content::UnitList(names)); }

    static content::UnitIntroDesc CrateIntro(uint32 uniqueId, float x, float y, int32 layer = -1)
    {
        content::UnitIntroDesc in;
        in.intro.uniqueId = uniqueId;
        in.intro.objectId = kCrateObject;
        in.intro.position[0] = x;
        in.intro.position[1] = y;
        in.intro.streamLayer = layer;
        in.name = "crate" + std::to_string(uniqueId);
        return in;
    }

    // A unit of the chain: a portal (and its streaming signal and signal
    // record) to each neighbour; portal p of unit u lies at x = 100 * u + 50 * side.
    struct Link
    {
        int16 unitId;
        std::string name;
        int16 ownSignal;
        int16 toSignal;
        float x;
        bool load = true;
    };
    static content::UnitDesc ChainUnit(const std::string& name, int32 id, const std::vector<Link>& links)
    {
        content::UnitDesc d;
        d.name = name;
        d.unitId = id;
        d.toolId = 7;
        content::TerrainGroupDesc origin;
        origin.levelId = 1;
        d.terrainGroups.push_back(origin);
        d.signalTerrainGroup = 0;
        for (uint32 i = 0; i < links.size(); ++i)
        {
            const Link& l = links[i];
            content::UnitPortalDesc p;
            p.destination = l.name;
            p.signalId = l.ownSignal;
            p.toSignalId = l.toSignal;
            p.streamId = l.unitId;
            p.signalIndex = int16(i);
            p.position.x = l.x;
            d.portals.push_back(p);
            content::UnitStreamingSignalDesc s;
            s.unit2 = l.unitId;
            s.uniqueId = l.toSignal;
            s.loadOnLevelLoad = l.load;
            d.streamingSignals.push_back(s);
            content::UnitSignalRecordDesc r;
            r.name = name + "_to_" + l.name;
            r.signalId = l.ownSignal;
            d.signalRecords.push_back(r);
        }
        return d;
    }

    // Units "a" (id 0) and "b" (id 1): a's portal at x 100 meets b's at x 0,
    // so b joins 100 further along x.
    void TwoUnitLevel(uint32 introsA = 3, uint32 introsB = 2)
    {
        WriteUnitList({"a", "b"});
        content::UnitDesc a = ChainUnit("a", 0, {{1, "b", 10, 20, 100.0f}});
        for (uint32 i = 0; i < introsA; ++i)
            a.intros.push_back(CrateIntro(1000 + i, 10.0f * float(i), 5.0f));
        content::UnitDesc b = ChainUnit("b", 1, {{0, "a", 20, 10, 0.0f}});
        for (uint32 i = 0; i < introsB; ++i)
            b.intros.push_back(CrateIntro(2000 + i, 10.0f * float(i), -5.0f));
        WriteUnit(a);
        WriteUnit(b);
        STREAM_Init(true);
    }

    // Drives the loader (and the frame's introductions) until `done` holds.
    bool Frames(const std::function<bool()>& done)
    {
        return PumpUntil([&] {
            STREAM_PollLoadQueue();
            STREAM_ProcessImfTrees();
            STREAM_ProcessIntroductions(0);
            return done();
        });
    }
    bool WaitLoaded(const char* name)
    {
        return Frames([name] {
            StreamUnit* u = StreamUnit::FindByName(name);
            return u && u->IsLoaded();
        });
    }
    uint32 CountInstancesInUnit(int32 unitId)
    {
        uint32 n = 0;
        for (Instance* i = InstanceManager::Get().GetFirst(); i; i = InstanceManager::Get().GetNext(i))
            if (const StreamComponent* sc = i->GetStreamComponent())
                n += sc->m_currentUnit == unitId ? 1u : 0u;
        return n;
    }
    // One frame of the streaming update with one focus point in `unitId`.
    void FocusFrame(int32 unitId, const Vector3& position = Vector3())
    {
        StreamFocus& focus = StreamFocus::GetInstance();
        focus.ClearPoints();
        focus.AddFocusPoint(position, unitId);
        focus.Update();
        STREAM_ProcessFocusChange();
        STREAM_PollLoadQueue();
        STREAM_FreeDumpedUnits();
    }
};
} // namespace test
} // namespace kiv
