#include "kivWorld/scene/ImfStreamingManager.h"

#include "kivWorld/SceneLayer.h"
#include "kivWorld/Stream.h"
#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/StreamUnitSOA.h"
#include "kivWorld/WorldOptions.h"
#include "kivWorld/drawable/IMFObjectDrawable.h"
#include "kivWorld/scene/IMFTreeProcess.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/WorldData.h"

#include "scene/SceneLayerInternal.h"

#include "kivRender/common/RenderModel.h"
#include "kivResource/Resolve.h"
#include "kivScene/CellData.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivSys/Alloc.h"
#include "kivSys/Array.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
ImfStreamingManager* ImfStreamingManager::s_pInstance = nullptr;

namespace
{
struct PendingImf
{
    ResolveObject* handle;
    ImfRef* ref;
    StreamUnit* unit;
};

struct ImfTree
{
    Array<ImfRef*> imfs;
    bool active = false;
};

struct TreeEntry
{
    int32 sourceUnitId;
    int32 layer;
    SceneCell* cell;
    ImfTree* tree;
    StreamUnit* source;
    StreamUnit* destination;
    uint32 imfCount;
    TreeEntry* prev;
    TreeEntry* next;
};

// The mesh instances an embedded IMF places (the renderer's copy of its meshes).
struct ImfMeshInstances
{
    const ImfRef* ref;
};

Array<PendingImf>& Pending()
{
    static Array<PendingImf> s_pending;
    return s_pending;
}

enum : uint32
{
    kTreeBlock = 128,
};
Array<TreeEntry*>& TreeBlocks()
{
    static Array<TreeEntry*> s_blocks;
    return s_blocks;
}
TreeEntry* s_freeEntries = nullptr;
TreeEntry* s_firstTree = nullptr;
TreeEntry* s_lastTree = nullptr;
uint32 s_numTrees = 0;
uint32 s_numModelInstances = 0;
ImfStreamingManager::ModelLookup s_modelLookup = nullptr;

uint32 ImfTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/ImfStreaming");
    return s_tag;
}

Option<bool>& TerrainGeneration()
{
    static Option<bool> s_option("kivScene/IMF Tree/Enable Terrain Generation", false);
    return s_option;
}
Option<bool>& TerrainGenerationUnitFix()
{
    static Option<bool> s_option("kivScene/IMF Tree/Enable Terrain Generation Unit Fix", false);
    return s_option;
}
Option<bool>& TraceMessages()
{
    return WorldOptions::ImfTreeTraceMessages();
}
Option<bool>& TraceLifetime()
{
    static Option<bool> s_option("kivScene/IMF Tree/Trace/Trace Lifetime Messages", false);
    return s_option;
}
Option<bool>& DisableImfTreeDraw()
{
    static Option<bool> s_option("kivScene/IMF Tree/Disable IMFTree Draw", false);
    return s_option;
}
const bool s_imfOptions = (TerrainGeneration(), TerrainGenerationUnitFix(), TraceMessages(), TraceLifetime(),
                           DisableImfTreeDraw(), true);

WorldData* WorldOf(const StreamUnit* unit)
{
    return unit && unit->level ? unit->level->worldData : nullptr;
}

bool ForceEmbedded(const ImfRef* ref)
{
    return (ref->flags & 1u) != 0;
}

bool HasMaterialOverrideInStreamLayer(const ImfRef* ref, int32 layer)
{
    const uint8* entries = static_cast<const uint8*>(ref->materialOverrides);
    for (uint32 i = 0; entries && i < ref->numMaterialOverrides; ++i)
    {
        int32 l;
        std::memcpy(&l, entries + 12 * i + 8, 4);
        if (l == layer)
            return true;
    }
    return false;
}

Vector3 ImfPosition(const ImfRef* ref)
{
    return Vector3(ref->matrix[12], ref->matrix[13], ref->matrix[14], 0.0f);
}

// The cell an IMF stands in (its position in the unit's cell group).
SceneCell* CellOfImf(const ImfRef* ref, const StreamUnit* unit)
{
    const StreamUnit* owner = unit->pCoreUnit ? unit->pCoreUnit : unit;
    return owner->pCellGroup ? owner->pCellGroup->FindCell(ImfPosition(ref)) : nullptr;
}

// The IMF belongs to `group` (null: the default group: a cell without a named group).
bool InStreamGroup(const ImfRef* ref, const StreamUnit* unit, const CellStreamGroup* group)
{
    const SceneCell* cell = CellOfImf(ref, unit);
    const CellStreamGroup* g = cell ? cell->GetStreamGroup() : nullptr;
    if (!group)
        return !g || !g->name;
    return g == group;
}

