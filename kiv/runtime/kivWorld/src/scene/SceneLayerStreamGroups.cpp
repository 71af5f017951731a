// Stream groups: pieces of a unit's content, each tied to the scene cells that
// name it, loaded from a file of their own when the cell stream prediction
// (or "Stream ALL StreamGroups") asks for them and dumped again. A group file
// holds the group's stream data: a count and that many terrain records, which
// every cell of the group takes while the group is loaded.

#include "kivWorld/SceneLayer.h"

#include "kivWorld/Stream.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/WorldOptions.h"
#include "kivWorld/unit/UnitDataCheck.h"

#include "scene/SceneLayerInternal.h"

#include "kivResource/Resolve.h"
#include "kivScene/CellData.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstdio>

namespace kiv
{
namespace
{
bool StreamDataFits(const uint32* list, ResolveObject* object)
{
    const uint32 bytes = GetPrimaryResourceBytes(object);
    return list && bytes >= 4 && uint64(list[0]) * sizeof(CellTerrainRecord) + 4 <= bytes;
}

void StreamGroupLoaded(void* primary, void* groupPtr, void*, ResolveObject* object)
{
    CellStreamGroup* group = static_cast<CellStreamGroup*>(groupPtr);
    if (!group)
        return;
    const uint32* list = static_cast<const uint32*>(primary);
    if (!StreamDataFits(list, object))
        TraceLogPrintf(StreamLog().GetIndex(), "Stream group %s refused: its stream data does not fit its file\n",
                       group->name ? group->name : "?");
    else
        for (uint32 s = 0; s < group->numSlots; ++s)
            if (SceneCell* cell = group->slots[s])
                cell->SetStreamData(list);
    scenelayer::CallStreamGroupLoaded(group);
}
} // namespace

void SceneLayer::LoadStreamGroup(CellStreamGroup* group)
{
    KIV_ASSERT_MSG(group, "pStreamGroup");
    if (!group || !group->name || group->resolveObject)
        return;
    char path[512];
    const int n = std::snprintf(path, sizeof(path), "%s%s.drm", STREAM_GetDataRoot(), group->name);
    if (n < 0 || size_t(n) >= sizeof(path))
    {
        TraceLogPrintf(StreamLog().GetIndex(), "Stream group path too long: %s\n", group->name);
        return;
    }
    ResolveObject* object = Resolve::Load(path, &StreamGroupLoaded, group, nullptr, nullptr, nullptr, nullptr, false, 3);
    group->resolveObject = object;
}

bool SceneLayer::IsStreamGroupLoaded(const CellStreamGroup* group)
{
    return group && group->resolveObject && Resolve::IsLoaded(static_cast<const ResolveObject*>(group->resolveObject));
}

void SceneLayer::DumpStreamGroup(CellStreamGroup* group)
{
    KIV_ASSERT_MSG(group, "pStreamGroup");
    if (!group || !group->resolveObject)
        return;
    ResolveObject* object = static_cast<ResolveObject*>(group->resolveObject);
    if (Resolve::IsLoaded(object))
    {
        for (uint32 s = 0; s < group->numSlots; ++s)
            if (SceneCell* cell = group->slots[s])
                cell->ClearStreamData();
        scenelayer::CallStreamGroupDumped(group);
    }
    Resolve::ReleaseHandle(object);
    group->resolveObject = nullptr;
}

void SceneLayer::DumpStreamGroupUnlessStreamAll(CellStreamGroup* group)
{
    if (!WorldOptions::StreamAllStreamGroups().Get())
        DumpStreamGroup(group);
}

void SceneLayer::LoadAllStreamGroups(StreamUnit* unit)
{
    const CellGroupData* data = unit && unit->pCellGroup ? unit->pCellGroup->GetCellGroupData() : nullptr;
    if (!data || !data->header)
        return;
    for (uint32 g = 0; g < data->header->numStreamGroups; ++g)
        LoadStreamGroup(&data->streamGroups[g]);
}

StreamUnit* SceneLayer::FindStreamGroupUnit(const CellStreamGroup* group)
{
    if (!group)
        return nullptr;
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        const CellGroupData* data = table[s].pCellGroup ? table[s].pCellGroup->GetCellGroupData() : nullptr;
        if (!data || !data->header || !data->streamGroups)
            continue;
        if (group >= data->streamGroups && group < data->streamGroups + data->header->numStreamGroups)
            return &table[s];
    }
    return nullptr;
}

void scenelayer::DumpStreamGroupsOf(StreamUnit* unit)
{
    const CellGroupData* data = unit->pCellGroup ? unit->pCellGroup->GetCellGroupData() : nullptr;
    if (!data || !data->header)
        return;
    for (uint32 g = 0; g < data->header->numStreamGroups; ++g)
        if (data->streamGroups[g].resolveObject)
            SceneLayer::DumpStreamGroup(&data->streamGroups[g]);
}
} // namespace kiv
