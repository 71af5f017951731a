#include "kivWorld/CellStreamPrediction.h"

#include "kivWorld/SceneLayer.h"
#include "kivWorld/StreamFocus.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/WorldOptions.h"

#include "kivScene/CellData.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneVolumes.h"
#include "kivSys/Array.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
namespace
{
struct ResidentGroup
{
    CellStreamGroup* group;
    SceneCellGroup* owner;
    uint8 used;
    uint8 loaded;
};

enum : uint32
{
    kMaxCellsPerQuery = 64,
};

Array<ResidentGroup>& Resident()
{
    static Array<ResidentGroup> s_resident;
    return s_resident;
}

bool s_suspended = false;
bool s_installed = false;

int32 FindResident(const CellStreamGroup* group)
{
    for (uint32 i = 0; i < Resident().size(); ++i)
        if (Resident()[i].group == group)
            return int32(i);
    return -1;
}

void RemoveResidentAt(uint32 i)
{
    Resident()[i] = Resident().back();
    Resident().pop_back();
}

void RequestCellGroup(SceneCell* cell)
{
    if (CellStreamGroup* g = cell ? cell->GetStreamGroup() : nullptr)
        CellStreamPrediction::RequestStreamGroup(g, cell->GetCellGroup());
}

// The cells beyond a cell's portals (static ones, then the dynamic ones), or null.
SceneCell* FarCell(SceneCell* cell, uint32 i)
{
    const uint32 statics = cell->GetNumStaticPortals();
    if (i < statics)
    {
        const ScenePortalRecord* p = cell->GetStaticPortal(i);
        return p ? p->m_pTarget : nullptr;
    }
    const SceneDynamicPortal* d = cell->GetDynamicPortal(i - statics);
    return d ? d->GetTarget() : nullptr;
}

uint32 NumPortals(const SceneCell* cell)
{
    return cell->GetNumStaticPortals() + cell->GetNumDynamicPortals();
}

void MarkUsed(SceneCell* cell)
{
    const CellStreamGroup* g = cell ? cell->GetStreamGroup() : nullptr;
    const int32 i = g ? FindResident(g) : -1;
    if (i >= 0)
        Resident()[uint32(i)].used = 1;
}

void ClearFocusCells(bool (*pred)(const SceneCell*, const void*), const void* arg)
{
    StreamFocus& focus = StreamFocus::GetInstance();
    for (uint32 i = 0; i < StreamFocus::kMaxFocusPoints; ++i)
    {
        StreamFocus::Point& p = focus.m_points[i];
        if (p.cell && (!pred || pred(static_cast<const SceneCell*>(p.cell), arg)))
        {
            p.cell = nullptr;
            p.cellChanged = 0;
        }
    }
}

bool CellInGroup(const SceneCell* cell, const void* group)
{
    return cell->GetCellGroup() == group;
}

bool CellHoldsGroup(const SceneCell* cell, const void* group)
{
    return cell->GetStreamGroup() == group;
}

class CSPCallback : public StreamingCallback
{
public:
    void OnUnitLoaded(StreamUnit* unit) override
    {
        StreamFocus& focus = StreamFocus::GetInstance();
        for (uint32 i = 0; i < StreamFocus::kMaxFocusPoints; ++i)
            if (focus.m_points[i].unitId == unit->StreamUnitID)
            {
                focus.m_points[i].cell = nullptr;
                focus.m_points[i].cellChanged = 0;
            }
    }
    void OnUnitDumped(StreamUnit* unit) override
    {
        ClearFocusCells(&CellInGroup, unit->pCellGroup);
        for (uint32 i = 0; i < Resident().size();)
        {
            if (Resident()[i].owner == unit->pCellGroup)
                RemoveResidentAt(i);
            else
                ++i;
        }
    }
    void OnStreamGroupLoaded(CellStreamGroup* group) override
    {
        const int32 i = FindResident(group);
        if (i >= 0)
            Resident()[uint32(i)].loaded = 1;
    }
    void OnStreamGroupDumped(CellStreamGroup* group) override
    {
        ClearFocusCells(&CellHoldsGroup, group);
        const int32 i = FindResident(group);
        if (i >= 0)
            RemoveResidentAt(uint32(i));
    }
};

class CSPSceneNotifier : public ISceneRefreshNotifier
{
public:
    // A program that ends without destroying the scene leaves the notifier
    // linked: it leaves the list on its own.
    ~CSPSceneNotifier() override
    {
        if (s_installed)
            SceneLayer::RemoveSceneRefreshNotifier(this);
    }
    void BeforeRefresh(StreamUnit* unit, SceneCellGroup* oldGroup) override
    {
        KIV_UNUSED(unit);
        // Removal follows through the dumped callback.
        for (uint32 i = 0; i < Resident().size();)
        {
            const uint32 before = Resident().size();
            if (Resident()[i].owner == oldGroup)
                SceneLayer::DumpStreamGroup(Resident()[i].group);
            if (Resident().size() == before)
                ++i;
        }
        ClearFocusCells(nullptr, nullptr);
    }
    void AfterRefresh(StreamUnit* unit, SceneCellGroup* newGroup) override
    {
        KIV_UNUSED(unit);
        KIV_UNUSED(newGroup);
    }
};

CSPCallback s_callback;
CSPSceneNotifier s_notifier;
} // namespace