void RemoveTreeEntry(TreeEntry* e)
{
    if (e->tree)
    {
        for (ImfRef* ref : e->tree->imfs)
        {
            IMFRefRuntimeInstanceBase* base = static_cast<IMFRefRuntimeInstanceBase*>(ref->runtime);
            if (base && base->m_type == IMFType_HierarchyTreeInstance)
            {
                IMFInstanceBasic* basic = static_cast<IMFInstanceBasic*>(base);
                KIV_DELETE(basic);
                ref->runtime = nullptr;
            }
        }
        KIV_DELETE(e->tree);
        e->tree = nullptr;
    }
    if (e->prev)
        e->prev->next = e->next;
    else
        s_firstTree = e->next;
    if (e->next)
        e->next->prev = e->prev;
    else
        s_lastTree = e->prev;
    e->next = s_freeEntries;
    e->prev = nullptr;
    s_freeEntries = e;
    if (--s_numTrees == 0)
    {
        // Every entry is free again: the blocks go back.
        for (TreeEntry* block : TreeBlocks())
            Alloc::GetDefaultAllocator()->Free(block);
        TreeBlocks().clear();
        s_freeEntries = nullptr;
    }
}

TreeEntry* TakeTreeEntry()
{
    if (!s_freeEntries)
    {
        TreeEntry* block = static_cast<TreeEntry*>(
            Alloc::GetDefaultAllocator()->Alloc(kTreeBlock * uint32(sizeof(TreeEntry)), ImfTag()));
        if (!block)
            return nullptr;
        TreeBlocks().push_back(block);
        for (uint32 i = 0; i < kTreeBlock; ++i)
            block[i].next = i + 1 < kTreeBlock ? &block[i + 1] : nullptr;
        s_freeEntries = block;
    }
    TreeEntry* e = s_freeEntries;
    s_freeEntries = e->next;
    std::memset(static_cast<void*>(e), 0, sizeof(*e));
    e->prev = s_lastTree;
    if (s_lastTree)
        s_lastTree->next = e;
    else
        s_firstTree = e;
    s_lastTree = e;
    ++s_numTrees;
    return e;
}

// The IMF tree process's report of a finished tree (synchronous here).
void TreeBuilt(StreamUnit* source, int32 layer, StreamUnit* destination, SceneCell* cell, ImfTree* tree)
{
    TreeEntry* e = TakeTreeEntry();
    if (!e)
    {
        KIV_DELETE(tree);
        return;
    }
    e->sourceUnitId = source->StreamUnitID;
    e->layer = layer;
    e->cell = cell;
    e->tree = tree;
    e->source = source;
    e->destination = destination;
    e->imfCount = tree->imfs.size();
}

// What the IMF tree process asks of the unit's placed models, and where its
// results go: model instances of the layer (not streamed, not embedded, not
// yet instantiated) get a basic runtime instance and join the tree of their
// cell; those that fit no cell lose it again and stay as they were.
class ImfTreeListener : public IIMFTreeProcessListener
{
public:
    void TreeBuilt(StreamUnit* source, int32 layer, StreamUnit* filter, SceneCell* cell, ImfRef* const* refs,
                   uint32 count) override
    {
        ImfTree* tree = KIV_NEW(ImfTree, ImfTag());
        if (!tree)
            return;
        tree->active = StreamLayerManager::IsStreamLayerActive(source, layer);
        for (uint32 i = 0; i < count; ++i)
            tree->imfs.push_back(refs[i]);
        kiv::TreeBuilt(source, layer, filter, cell, tree);
    }
    void AddEntity(ImfRef* ref, int32 layer) override
    {
        KIV_UNUSED(layer);
        IMFRefRuntimeInstanceBase* base = static_cast<IMFRefRuntimeInstanceBase*>(ref->runtime);
        if (base && base->m_type == IMFType_HierarchyTreeInstance)
        {
            IMFInstanceBasic* basic = static_cast<IMFInstanceBasic*>(base);
            KIV_DELETE(basic);
            ref->runtime = nullptr;
        }
    }
    bool GatherImf(ImfRef* ref, StreamUnit* source, int32 layer, StreamUnit* filter) override
    {
        KIV_UNUSED(source);
        KIV_UNUSED(layer);
        KIV_UNUSED(filter);
        if (!ImfStreamingManager::IsModelInstance(ref) || ImfStreamingManager::IsImfStreamed(ref) ||
            ForceEmbedded(ref) || ref->runtime)
            return false;
        IMFInstanceBasic* basic = KIV_NEW(IMFInstanceBasic, ImfTag());
        if (!basic)
            return false;
        ref->runtime = static_cast<IMFRefRuntimeInstanceBase*>(basic);
        return true;
    }
    uint32 QueryCells(ImfRef* ref, StreamUnit* source, StreamUnit* filter, SceneCell** cells, uint32 capacity,
                      bool& exterior, bool& hasVolume) override
    {
        exterior = false;
        hasVolume = true;
        SceneCell* cell = nullptr;
        if (!filter)
            cell = CellOfImf(ref, source);
        else if (filter->pCellGroup)
        {
            // A refresh looks in the filter unit's cells, in that unit's frame.
            Vector3 at = ImfPosition(ref);
            if (source->HasTranslation() && filter->HasTranslation())
                at = at + source->GetTranslation() - filter->GetTranslation();
            cell = filter->pCellGroup->FindCell(at);
        }
        if (!cell || capacity == 0)
            return 0;
        cells[0] = cell;
        return 1;
    }
    StreamUnit* UnitOfCell(SceneCell* cell) override
    {
        const SceneCellGroup* group = cell ? cell->GetCellGroup() : nullptr;
        for (uint32 s = 0; group && s < StreamUnit::kMaxUnits; ++s)
            if (StreamUnit::GetSlot(s)->pCellGroup == group)
                return StreamUnit::GetSlot(s);
        return nullptr;
    }
};
ImfTreeListener s_imfTreeListener;

