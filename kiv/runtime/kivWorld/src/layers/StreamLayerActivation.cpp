// What one stream-layer action does to a loaded unit: assets, terrain groups,
// unit lights, graphics data, reserved memory and spawned instances.
#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/scene/ImfStreamingManager.h"

#include "layers/StreamLayerOptions.h"

#include "kivWorld/IntroRemoval.h"
#include "kivWorld/Stream.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/StreamUnitSOA.h"
#include "kivWorld/unit/UnitData.h"
#include "kivWorld/unit/WorldData.h"

#include "kivObjects/Instance.h"
#include "kivSys/InstanceHandle.h"
#include "kivResource/Resolve.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kiv
{
StreamLayerManager::UnitLightHook StreamLayerManager::s_unitLightHook = nullptr;

namespace
{
uint32 ReservedRamTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("Streaming/StreamLayerManager Reserved Allocations");
    return s_tag;
}

uint32 ImfQueueTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/StreamLayerManager.cpp");
    return s_tag;
}

TraceLog& ActivationLog()
{
    static TraceLog s_log("StreamLayerActivation", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}

StreamLayerRecord* LayerRecord(StreamUnit* unit, int32 layer)
{
    UnitData* d = unit && unit->level ? unit->level->unitData : nullptr;
    return d && layer >= 0 && layer < d->numStreamLayers ? &d->streamLayers[layer] : nullptr;
}
} // namespace

void StreamLayerManager::BuildStreamLayerPath(char* out, uint32 capacity, const char* unitName, const char* layerName)
{
    std::snprintf(out, capacity, "%sStreamLayers\\%s_%s.drm", STREAM_GetDataRoot(), unitName, layerName);
}

bool StreamLayerManager::IsLayerResourceReady(StreamUnit* unit, int32 layer, bool* exists)
{
    if (layer == StreamLayerBits::kDefaultLayer)
    {
        *exists = true;
        return true;
    }
    char path[300];
    BuildStreamLayerPath(path, sizeof(path), unit->name, GetStreamLayerName(unit, layer));
    ResolveObject* object = Resolve::Find(path);
    *exists = object != nullptr;
    return object && object->IsLoaded() && !object->HasFailed();
}

void StreamLayerManager::SetStreamLayer(StreamUnit* unit, int32 layer, bool activate, bool keepLoaded)
{
    if (!unit || !unit->activeStreamLayers || !StreamLayerBits::IsValidIndex(layer))
        return;
    TraceLogPrintf(ActivationLog().GetIndex(), "%s %s:%s(%d)\n", activate ? "Activating" : "Deactivating", unit->name,
                   GetStreamLayerName(unit, layer), int(layer));
    WorldGameLog(0, "SetStreamLayer %s %s:%s(%d)", activate ? "Activating" : "Deactivating", unit->name,
                 GetStreamLayerName(unit, layer), int(layer));
    if (activate)
    {
        if (unit->activeStreamLayers->Test(layer))
            return;
        STREAM_RequestUnitIntros(unit);
        IntroRemoval::RemoveProcessFlush(uint32(unit->StreamUnitID), layer);
        unit->activeStreamLayers->Set(layer);
        SetStreamLayerTerrainGroups(unit, layer, true);
        UpdateStreamLayerUnitLights(unit, layer, true, true);
        LoadStreamLayerAssets(unit, layer);
        ImfStreamingManager::AddStreamLayerImfs(unit, layer);
        ImfStreamingManager::ActivateStreamLayerImfs(unit, layer, true);
        bool exists = false;
        const bool ready = IsLayerResourceReady(unit, layer, &exists);
        if (ready)
            AllocateReservedRam(unit, layer);
    }
    else
    {
        KillSpawnedInstances(unit->StreamUnitID, layer);
        if (!unit->activeStreamLayers->Test(layer) && !keepLoaded)
        {
            UnloadStreamLayerAssets(unit, layer, false);
            return;
        }
        unit->activeStreamLayers->Clear(layer);
        if (!keepLoaded)
            UnloadStreamLayerAssets(unit, layer, false);
        SetStreamLayerTerrainGroups(unit, layer, false);
        UpdateStreamLayerUnitLights(unit, layer, false, true);
        ImfStreamingManager::ActivateStreamLayerImfs(unit, layer, false);
        IntroRemoval::RemoveProcessBegin(uint32(unit->StreamUnitID), layer, false, true);
    }
    FinishSetStreamLayer(unit);
}