void CellStreamPrediction::Install()
{
    if (s_installed)
        return;
    SceneLayer::RegisterStreamingCallback(&s_callback);
    SceneLayer::AddSceneRefreshNotifier(&s_notifier);
    WorldOptions::SetCommandHandler(WorldOptions::kCmdDumpStreamGroupsNow, &DumpStreamGroupsNow);
    s_installed = true;
}

void CellStreamPrediction::Uninstall()
{
    if (!s_installed)
        return;
    SceneLayer::UnregisterStreamingCallback(&s_callback);
    SceneLayer::RemoveSceneRefreshNotifier(&s_notifier);
    WorldOptions::SetCommandHandler(WorldOptions::kCmdDumpStreamGroupsNow, nullptr);
    Resident().clear();
    s_suspended = false;
    s_installed = false;
}

void CellStreamPrediction::RequestStreamGroup(CellStreamGroup* group, SceneCellGroup* owner)
{
    KIV_ASSERT_MSG(group, "pStreamGroup");
    if (!group || !group->name)
        return;
    const int32 i = FindResident(group);
    if (i >= 0)
    {
        Resident()[uint32(i)].used = 1;
        return;
    }
    TraceLogPrintf(WorldLogs::CellPrediction().GetIndex(), "Loading streamgroup %s\n", group->name);
    Resident().push_back({group, owner, 1, 0});
    SceneLayer::LoadStreamGroup(group);
    // A group already resident in the loader completes at once.
    if (SceneLayer::IsStreamGroupLoaded(group))
    {
        const int32 k = FindResident(group);
        if (k >= 0)
            Resident()[uint32(k)].loaded = 1;
    }
}

void CellStreamPrediction::PredictFromCell(SceneCell* cell)
{
    RequestCellGroup(cell);
    for (uint32 i = 0; i < NumPortals(cell); ++i)
        RequestCellGroup(FarCell(cell, i));
}