class ImfStreamingCallback : public StreamingCallback
{
public:
    void OnUnitDumped(StreamUnit* unit) override { StreamOutGroup(unit, nullptr); }
    void OnStreamGroupDumped(CellStreamGroup* group) override
    {
        if (StreamUnit* unit = SceneLayer::FindStreamGroupUnit(group))
            StreamOutGroup(unit, group);
    }

private:
    static void StreamOutGroup(StreamUnit* unit, const CellStreamGroup* group)
    {
        WorldData* w = WorldOf(unit);
        ImfStreamingManager* m = ImfStreamingManager::Get();
        for (uint32 i = 0; w && m && i < w->numImfRefs; ++i)
        {
            ImfRef* ref = w->imfRefs[i];
            if (!ImfStreamingManager::IsImfStreamed(ref) || !ref->resolveObject || !InStreamGroup(ref, unit, group))
                continue;
            m->StreamOutImf(ref, unit);
            if (group && group->name)
                TraceLogPrintf(StreamLog().GetIndex(), "Stream out IMFRef %s (IMF %s) in streamgroup %s\n",
                               ref->name ? ref->name : "?", ref->imfFile, group->name);
            else
                TraceLogPrintf(StreamLog().GetIndex(), "Stream out IMFRef %s (IMF %s) in default streamgroup\n",
                               ref->name ? ref->name : "?", ref->imfFile);
        }
    }
};

class RadialImfStreamingCallback : public StreamingCallback
{
public:
    void OnUnitDumped(StreamUnit* unit) override
    {
        WorldData* w = WorldOf(unit);
        const StreamUnitSOA* soa = unit->pSOA;
        ImfStreamingManager* m = ImfStreamingManager::Get();
        for (uint32 i = 0; w && m && i < w->numImfRefs; ++i)
        {
            ImfRef* ref = w->imfRefs[i];
            const bool bit = soa && StreamUnitSOA::TestBit(soa->imfIsStreamed, i);
            KIV_ASSERT_MSG(bit == ImfStreamingManager::IsImfStreamed(ref),
                           bit ? "ImfStreamingManager::IsImfStreamed(ppImfRefs[i])"
                               : "!ImfStreamingManager::IsImfStreamed(ppImfRefs[i])");
            if (ImfStreamingManager::IsImfStreamed(ref))
                m->StreamOutImf(ref, unit);
        }
    }
};
} // namespace

ImfStreamingManager::ImfStreamingManager(int32 mode) : m_mode(mode), m_callback(nullptr)
{
    if (mode == kModeStreamGroup)
        m_callback = KIV_NEW(ImfStreamingCallback, ImfTag());
    else if (mode == kModeRadial)
        m_callback = KIV_NEW(RadialImfStreamingCallback, ImfTag());
    if (m_callback)
        SceneLayer::RegisterStreamingCallback(m_callback);
}

ImfStreamingManager::~ImfStreamingManager()
{
    if (m_callback)
    {
        SceneLayer::UnregisterStreamingCallback(m_callback);
        KIV_DELETE(m_callback);
    }
    KIV_ASSERT_MSG(Pending().empty(), "m_pendingImfStreams.empty()");
    Pending().clear();
}

void ImfStreamingManager::Create(int32 mode)
{
    KIV_ASSERT_MSG(!s_pInstance, "s_pInstance == 0");
    (void)s_imfOptions;
    if (!s_pInstance)
        s_pInstance = KIV_NEW(ImfStreamingManager, ImfTag(), mode);
}

void ImfStreamingManager::Destroy()
{
    if (s_pInstance)
        KIV_DELETE(s_pInstance);
    s_pInstance = nullptr;
}

ImfStreamingManager* ImfStreamingManager::Get()
{
    return s_pInstance;
}

bool ImfStreamingManager::IsImfStreamed(const ImfRef* ref)
{
    return ref && ref->imfFile != nullptr;
}

bool ImfStreamingManager::IsModelInstance(const ImfRef* ref)
{
    return ref && ref->modelId != 0;
}

bool ImfStreamingManager::IsPending(const ImfRef* ref) const
{
    for (const PendingImf& p : Pending())
        if (p.ref == ref)
            return true;
    return false;
}

uint32 ImfStreamingManager::GetNumPendingLoads() const
{
    return Pending().size();
}

void ImfStreamingManager::SetModelLookup(ModelLookup lookup)
{
    s_modelLookup = lookup;
}

void ImfStreamingManager::CreateMeshInstances(ImfRef* ref)
{
    if (!ref || ref->meshInstances)
        return;
    ImfMeshInstances* m = KIV_NEW(ImfMeshInstances, ImfTag());
    if (m)
        m->ref = ref;
    ref->meshInstances = m;
}