void StreamLayerManager::FinishSetStreamLayer(StreamUnit* unit)
{
    UnitData* d = unit->level ? unit->level->unitData : nullptr;
    if (!d)
        return;
    unit->graphicsData = &d->defaultGraphics;
    bool taken = false;
    for (uint32 i = 0; i < d->numGraphicsData; ++i)
    {
        const GraphicsDataRecord& r = d->graphicsData[i];
        if (!IsStreamLayerActive(unit, r.streamLayer))
            continue;
        if (taken)
            KIV_ASSERT_MSG(false, "Multiple stream layers with graphics data active!");
        taken = true;
        unit->graphicsData = &r.data;
    }
}

void StreamLayerManager::LoadStreamLayerAssets(StreamUnit* unit, int32 layer)
{
    if (!unit || !unit->loadedStreamLayers || !StreamLayerBits::IsValidIndex(layer) ||
        unit->loadedStreamLayers->Test(layer))
        return;
    TraceLogPrintf(ActivationLog().GetIndex(), "Loading assets for %s:%s(%d)\n", unit->name,
                   GetStreamLayerName(unit, layer), int(layer));
    WorldGameLog(0, "Loading assets for %s:%s(%d)", unit->name, GetStreamLayerName(unit, layer), int(layer));
    if (layer != StreamLayerBits::kDefaultLayer)
    {
        char path[300];
        BuildStreamLayerPath(path, sizeof(path), unit->name, GetStreamLayerName(unit, layer));
        Resolve::Load(path, &StreamLayerManager::OnStreamLayerAssetsLoaded, unit,
                      reinterpret_cast<void*>(intptr_t(layer)), nullptr, nullptr, nullptr, false, 3);
    }
    STREAM_LoadLevelObjects(unit, layer);
    unit->loadedStreamLayers->Set(layer);
}

void StreamLayerManager::OnStreamLayerAssetsLoaded(void* primary, void* unitPtr, void* layerPtr, ResolveObject* object)
{
    KIV_UNUSED(primary);
    KIV_UNUSED(object);
    StreamUnit* unit = static_cast<StreamUnit*>(unitPtr);
    const int32 layer = int32(intptr_t(layerPtr));
    KIV_ASSERT_MSG(layer != StreamLayerBits::kDefaultLayer, "streamLayerIndex != kStreamLayerDefault");
    if (!unit || !unit->IsLoaded() || !unit->loadReadyStreamLayers || !StreamLayerBits::IsValidIndex(layer) ||
        layer == StreamLayerBits::kDefaultLayer)
        return;
    KIV_ASSERT_MSG(unit->loadedStreamLayers->Test(layer), "streamUnit->loadedStreamLayers->test(streamLayerIndex)");
    KIV_ASSERT_MSG(!unit->loadReadyStreamLayers->Test(layer), "!streamUnit->loadReadyStreamLayers->test(streamLayerIndex)");
    unit->loadReadyStreamLayers->Set(layer);
    if (unit->pSOA)
        unit->pSOA->MarkLayerLoaded(unit, layer);
    if (IsStreamLayerActive(unit, layer) && s_instance)
        s_instance->AllocateReservedRam(unit, layer);
}

void StreamLayerManager::UnloadStreamLayerAssets(StreamUnit* unit, int32 layer, bool force)
{
    if (!unit || !unit->loadedStreamLayers || !StreamLayerBits::IsValidIndex(layer) ||
        !unit->loadedStreamLayers->Test(layer))
        return;
    TraceLogPrintf(ActivationLog().GetIndex(), "Unloading assets for %s:%s(%d)\n", unit->name,
                   GetStreamLayerName(unit, layer), int(layer));
    WorldGameLog(0, "Unloading assets for %s:%s(%d)", unit->name, GetStreamLayerName(unit, layer), int(layer));
    if (IsStreamLayerActive(unit, layer) && !force)
        return;
    if (layer != StreamLayerBits::kDefaultLayer)
    {
        char path[300];
        BuildStreamLayerPath(path, sizeof(path), unit->name, GetStreamLayerName(unit, layer));
        ResolveObject* object = Resolve::Find(path);
        if (object)
        {
            Resolve::ReleaseHandle(object);
            if (unit->loadReadyStreamLayers)
                unit->loadReadyStreamLayers->Clear(layer);
        }
    }
    FreeReservedRam(unit, layer);
    ImfStreamingManager::RemoveStreamLayerImfs(unit, layer, false);
    IntroRemoval::RemoveProcessFlush(uint32(unit->StreamUnitID), layer);
    STREAM_DumpLevelObjects(unit, layer);
    if (!force)
        unit->loadedStreamLayers->Clear(layer);
}