void CellStreamPrediction::PredictRadial(SceneCell* cell, const Vector3& position)
{
    RequestCellGroup(cell);
    const float radius = WorldOptions::RadialStreamingDistance().Get();
    const BasicCullingVolume sphere = MakeSphereVolume(position, radius);
    SceneCell* cells[kMaxCellsPerQuery];
    const uint32 n = cell->GetCellGroup()->GetCellsInVolume(sphere, cells, kMaxCellsPerQuery);
    for (uint32 c = 0; c < n; ++c)
    {
        RequestCellGroup(cells[c]);
        for (uint32 i = 0; i < NumPortals(cells[c]); ++i)
        {
            SceneCell* far = FarCell(cells[c], i);
            if (!far)
                continue;
            SceneCell* beyond[kMaxCellsPerQuery];
            const uint32 m = far->GetCellGroup()->GetCellsInVolume(sphere, beyond, kMaxCellsPerQuery);
            for (uint32 k = 0; k < m; ++k)
                RequestCellGroup(beyond[k]);
        }
    }
}

void CellStreamPrediction::MarkStreamGroupsUsed(SceneCell* cell)
{
    MarkUsed(cell);
    for (uint32 i = 0; i < NumPortals(cell); ++i)
        MarkUsed(FarCell(cell, i));
}

void CellStreamPrediction::UpdateCellStreamPrediction()
{
    if (s_suspended)
        return;
    StreamFocus& focus = StreamFocus::GetInstance();
    const bool radial = WorldOptions::UseRadialStreaming().Get();
    bool due = radial;
    for (uint32 i = 0; i < focus.m_numActiveFocusPoints && !due; ++i)
        due = focus.m_points[i].cellChanged != 0;
    if (due)
        for (ResidentGroup& r : Resident())
            r.used = 0;
    for (uint32 i = 0; i < focus.m_numActiveFocusPoints; ++i)
    {
        StreamFocus::Point& p = focus.m_points[i];
        if (!StreamUnit::FindLoaded(p.unitId))
            continue;
        SceneCell* cell = static_cast<SceneCell*>(p.cell);
        if (radial)
        {
            p.cellChanged = 0;
            if (cell)
                PredictRadial(cell, p.position);
            continue;
        }
        if (!due || !cell)
            continue;
        bool seen = false;
        for (uint32 j = 0; j < i && !seen; ++j)
            seen = focus.m_points[j].cell == cell;
        if (seen)
            MarkStreamGroupsUsed(cell);
        else
            PredictFromCell(cell);
        p.cellChanged = 0;
    }
    if (!due)
        return;
    for (uint32 i = 0; i < Resident().size();)
    {
        if (Resident()[i].used)
        {
            ++i;
            continue;
        }
        CellStreamGroup* g = Resident()[i].group;
        TraceLogPrintf(WorldLogs::CellPrediction().GetIndex(), "Dumping streamgroup %s\n", g->name ? g->name : "?");
        RemoveResidentAt(i);
        SceneLayer::DumpStreamGroupUnlessStreamAll(g);
    }
}

void CellStreamPrediction::PredictCellStreamGroupsOnce()
{
    s_suspended = false;
    UpdateCellStreamPrediction();
    s_suspended = true;
}

bool CellStreamPrediction::IsSuspended()
{
    return s_suspended;
}

void CellStreamPrediction::SetSuspended(bool suspended)
{
    s_suspended = suspended;
}

bool CellStreamPrediction::AreAllStreamGroupsLoaded()
{
    for (const ResidentGroup& r : Resident())
        if (!r.loaded)
            return false;
    return true;
}

void CellStreamPrediction::DumpStreamGroupsNow()
{
    ClearFocusCells(nullptr, nullptr);
    Array<CellStreamGroup*> groups;
    for (const ResidentGroup& r : Resident())
        groups.push_back(r.group);
    for (CellStreamGroup* g : groups)
        SceneLayer::DumpStreamGroupUnlessStreamAll(g);
}

uint32 CellStreamPrediction::GetNumResident()
{
    return Resident().size();
}

CellStreamGroup* CellStreamPrediction::GetResident(uint32 index)
{
    return index < Resident().size() ? Resident()[index].group : nullptr;
}

bool CellStreamPrediction::IsResidentLoaded(uint32 index)
{
    return index < Resident().size() && Resident()[index].loaded;
}
} // namespace kiv