void ImfStreamingManager::ReleaseMeshInstances(ImfRef* ref)
{
    if (!ref || !ref->meshInstances)
        return;
    ImfMeshInstances* m = static_cast<ImfMeshInstances*>(ref->meshInstances);
    KIV_DELETE(m);
    ref->meshInstances = nullptr;
}

void ImfStreamingManager::StreamInImf(ImfRef* ref, StreamUnit* unit)
{
    KIV_ASSERT_MSG(!ref->resolveObject, "pImfRef->m_pResolveObject == 0");
    if (ref->resolveObject)
        return;
    char path[512];
    const int n = std::snprintf(path, sizeof(path), "%s%s.drm", STREAM_GetDataRoot(), ref->imfFile);
    if (n < 0 || size_t(n) >= sizeof(path))
        return;
    ResolveObject* object = Resolve::Load(path, &HandleImfLoaded, ref, unit, nullptr, nullptr, nullptr, false, 3);
    ref->resolveObject = object;
    if (!object)
        return;
    if (Resolve::IsLoaded(object))
    {
        if (IsModelInstance(ref) && !ref->runtime)
            AddModelInstanceImf(ref, unit);
        return;
    }
    KIV_ASSERT_MSG(!IsPending(ref), "!IsPending(pImfRef)");
    if (!IsPending(ref))
        Pending().push_back({object, ref, unit});
}

void ImfStreamingManager::HandleImfLoaded(void*, void* refPtr, void*, ResolveObject* object)
{
    ImfRef* loaded = static_cast<ImfRef*>(refPtr);
    // The first load of a file calls back before its handle is stored: those
    // references are the caller's, not pending ones.
    if (loaded && !loaded->resolveObject)
        return;
    uint32 n = 0;
    for (const PendingImf& p : Pending())
        n += p.handle == object ? 1u : 0u;
    KIV_ASSERT_MSG(n > 0, "imfStreamIter != m_pendingImfStreams.end() && !imfStreamIter->second->empty()");
    TraceLogPrintf(StreamLog().GetIndex(), "IMF tree: instantiating %u pending IMF's\n", n);
    Array<PendingImf>& pending = Pending();
    for (uint32 i = 0; i < pending.size();)
    {
        if (pending[i].handle != object)
        {
            ++i;
            continue;
        }
        const PendingImf p = pending[i];
        pending.erase(pending.begin() + i);
        const StreamUnitSOA* soa = p.unit ? p.unit->pSOA : nullptr;
        if (soa && StreamUnitSOA::TestBit(soa->imfHasCollisionMesh, p.ref->index))
            KIV_ASSERT_MSG(p.ref->meshInstances, "pInstanceData->m_pMeshInstances != 0");
        else
        {
            KIV_ASSERT_MSG(!p.ref->meshInstances, "pInstanceData->m_pMeshInstances == 0");
            CreateMeshInstances(p.ref);
        }
        if (IsModelInstance(p.ref) && !p.ref->runtime)
            AddModelInstanceImf(p.ref, p.unit);
    }
}

void ImfStreamingManager::StreamOutImf(ImfRef* ref, StreamUnit* unit)
{
    (void)unit;
    if (!ref->resolveObject)
        return;
    ResolveObject* object = static_cast<ResolveObject*>(ref->resolveObject);
    if (Resolve::IsLoaded(object) && !IsPending(ref))
    {
        if (ref->runtime)
            KIV_ASSERT_MSG(static_cast<IMFRefRuntimeInstanceBase*>(ref->runtime)->m_type == IMFType_ModelInstance,
                           "pImfRef->m_pData->m_type == IMFType_ModelInstance");
        if (ref->meshInstances)
            ReleaseMeshInstances(ref);
        if (ref->runtime)
            RemoveModelInstanceImf(ref);
    }
    else
    {
        KIV_ASSERT_MSG(!ref->runtime, "pImfRef->m_pData == 0");
        Array<PendingImf>& pending = Pending();
        for (uint32 i = 0; i < pending.size(); ++i)
            if (pending[i].ref == ref)
            {
                pending.erase(pending.begin() + i);
                break;
            }
    }
    Resolve::ReleaseHandle(object);
    ref->resolveObject = nullptr;
}

void ImfStreamingManager::UpdateImfStreaming(ImfRef* ref, StreamUnit* unit)
{
    if (m_mode != kModeStreamGroup || !IsImfStreamed(ref))
        return;
    const SceneCell* cell = CellOfImf(ref, unit);
    const CellStreamGroup* g = cell ? cell->GetStreamGroup() : nullptr;
    if (g && g->name && !SceneLayer::IsStreamGroupLoaded(g))
    {
        if (ref->resolveObject)
            StreamOutImf(ref, unit);
    }
    else if (!ref->resolveObject)
        StreamInImf(ref, unit);
}

void ImfStreamingManager::StreamInRadialImfs(StreamUnit* unit, const Vector3* positions, uint32 numPositions)
{
    WorldData* w = WorldOf(unit);
    for (uint32 i = 0; w && i < w->numImfRefs; ++i)
    {
        ImfRef* ref = w->imfRefs[i];
        if (!IsImfStreamed(ref) || ref->resolveObject || ref->runtime)
            continue;
        const Vector3 p = ImfPosition(ref);
        const float r2 = ref->streamRadius * ref->streamRadius;
        for (uint32 k = 0; k < numPositions; ++k)
        {
            const float dx = p.x - positions[k].x, dy = p.y - positions[k].y;
            if (dx * dx + dy * dy < r2)
            {
                StreamInImf(ref, unit);
                break;
            }
        }
    }
}