void StreamLayerManager::SetStreamLayerTerrainGroups(StreamUnit* unit, int32 layer, bool enable)
{
    if (layer == StreamLayerBits::kDefaultLayer || !unit || !unit->level)
        return;
    const WorldData* w = unit->level->worldData;
    const Terrain* t = unit->level->terrain;
    if (!w || !t)
        return;
    const StreamLayerTerrainGroups* rec = nullptr;
    for (uint32 i = 0; i < w->numLayerTerrainGroups && !rec; ++i)
        if (w->layerTerrainGroups[i].streamLayer == layer)
            rec = &w->layerTerrainGroups[i];
    if (!rec)
        return;
    for (uint32 r = 0; r < rec->numRefs; ++r)
    {
        const StreamLayerTerrainGroupRef& ref = rec->refs[r];
        if (ref.terrainGroupIndex >= w->numTerrainGroupData)
            KIV_ASSERTF(false, "Invalid StreamLayer TerrainGroup index %u in unit %s streamlayer %d (count is %u)",
                        ref.terrainGroupIndex, unit->name, int(layer), w->numTerrainGroupData);
        const TerrainGroupSettings* data =
            ref.terrainGroupIndex < w->numTerrainGroupData ? &w->terrainGroupData[ref.terrainGroupIndex] : nullptr;
        TerrainGroup* found = nullptr;
        for (uint32 g = 0; g < t->numTerrainGroups && data && !found; ++g)
            if (t->terrainGroups[g]->settings == data)
                found = t->terrainGroups[g];
        if (found)
            SetTerrainGroupEnabled(found, enable);
        else
            KIV_ASSERTF(false, "Could not find valid StreamLayer TerrainGroup '%s' in unit '%s'",
                        ref.name ? ref.name : "", unit->name);
    }
}

void StreamLayerManager::SetTerrainGroupEnabled(TerrainGroup* group, bool enable)
{
    if (!group || !group->settings)
        return;
    const uint8 mask = TerrainGroupSettings::kNeverDrawn | TerrainGroupSettings::kDisabled;
    if (enable)
        group->settings->flags = uint8(group->settings->flags & ~mask);
    else
        group->settings->flags = uint8(group->settings->flags | mask);
}

void StreamLayerManager::UpdateStreamLayerUnitLights(StreamUnit* unit, int32 layer, bool activate, bool updateLights)
{
    KIV_UNUSED(updateLights);
    UnitData* d = unit && unit->level ? unit->level->unitData : nullptr;
    if (!d)
        return;
    for (uint32 i = 0; i < d->numLightGroups; ++i)
    {
        UnitLightGroup& g = d->lightGroups[i];
        if (!(g.flags & UnitLightGroup::kLayerDriven) || int32(g.drivingLayer) != layer)
            continue;
        if (activate)
            g.flags = uint8(g.flags | UnitLightGroup::kLayerOn);
        else
            g.flags = uint8(g.flags & ~UnitLightGroup::kLayerOn);
    }
    if (updateLights && s_unitLightHook)
        s_unitLightHook(unit, layer, activate);
}

void StreamLayerManager::AllocateReservedRam(StreamUnit* unit, int32 layer)
{
    StreamLayerRecord* rec = LayerRecord(unit, layer);
    if (!rec || !streamlayer::AllocateReservedRamOption().Get() || rec->reservedRam <= 0 || rec->reservedRamChunks)
        return;
    const uint32 size = uint32(rec->reservedRam);
    const uint32 full = size / kReservedChunkBytes;
    const uint32 rest = size % kReservedChunkBytes;
    const uint32 entries = full + (rest ? 1u : 0u) + 1u;
    Allocator* a = Alloc::GetDefaultAllocator();
    void** list = static_cast<void**>(KIV_ALLOC(a, entries * uint32(sizeof(void*)), ReservedRamTag()));
    if (!list)
        return;
    std::memset(list, 0, entries * sizeof(void*));
    uint32 n = 0;
    for (uint32 i = 0; i < full; ++i)
        list[n++] = KIV_ALLOC(a, kReservedChunkBytes, ReservedRamTag());
    if (rest)
        list[n++] = KIV_ALLOC(a, rest, ReservedRamTag());
    list[n] = nullptr;
    rec->reservedRamChunks = list;
}

