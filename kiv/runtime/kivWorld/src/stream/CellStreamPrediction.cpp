#include "kivWorld/CellStreamPrediction.h"

#include "kivWorld/StreamFocus.h"
#include "kivWorld/StreamUnit.h"

#include "kivSys/Alloc.h"
#include "kivSys/Option.h"

namespace kiv
{
namespace
{
CellStreamPrediction::Entry s_entries[CellStreamPrediction::kMaxEntries];
uint32 s_count = 0;
CSPCallback s_callback;
CSPSceneNotifier* s_notifier = nullptr;
bool s_registered = false;

Option<bool> s_noDump("kivScene/StreamGroups/Don't Dump StreamGroups", false);

void DumpNow(CommandOption*)
{
    CellStreamPrediction::ClearFocusCaches();
    while (CellStreamPrediction::GetCount() > 0)
    {
        const uint32 before = CellStreamPrediction::GetCount();
        CellStreamPrediction::DumpStreamGroup(0);
        if (CellStreamPrediction::GetCount() == before)
            break; // dumping is switched off
    }
}
CommandOption s_dumpNow("kivScene/StreamGroups/Dump streamgroups NOW", &DumpNow);

void RemoveAt(uint32 index)
{
    s_entries[index] = s_entries[--s_count];
}
} // namespace

bool CellStreamPrediction::Add(void* group, void* sceneObject, uint8 state)
{
    if (s_count >= kMaxEntries)
        return false;
    s_entries[s_count++] = {group, sceneObject, state};
    return true;
}

uint32 CellStreamPrediction::GetCount()
{
    return s_count;
}

const CellStreamPrediction::Entry& CellStreamPrediction::Get(uint32 index)
{
    return s_entries[index < s_count ? index : 0];
}

void CellStreamPrediction::DumpStreamGroup(uint32 index)
{
    if (index >= s_count || s_noDump.Get())
        return;
    void* group = s_entries[index].m_group;
    RemoveAt(index);
    SceneLayer::NotifyStreamGroupDumped(group);
}

void CellStreamPrediction::Clear()
{
    s_count = 0;
}

void CellStreamPrediction::ClearFocusCaches()
{
    StreamFocus& focus = StreamFocus::GetInstance();
    for (StreamFocus::Point& p : focus.m_points)
    {
        p.cell = nullptr;
        p.cellChanged = 0;
    }
}

void CellStreamPrediction::RegisterHooks()
{
    if (s_registered)
        return;
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/CellStreamPrediction.h");
    s_notifier = KIV_NEW(CSPSceneNotifier, s_tag);
    SceneLayer::RegisterStreamingCallback(&s_callback);
    if (s_notifier)
        SceneLayer::AddSceneRefreshNotifier(s_notifier);
    s_registered = true;
}

void CellStreamPrediction::UnregisterHooks()
{
    if (!s_registered)
        return;
    SceneLayer::UnregisterStreamingCallback(&s_callback);
    if (s_notifier)
        KIV_DELETE(s_notifier);
    s_notifier = nullptr;
    s_registered = false;
}

void CSPCallback::OnUnitDumped(StreamUnit* unit)
{
    void* scene = unit ? static_cast<void*>(unit->pCellGroup) : nullptr;
    if (!scene)
        return;
    StreamFocus& focus = StreamFocus::GetInstance();
    for (StreamFocus::Point& p : focus.m_points)
    {
        if (p.cell && p.cell == scene)
        {
            p.cell = nullptr;
            p.cellChanged = 0;
        }
    }
    for (uint32 i = 0; i < s_count;)
    {
        if (s_entries[i].m_sceneObject == scene)
            RemoveAt(i);
        else
            ++i;
    }
}

CSPSceneNotifier::~CSPSceneNotifier()
{
    SceneLayer::RemoveSceneRefreshNotifierIfLinked(this);
}

void CSPSceneNotifier::BeforeRefresh(StreamUnit* unit, UnitCellGroup* oldGroup)
{
    KIV_UNUSED(unit);
    for (uint32 i = 0; i < s_count;)
    {
        if (s_entries[i].m_sceneObject == oldGroup && !s_noDump.Get())
            CellStreamPrediction::DumpStreamGroup(i);
        else
            ++i;
    }
    CellStreamPrediction::ClearFocusCaches();
}

void CSPSceneNotifier::AfterRefresh(StreamUnit* unit, UnitCellGroup* newGroup)
{
    KIV_UNUSED(unit);
    KIV_UNUSED(newGroup);
}
} // namespace kiv