void ImfStreamingManager::StreamOutRadialImfs(StreamUnit* unit, const Vector3* positions, uint32 numPositions)
{
    WorldData* w = WorldOf(unit);
    const float diff = WorldOptions::ImfIntroRemoveDistanceDiff().Get();
    for (uint32 i = 0; w && i < w->numImfRefs; ++i)
    {
        ImfRef* ref = w->imfRefs[i];
        if (!IsImfStreamed(ref) || !ref->resolveObject || !ref->runtime)
            continue;
        const Vector3 p = ImfPosition(ref);
        const float limit = ref->streamRadius + diff;
        bool far = true;
        for (uint32 k = 0; k < numPositions && far; ++k)
        {
            const float dx = p.x - positions[k].x, dy = p.y - positions[k].y;
            far = dx * dx + dy * dy >= limit * limit;
        }
        if (far)
            StreamOutImf(ref, unit);
    }
}

void ImfStreamingManager::AddModelInstanceImf(ImfRef* ref, StreamUnit* unit)
{
    KIV_ASSERT_MSG(!ref->runtime, "pImfRef->m_pData == 0");
    if (ref->runtime)
        return;
    if (TraceLifetime().Get())
        TraceLogPrintf(StreamLog().GetIndex(), "IMF: add model instance [%05u]: %s\n", s_numModelInstances + 1,
                       ref->name ? ref->name : "?");
    const RenderModel* model = s_modelLookup ? s_modelLookup(ref->modelId) : nullptr;
    if (!model || model->m_numMeshes == 0)
    {
        TraceLogPrintf(StreamLog().GetIndex(), "ModelInstance IMF %s is missing render mesh\n",
                       ref->name ? ref->name : "?");
        return;
    }
    IMFObjectDrawable* d = KIV_NEW(IMFObjectDrawable, ImfTag(), ref, unit, model);
    if (!d)
        return;
    ++s_numModelInstances;
    if (unit && unit->pSOA && ref->index < unit->pSOA->numImfs)
        StreamUnitSOA::SetBit(unit->pSOA->imfHasObjectDrawable, ref->index);
}

void ImfStreamingManager::RemoveModelInstanceImf(ImfRef* ref)
{
    IMFObjectDrawable* d = IMFObjectDrawable::FromRuntime(ref->runtime);
    KIV_ASSERT_MSG(d, "pImfRef->m_pData != 0 && pImfRef->m_pData->m_type == IMFType_ModelInstance");
    if (!d)
        return;
    if (TraceLifetime().Get())
        TraceLogPrintf(StreamLog().GetIndex(), "IMF: remove model instance [%05u]: %s\n", s_numModelInstances - 1,
                       ref->name ? ref->name : "?");
    KIV_DELETE(d);
    --s_numModelInstances;
}

uint32 ImfStreamingManager::GetNumModelInstances()
{
    return s_numModelInstances;
}

void ImfStreamingManager::AddStreamLayerImfs(StreamUnit* unit, int32 layer)
{
    WorldData* w = WorldOf(unit);
    StreamUnitSOA* soa = unit ? unit->pSOA : nullptr;
    if (!w || !soa)
        return;
    if (TerrainGeneration().Get())
    {
        AddModelInstanceImfTreesFilteredByUnit(unit, layer, nullptr);
        return;
    }
    const StreamUnitSOA::Range& range = soa->imfLayerRange[uint32(layer + 1)];
    for (uint32 i = range.first; i < range.first + range.count && i < w->numImfRefs; ++i)
    {
        ImfRef* ref = w->imfRefs[i];
        if (ref->runtime || IsImfStreamed(ref))
            continue;
        if (!IsModelInstance(ref))
        {
            const bool bit = StreamUnitSOA::TestBit(soa->imfHasCollisionMesh, i);
            KIV_ASSERT_MSG(bit == (ref->meshInstances != nullptr),
                           bit ? "pInstanceData->m_pMeshInstances != 0" : "pInstanceData->m_pMeshInstances == 0");
            if (!ref->meshInstances)
                CreateMeshInstances(ref);
            StreamUnitSOA::SetBit(soa->imfHasCollisionMesh, i);
            continue;
        }
        KIV_ASSERT_MSG(!ForceEmbedded(ref), "!pImfRef->m_bForceEmbedded");
        AddModelInstanceImf(ref, unit);
    }
}