void StreamLayerManager::FreeReservedRam(StreamUnit* unit, int32 layer)
{
    StreamLayerRecord* rec = LayerRecord(unit, layer);
    if (!rec || !rec->reservedRamChunks)
        return;
    Allocator* a = Alloc::GetDefaultAllocator();
    for (void** p = rec->reservedRamChunks; *p; ++p)
        a->Free(*p);
    a->Free(rec->reservedRamChunks);
    rec->reservedRamChunks = nullptr;
}

void StreamLayerManager::BeginImfQueue()
{
    if (m_imfQueue || m_imfQueueCount)
        KIV_ASSERT_MSG(false, "StreamLayerManager BeginImfQueue called when the queue was already started!");
    if (m_imfQueue)
        return;
    m_imfQueue = static_cast<ImfQueueEntry*>(
        KIV_ALLOC(Alloc::GetDefaultAllocator(), kImfQueueCapacity * uint32(sizeof(ImfQueueEntry)), ImfQueueTag()));
    m_imfQueueCount = 0;
}

void StreamLayerManager::QueueImf(void* imfRef, StreamUnit* unit)
{
    KIV_ASSERT_MSG(m_imfQueue, "m_imfQueue");
    if (!m_imfQueue || !imfRef)
        return;
    for (uint32 i = 0; i < m_imfQueueCount; ++i)
        if (m_imfQueue[i].imfRef == imfRef)
            return;
    if (m_imfQueueCount >= kImfQueueCapacity)
    {
        KIV_ASSERT_MSG(false, "StreamLayerManager IMF Queue overflow!  IMFs may not draw incorrectly.");
        return;
    }
    m_imfQueue[m_imfQueueCount].imfRef = imfRef;
    m_imfQueue[m_imfQueueCount].unit = unit;
    ++m_imfQueueCount;
}

void StreamLayerManager::EndImfQueue()
{
    KIV_ASSERT_MSG(m_imfQueue, "m_imfQueue");
    if (m_imfQueue)
        Alloc::GetDefaultAllocator()->Free(m_imfQueue);
    m_imfQueue = nullptr;
    m_imfQueueCount = 0;
}

bool StreamLayerManager::AddSpawnedInstance(const InstanceHandle& handle, int32 unitId, int32 layer)
{
    if (m_numSpawned >= kMaxSpawned - 1)
    {
        KIV_ASSERT_MSG(false, "Too many spawned instances are being assigned to streamlayers!  Increase "
                              "MAX_STREAMLAYER_SPAWNED_INSTANCES");
        return false;
    }
    Spawned& s = m_spawned[m_numSpawned++];
    s.slot = handle.m_index;
    s.uniqueId = handle.m_uniqueId;
    s.unitId = uint16(unitId);
    s.streamLayer = layer;
    return true;
}

void StreamLayerManager::KillSpawnedInstances(int32 unitId, int32 layer)
{
    for (uint32 i = 0; i < m_numSpawned;)
    {
        Spawned& s = m_spawned[i];
        if (s.unitId != uint16(unitId) || s.streamLayer != layer)
        {
            ++i;
            continue;
        }
        if (Instance* instance = InstanceHandle(s.slot, s.uniqueId).GetInstance())
            Instance::QueueForRemoval(instance);
        m_spawned[i] = m_spawned[--m_numSpawned];
    }
}

void StreamLayerManager::RemoveSpawnedInstances(int32 unitId)
{
    for (uint32 i = 0; i < m_numSpawned;)
    {
        if (m_spawned[i].unitId == uint16(unitId))
            m_spawned[i] = m_spawned[--m_numSpawned];
        else
            ++i;
    }
}

void StreamLayerManager::DumpStreamUnitStuff(StreamUnit* unit)
{
    RemoveSpawnedInstances(unit->StreamUnitID);
}
} // namespace kiv