void ImfStreamingManager::ActivateStreamLayerImfs(StreamUnit* unit, int32 layer, bool activate)
{
    WorldData* w = WorldOf(unit);
    StreamUnitSOA* soa = unit ? unit->pSOA : nullptr;
    if (!w || !soa)
        return;
    SetImfTreesActive(unit, layer, activate);
    StreamLayerManager* slm = StreamLayerManager::TryGetInstance();
    for (uint32 i = 0; i < w->numImfRefs && i < soa->numImfs; ++i)
    {
        ImfRef* ref = w->imfRefs[i];
        if (!StreamUnitSOA::TestBit(soa->imfHasMaterialOverride, i))
        {
            KIV_ASSERT_MSG(!HasMaterialOverrideInStreamLayer(ref, layer),
                           "HasMaterialOverrideInStreamLayer(ppImfRefs[i], streamLayerIndex) == false");
            continue;
        }
        const IMFRefRuntimeInstanceBase* base = static_cast<const IMFRefRuntimeInstanceBase*>(ref->runtime);
        if (!ForceEmbedded(ref) && base && (base->m_type == IMFType_ModelInstance || base->m_type == IMFType_HierarchyTreeInstance) &&
            HasMaterialOverrideInStreamLayer(ref, layer) && slm)
            slm->QueueImf(ref, unit);
    }
    const StreamUnitSOA::Range& range = soa->imfLayerRange[uint32(layer + 1)];
    for (uint32 i = range.first; i < range.first + range.count && i < w->numImfRefs; ++i)
    {
        ImfRef* ref = w->imfRefs[i];
        KIV_ASSERT_MSG(ref->streamLayer == layer, "ppImfRefs[i]->m_streamLayer == streamLayerIndex");
        if (!StreamUnitSOA::TestBit(soa->imfHasCollisionMesh, i))
            KIV_ASSERT_MSG(activate || !ref->meshInstances, "bActivate || (pImfRef->m_pMeshInstances == 0)");
        else if (!activate)
        {
            KIV_ASSERT_MSG(ref->meshInstances, "pImfRef->m_pMeshInstances != 0");
            ReleaseMeshInstances(ref);
            StreamUnitSOA::ClearBit(soa->imfHasCollisionMesh, i);
        }
        if (IsImfStreamed(ref))
        {
            if (activate && !ref->resolveObject && s_pInstance)
                s_pInstance->StreamInImf(ref, unit);
            else if (!activate && ref->resolveObject && s_pInstance)
                s_pInstance->StreamOutImf(ref, unit);
        }
        else if (StreamUnitSOA::TestBit(soa->imfHasObjectDrawable, i))
        {
            if (IMFObjectDrawable* d = IMFObjectDrawable::FromRuntime(ref->runtime))
                d->SetEnabled(activate);
        }
    }
}

void ImfStreamingManager::RemoveStreamLayerImfs(StreamUnit* unit, int32 layer, bool isUnitDump)
{
    (void)isUnitDump;
    WorldData* w = WorldOf(unit);
    StreamUnitSOA* soa = unit ? unit->pSOA : nullptr;
    if (!w || !soa)
        return;
    const StreamUnitSOA::Range& range = soa->imfLayerRange[uint32(layer + 1)];
    for (uint32 i = 0; i < w->numImfRefs; ++i)
    {
        KIV_ASSERT_MSG(w->imfRefs[i]->index == i, "ppImfRefs[i]->m_index == i");
        const bool inRange = i >= range.first && i < range.first + range.count;
        if (!inRange)
        {
            KIV_ASSERT_MSG(w->imfRefs[i]->streamLayer != layer || layer == -1,
                           "ppImfRefs[i]->m_streamLayer != streamLayerIndex");
            continue;
        }
        ImfRef* ref = w->imfRefs[i];
        if (IsImfStreamed(ref))
            continue;
        if (StreamUnitSOA::TestBit(soa->imfHasCollisionMesh, i))
        {
            ReleaseMeshInstances(ref);
            StreamUnitSOA::ClearBit(soa->imfHasCollisionMesh, i);
        }
        if (StreamUnitSOA::TestBit(soa->imfHasObjectDrawable, i))
        {
            KIV_ASSERT_MSG(!ForceEmbedded(ref), "!pImfRef->m_bForceEmbedded");
            if (ref->runtime && static_cast<IMFRefRuntimeInstanceBase*>(ref->runtime)->m_type == IMFType_ModelInstance)
                RemoveModelInstanceImf(ref);
            StreamUnitSOA::ClearBit(soa->imfHasObjectDrawable, i);
        }
    }
    RemoveModelInstanceImfTrees(unit, layer);
}

void ImfStreamingManager::RemoveAllImfs(StreamUnit* unit)
{
    KIV_ASSERT_MSG(unit, "pStreamUnit");
    WorldData* w = WorldOf(unit);
    if (!w)
        return;
    TraceLogPrintf(StreamLog().GetIndex(), "RemoveAllImfs [unit=%06d]\n", int(unit->StreamUnitID));
    // Tree work of the unit stops; work of other units that may reach its cells completes.
    IMFTreeProcess::CancelWorkForSourceUnit(unit, true);
    StreamUnitSOA* soa = unit->pSOA;
    for (uint32 i = 0; i < w->numImfRefs; ++i)
    {
        ImfRef* ref = w->imfRefs[i];
        const bool streamedBit = soa && StreamUnitSOA::TestBit(soa->imfIsStreamed, i);
        KIV_ASSERT_MSG(streamedBit == IsImfStreamed(ref), streamedBit
                                                              ? "ImfStreamingManager::IsImfStreamed(ppImfRefs[i]) == true"
                                                              : "ImfStreamingManager::IsImfStreamed(ppImfRefs[i]) == false");
        if (IsImfStreamed(ref))
            continue;
        if (ref->meshInstances)
            ReleaseMeshInstances(ref);
        if (ref->runtime && static_cast<IMFRefRuntimeInstanceBase*>(ref->runtime)->m_type == IMFType_ModelInstance)
            RemoveModelInstanceImf(ref);
        if (soa && i < soa->numImfs)
        {
            StreamUnitSOA::ClearBit(soa->imfHasCollisionMesh, i);
            StreamUnitSOA::ClearBit(soa->imfHasObjectDrawable, i);
        }
    }
    for (TreeEntry* e = s_firstTree; e;)
    {
        TreeEntry* next = e->next;
        if (e->source == unit || e->destination == unit)
            RemoveTreeEntry(e);
        e = next;
    }
    if (unit->pCellGroup)
        for (uint32 c = 0; c < unit->pCellGroup->GetNumCells(); ++c)
            RemoveModelInstanceImfTreesByCell(unit->pCellGroup->GetCell(c));
}

void ImfStreamingManager::AddModelInstanceImfTreesFilteredByUnit(StreamUnit* unit, int32 layer, StreamUnit* filterUnit)
{
    KIV_ASSERT_MSG(!filterUnit || filterUnit->pCellGroup, "pUnitFilter == 0 || pUnitFilter->pCellGroup");
    WorldData* w = WorldOf(unit);
    StreamUnitSOA* soa = unit ? unit->pSOA : nullptr;
    if (!w || !soa)
        return;
    const StreamUnitSOA::Range& range = soa->imfLayerRange[uint32(layer + 1)];
    if (range.count == 0)
        return;
    TraceLogPrintf(StreamLog().GetIndex(), "AddModelInstanceImfTrees [src-unit=%06d, layerIdx=%+04d, dst-unit:%s]\n",
                   int(unit->StreamUnitID), int(layer), filterUnit ? filterUnit->name : "(any)");
    KIV_ASSERT_MSG(w->numImfRefs <= 0xFFFF, "imfRefCount <= 0xFFFF");
    // The tree process sorts the layer's references into its cells; the
    // trees are wanted now, so the work is finished at once.
    IMFTreeProcess::SetListener(&s_imfTreeListener);
    const uint32 end = range.first + range.count < w->numImfRefs ? range.first + range.count : w->numImfRefs;
    if (range.first >= end)
        return;
    IMFTreeProcess::Start(w->imfRefs + range.first, end - range.first, unit, layer, filterUnit);
    IMFTreeProcess::Finish(unit->StreamUnitID, layer);
}

void ImfStreamingManager::AddModelInstanceImfTreesAfterUnitLoad(StreamUnit* unit)
{
    if (!TerrainGenerationUnitFix().Get() || !unit || !unit->pCellGroup)
        return;
    if (TraceMessages().Get())
        TraceLogPrintf(StreamLog().GetIndex(), "AddModelInstanceImfTreesAfterUnitLoad: %s\n", unit->name);
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        StreamUnit* other = &table[s];
        if (other == unit || !other->IsLoaded() || !other->pSOA)
            continue;
        const int32 count = StreamLayerManager::GetStreamLayerCount(other);
        for (int32 layer = -1; layer < count; ++layer)
            if (other->pSOA->streamLayerIsInit[uint32(layer + 1)] && StreamLayerManager::IsStreamLayerActive(other, layer))
                AddModelInstanceImfTreesFilteredByUnit(other, layer, unit);
    }
}

void ImfStreamingManager::RemoveModelInstanceImfTrees(StreamUnit* unit, int32 layer)
{
    TraceLogPrintf(StreamLog().GetIndex(), "RemoveModelInstanceImfTrees [unit=%06d, layerIdx=%+04d]\n",
                   int(unit->StreamUnitID), int(layer));
    IMFTreeProcess::Cancel(unit->StreamUnitID, layer);
    const uint32 before = s_numTrees;
    for (TreeEntry* e = s_firstTree; e;)
    {
        TreeEntry* next = e->next;
        if (e->sourceUnitId == unit->StreamUnitID && e->layer == layer)
        {
            KIV_ASSERT_MSG(e->cell, "pSceneCell");
            KIV_ASSERT_MSG(e->tree, "pTree");
            RemoveTreeEntry(e);
        }
        e = next;
    }
    TraceLogPrintf(StreamLog().GetIndex(), "RemoveModelInstanceImfTrees [done. entryCount=%u, removed=%u]\n",
                   s_numTrees, before - s_numTrees);
}

void ImfStreamingManager::RemoveModelInstanceImfTreesByCell(SceneCell* cell)
{
    KIV_ASSERT_MSG(cell, "pSceneCell");
    const uint32 before = s_numTrees;
    for (TreeEntry* e = s_firstTree; e;)
    {
        TreeEntry* next = e->next;
        if (e->cell == cell)
            RemoveTreeEntry(e);
        e = next;
    }
    if (before != s_numTrees)
        TraceLogPrintf(StreamLog().GetIndex(), "RemoveModelInstanceImfTreesByCell [done. entryCount=%u, removed=%u]\n",
                       s_numTrees, before - s_numTrees);
}

void ImfStreamingManager::SetImfTreesActive(StreamUnit* unit, int32 layer, bool activate)
{
    if (TraceMessages().Get())
        TraceLogPrintf(StreamLog().GetIndex(), "IMF tree: %s [unit=%06d, layerIdx=%+04d]\n",
                       activate ? "ACTIVATE" : "DEACTIVATE", int(unit->StreamUnitID), int(layer));
    for (TreeEntry* e = s_firstTree; e; e = e->next)
        if (e->sourceUnitId == unit->StreamUnitID && e->layer == layer && e->tree)
            e->tree->active = activate;
}

uint32 ImfStreamingManager::GetNumImfTrees()
{
    return s_numTrees;
}

uint32 ImfStreamingManager::CountImfsInTrees(StreamUnit* unit, int32 layer)
{
    uint32 n = 0;
    for (TreeEntry* e = s_firstTree; e; e = e->next)
        if (e->source == unit && (layer == -2 || e->layer == layer))
            n += e->imfCount;
    return n;
}

bool ImfStreamingManager::IsImfTreeActive(StreamUnit* unit, int32 layer)
{
    for (TreeEntry* e = s_firstTree; e; e = e->next)
        if (e->source == unit && e->layer == layer && e->tree)
            return e->tree->active;
    return false;
}

void ImfStreamingManager::DumpImfTreeList()
{
    uint32 internal = 0, external = 0, imfs = 0;
    for (TreeEntry* e = s_firstTree; e; e = e->next)
    {
        StreamUnit* src = StreamUnit::FindLoaded(e->sourceUnitId);
        KIV_ASSERT_MSG(src, "pStreamUnit != 0");
        TraceLogPrintf(StreamLog().GetIndex(),
                       "IMF tree entry: src-unit [%06d] cell [%04u] streamLayer [%+04d] dst-unit (exclusive=%d) "
                       "[+%06d] imf-count [%04u] active [%d] %s <- %s\n",
                       int(e->sourceUnitId), e->cell ? uint32(e->cell->GetId()) : 0u, int(e->layer),
                       e->destination ? 1 : 0, e->destination ? int(e->destination->StreamUnitID) : -1, e->imfCount,
                       e->tree && e->tree->active ? 1 : 0, e->destination ? e->destination->name : "(any)",
                       src ? src->name : "?");
        const uint32 bytes = e->imfCount * 76u;
        if (src && (e->destination == src || !e->destination))
            internal += bytes;
        else
            external += bytes;
        imfs += e->imfCount;
    }
    TraceLogPrintf(StreamLog().GetIndex(), "***Total size estimate %u (internal) + %u (external) = %u bytes\n", internal,
                   external, internal + external);
    TraceLogPrintf(StreamLog().GetIndex(), "***Total IMF trees: %u\n", s_numTrees);
    TraceLogPrintf(StreamLog().GetIndex(), "***Total IMFs in trees: %u\n", imfs);
}

void SceneLayer::RemoveAllImfs(StreamUnit* unit)
{
    ImfStreamingManager::RemoveAllImfs(unit);
}

void scenelayer::CreateImfStreaming(int32 mode)
{
    ImfStreamingManager::Create(mode);
    WorldOptions::SetCommandHandler(WorldOptions::kCmdDumpImfTreeList, &ImfStreamingManager::DumpImfTreeList);
}

void scenelayer::DestroyImfStreaming()
{
    WorldOptions::SetCommandHandler(WorldOptions::kCmdDumpImfTreeList, nullptr);
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
        if (table[s].IsLoaded() && table[s].level)
            ImfStreamingManager::RemoveAllImfs(&table[s]);
    ImfStreamingManager::Destroy();
}

void scenelayer::RelocateUnitImfDrawables(StreamUnit* unit, const Vector3& offset)
{
    WorldData* w = WorldOf(unit);
    const StreamUnitSOA* soa = unit ? unit->pSOA : nullptr;
    for (uint32 i = 0; w && soa && i < w->numImfRefs && i < soa->numImfs; ++i)
    {
        if (!StreamUnitSOA::TestBit(soa->imfHasObjectDrawable, i))
            continue;
        ImfRef* ref = w->imfRefs[i];
        IMFObjectDrawable* d = IMFObjectDrawable::FromRuntime(ref->runtime);
        KIV_ASSERT_MSG(d && !ForceEmbedded(ref), "IMFType_ModelInstance && !m_bForceEmbedded");
        if (!d)
            continue;
        Matrix m = d->GetMatrix();
        const Vector3 t = m.GetRow(3);
        m.Row(3) = Vector3(t.x + offset.x, t.y + offset.y, t.z + offset.z, t.w);
        d->SetMatrix(m);
    }
}

void scenelayer::ProcessImfTrees(uint32 budgetMicroseconds)
{
    // Trees are built when their work is added; nothing waits for a slice.
    (void)budgetMicroseconds;
}
} // namespace kiv
