#include "kivScene/SceneDebugTool.h"

#include "SceneDebugComm.h"
#include "SceneDebugToolInternal.h"
#include "kivRender/common/IDrawable.h"
#include "kivScene/CellData.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneOptions.h"
#include "kivSys/Alloc.h"
#include "kivSys/GUIComm.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
TraceLog s_debugToolLog("SceneDebugTool", nullptr, TraceLog::kOn);

struct SceneDebugToolState
{
    Scene* m_scene = nullptr;
    bool m_singleStep = false;
    bool m_hasFocus = false;
    Vector3 m_focusPosition;
    Vector3 m_focusAngles;
};
SceneDebugToolState s_tool;
SceneMutationComm s_mutationComm;

void RequestSingleStep(CommandOption*)
{
    s_tool.m_singleStep = true;
}
void FocusOnPlayer(CommandOption*);
void PrintCameraTraceCommand(CommandOption*)
{
    SceneDebugTool::PrintCameraTrace();
}
CommandOption s_singleStepOption("kivScene/DebugTool/SingleStep", &RequestSingleStep);
CommandOption s_focusOption("kivScene/DebugTool/Focus on Yenna", &FocusOnPlayer);
CommandOption s_printTraceOption("kivScene/DebugTool/Print camera trace", &PrintCameraTraceCommand);

// The kind and the live object a reference names, or null: a reference from
// the PC tool is only an address, so it is looked up among the scene's objects
// before anything reads it.
void* ResolveRef(uint32 ref, uint32* kind)
{
    *kind = ref & 0xF;
    Scene* scene = s_tool.m_scene;
    if (!scene || ref == 0)
        return nullptr;
    const uintptr_t address = ref & ~uintptr_t(0xF);
    switch (*kind)
    {
    case SceneDebugTool::kRefCellGroup:
        for (uint32 g = 0; g < scene->GetNumCellGroups(); ++g)
        {
            if (uintptr_t(scene->GetCellGroup(g)) == address)
                return scene->GetCellGroup(g);
        }
        return nullptr;
    case SceneDebugTool::kRefCell:
        for (uint32 g = 0; g < scene->GetNumCellGroups(); ++g)
        {
            SceneCellGroup* group = scene->GetCellGroup(g);
            for (uint32 c = 0; c < group->GetNumCells(); ++c)
            {
                if (uintptr_t(group->GetCell(c)) == address)
                    return group->GetCell(c);
            }
        }
        return nullptr;
    case SceneDebugTool::kRefEntity:
        for (uint32 i = 0; i < scene->GetNumEntities(); ++i)
        {
            if (uintptr_t(scene->GetEntity(i)) == address)
                return scene->GetEntity(i);
        }
        for (uint32 i = 0; i < scene->GetNumLights(); ++i)
        {
            if (uintptr_t(scene->GetLight(i)) == address)
                return scene->GetLight(i);
        }
        return nullptr;
    case SceneDebugTool::kRefLight:
        for (uint32 i = 0; i < scene->GetNumLights(); ++i)
        {
            if (uintptr_t(scene->GetLight(i)) == address)
                return scene->GetLight(i);
        }
        return nullptr;
    default:
        return nullptr;
    }
}

uint32 ReadPayload32(const void* payload, uint32 length, uint32 offset)
{
    uint32 v = 0;
    if (offset + 4 <= length)
        memcpy(&v, static_cast<const uint8*>(payload) + offset, 4);
    return v;
}

void Send(uint32 type, const void* data, uint32 bytes)
{
    if (GUIComm* link = GUIComm::GetConnected())
        link->SendMessage(SceneDebugTool::kMessageId, type, uint16(bytes), data);
}

// Frames a sphere: the camera stands back and above, looking at it.
void FocusOn(const Vector3& centre, float radius)
{
    // The offset (0, -1.5 r, 0) turned by -0.3 about x, then by 0.7 about z.
    const float ax = -0.3f, az = 0.7f;
    const float y = -1.5f * radius;
    const float y1 = y * std::cos(ax), z1 = y * std::sin(ax);
    const float x2 = -y1 * std::sin(az), y2 = y1 * std::cos(az);
    s_tool.m_focusPosition = Vector3(centre.x + x2, centre.y + y2, centre.z + z1, 1.0f);
    s_tool.m_focusAngles = Vector3(ax, 0.0f, az, 0.0f);
    s_tool.m_hasFocus = true;
    SceneOptions::SetDebugToolActive(true);
    SceneDebugToolPlaceFreeCamera(s_tool.m_focusPosition, s_tool.m_focusAngles);
}

} // namespace

void SceneDebugToolFocusOnObject(void* object, uint32 kind)
{
    switch (kind)
    {
    case SceneDebugTool::kRefCellGroup:
    {
        const SceneCellGroup* group = static_cast<SceneCellGroup*>(object);
        Vector3 lo(3.4e38f, 3.4e38f, 3.4e38f, 0), hi = lo * -1.0f;
        for (uint32 i = 0; i < group->GetNumCells(); ++i)
        {
            Vector3 c, e;
            group->GetCell(i)->GetBounds(&c, &e);
            lo = MinPerElem(lo, c - e);
            hi = MaxPerElem(hi, c + e);
        }
        if (group->GetNumCells())
            FocusOn((lo + hi) * 0.5f, ((hi - lo) * 0.5f).Length3());
        break;
    }
    case SceneDebugTool::kRefCell:
    {
        Vector3 c, e;
        static_cast<SceneCell*>(object)->GetBounds(&c, &e);
        FocusOn(c, e.Length3());
        break;
    }
    case SceneDebugTool::kRefEntity:
    {
        const BasicCullingVolume& v = static_cast<SceneEntity*>(object)->GetBoundingVolume();
        Vector3 c;
        float r;
        v.GetBoundingSphere(c, r);
        if (v.GetType() == CullingVolumeType::Sphere || v.GetType() == CullingVolumeType::Box)
            FocusOn(c, r);
        break;
    }
    case SceneDebugTool::kRefLight:
    {
        SceneLight* light = static_cast<SceneLight*>(object);
        FocusOn(light->GetTransform().GetRow(3), light->GetRange());
        break;
    }
    default:
        break;
    }
}

Scene* SceneDebugToolScene()
{
    return s_tool.m_scene;
}

namespace
{
void FocusOnPlayer(CommandOption*)
{
    if (s_tool.m_scene && s_tool.m_scene->GetNumEntities() > 5)
        SceneDebugToolFocusOnObject(s_tool.m_scene->GetEntity(5), SceneDebugTool::kRefEntity);
}

void AnswerObject(void* object, uint32 kind, uint32 ref)
{
    if (kind == SceneDebugTool::kRefLight)
    {
        SceneLight* light = static_cast<SceneLight*>(object);
        uint8 answer[16] = {};
        memcpy(answer, &ref, 4);
        answer[4] = light->IsEnabled() ? 1 : 0;
        const uint32 lightMask = light->GetLightMask(), shadowMask = light->GetShadowMask();
        memcpy(answer + 8, &lightMask, 4);
        memcpy(answer + 12, &shadowMask, 4);
        Send(6, answer, sizeof(answer));
        return;
    }
    SceneEntity* entity = static_cast<SceneEntity*>(object);
    uint8 answer[28] = {};
    memcpy(answer, &ref, 4);
    answer[4] = entity->IsEnabled() && entity->GetDrawable() ? 1 : 0;
    if (IDrawable* drawable = entity->GetDrawable())
    {
        Vector3 c, e;
        if (drawable->GetBoundingBox(&c, &e))
        {
            answer[5] = 1;
            const float lengths[3] = {std::fabs(e.x), std::fabs(e.y), std::fabs(e.z)};
            memcpy(answer + 8, lengths, 12);
        }
        else
            answer[5] = 2;
        const uint32 renderMask = 0xFFFFFFFF, lightMask = drawable->GetLightMask();
        memcpy(answer + 20, &renderMask, 4);
        memcpy(answer + 24, &lightMask, 4);
    }
    Send(6, answer, sizeof(answer));
}

void AnswerCells(void* object, uint32 kind, uint32 ref)
{
    Array<SceneCell*> cells;
    if (kind == SceneDebugTool::kRefLight)
    {
        for (SceneCell* c : static_cast<SceneLight*>(object)->GetCells())
            cells.push_back(c);
    }
    else if (kind == SceneDebugTool::kRefEntity)
        static_cast<SceneEntity*>(object)->CollectCells(cells);
    else
        return;
    uint8 answer[8 + 4 * 200];
    const uint32 n = cells.size() < 200 ? cells.size() : 200;
    const uint16 count = uint16(n), zero = 0;
    memcpy(answer, &ref, 4);
    memcpy(answer + 4, &count, 2);
    memcpy(answer + 6, &zero, 2);
    for (uint32 i = 0; i < n; ++i)
    {
        const uint32 cellRef = SceneDebugTool::MakeRef(cells[i], SceneDebugTool::kRefCell);
        memcpy(answer + 8 + 4 * i, &cellRef, 4);
    }
    Send(10, answer, 8 + 4 * n);
}

void SendSnapshot()
{
    Scene* scene = s_tool.m_scene;
    SceneMutationComm* snapshot = KIV_NEW(SceneMutationComm, kMemTagDebug);
    if (!snapshot)
        return;
    for (uint32 g = 0; g < scene->GetNumCellGroups(); ++g)
    {
        SceneCellGroup* group = scene->GetCellGroup(g);
        snapshot->OnCellGroupAdded(group, 2);
        snapshot->WriteName(SceneDebugTool::MakeRef(group, SceneDebugTool::kRefCellGroup), group->GetName());
    }
    for (uint32 i = 0; i < scene->GetNumEntities(); ++i)
    {
        snapshot->OnEntityAdded(scene->GetEntity(i), i);
        snapshot->OnEntityRenamed(scene->GetEntity(i), i);
    }
    for (uint32 i = 0; i < scene->GetNumLights(); ++i)
    {
        snapshot->OnLightAdded(scene->GetLight(i), i);
        snapshot->OnEntityRenamed(scene->GetLight(i), i);
    }
    snapshot->Flush();
    KIV_DELETE(snapshot);
}

int OnToolMessage(const SkarnGuiMsg* header, const void* payload)
{
    return SceneDebugTool::HandleMessage(header, payload) ? kGUICallbackHandled : kGUICallbackNotMine;
}

// The printed camera trace: one line per step on the tool's trace channel.
class ScenePrintTraceListener : public ISceneTraceListener
{
public:
    void Begin() override
    {
        m_depth = 1;
        m_lastOmni = false;
        Line("===[Start camera trace]=============================");
    }
    void EnterCell(SceneCell* cell, SceneCell* from, const uint32* portals, uint32 count) override
    {
        char text[512];
        int n = snprintf(text, sizeof(text), "%*cEntering %s/%s from ", m_depth, ' ', cell->GetCellGroup()->GetName(),
                         cell->GetName());
        if (from && n > 0 && n < int(sizeof(text)))
        {
            n += snprintf(text + n, sizeof(text) - size_t(n), "%s/%s using portals: {", from->GetCellGroup()->GetName(),
                          from->GetName());
            for (uint32 i = 0; i < count && n > 0 && n < int(sizeof(text)); ++i)
            {
                const ScenePortalRecord* p = portals[i] < from->GetNumStaticPortals() ? from->GetStaticPortal(portals[i]) : nullptr;
                const char* name = p && p->m_pLink && p->m_pLink->name ? p->m_pLink->name : "<name unknown>";
                n += snprintf(text + n, sizeof(text) - size_t(n), i ? ", %s" : "%s", name);
            }
            if (n > 0 && n < int(sizeof(text)))
                snprintf(text + n, sizeof(text) - size_t(n), "}");
        }
        else if (n > 0 && n < int(sizeof(text)))
            snprintf(text + n, sizeof(text) - size_t(n), "[start]");
        Line(text);
        ++m_depth;
        m_lastOmni = false;
    }
    void EnterCellThroughOmniPortal(SceneCell* cell, SceneCell* from) override
    {
        const char indent = m_lastOmni ? '+' : ' ';
        if (from)
            TraceLogPrintf(uint32(s_debugToolLog.GetIndex()), "%*cEntering %s/%s through omniportal from %s/%s\n",
                           m_depth, indent, cell->GetCellGroup()->GetName(), cell->GetName(),
                           from->GetCellGroup()->GetName(), from->GetName());
        else
            TraceLogPrintf(uint32(s_debugToolLog.GetIndex()), "%*cEntering %s/%s from [start]\n", m_depth, indent,
                           cell->GetCellGroup()->GetName(), cell->GetName());
        m_lastOmni = true;
    }
    void IntersectTerrain(SceneCell* cell, SceneTerrain*) override
    {
        TraceLogPrintf(uint32(s_debugToolLog.GetIndex()), "%*cIntersection in %s with terrain\n", m_depth, ' ',
                       cell->GetName());
    }
    void IntersectLight(SceneCell* cell, SceneLight* light) override
    {
        TraceLogPrintf(uint32(s_debugToolLog.GetIndex()), "%*cIntersection in %s with light %s\n", m_depth, ' ',
                       cell->GetName(), light->GetName());
    }
    void IntersectEntity(SceneCell* cell, SceneEntity* entity) override
    {
        TraceLogPrintf(uint32(s_debugToolLog.GetIndex()), "%*cIntersection in %s with entity %s\n", m_depth, ' ',
                       cell->GetName(), entity->GetName());
    }
    void Exit() override
    {
        if (!m_lastOmni && m_depth > 1)
            --m_depth;
        TraceLogPrintf(uint32(s_debugToolLog.GetIndex()), "%*cExit\n", m_depth, ' ');
        m_lastOmni = false;
    }
    void End() override
    {
        Line("===[End camera trace]=============================");
        if (s_tool.m_scene && s_tool.m_scene->GetDebug().GetTraceListener() == this)
            s_tool.m_scene->GetDebug().SetTraceListener(nullptr);
    }

private:
    void Line(const char* text) { TraceLogPrintf(uint32(s_debugToolLog.GetIndex()), "%s\n", text); }
    int m_depth = 1;
    bool m_lastOmni = false;
};
ScenePrintTraceListener s_printTrace;
} // namespace

namespace SceneDebugTool
{
uint32 MakeRef(const void* object, RefKind kind)
{
    if (!object)
        return 0;
    const uint32 address = uint32(reinterpret_cast<uintptr_t>(object));
    KIV_ASSERT((address & 0xF) == 0);
    return (address & ~0xFu) | uint32(kind);
}

void Connect(Scene* scene)
{
    s_tool.m_scene = scene;
    if (GUIComm* link = GUIComm::GetConnected())
        link->AddCallback(&OnToolMessage);
}

void Disconnect()
{
    if (g_guiComm)
        g_guiComm->RemoveCallback(&OnToolMessage);
    if (s_tool.m_scene && s_tool.m_scene->GetDebug().GetMutationListener() == &s_mutationComm)
        s_tool.m_scene->GetDebug().SetMutationListener(nullptr);
    s_tool.m_scene = nullptr;
}

void ProcessComm()
{
    s_mutationComm.Flush();
}

bool HandleMessage(const SkarnGuiMsg* header, const void* payload)
{
    if (!header || header->id != kMessageId)
        return false;
    Scene* scene = s_tool.m_scene;
    if (!scene)
        return true;
    const uint32 length = payload ? header->length : 0;
    uint32 kind = 0;
    switch (header->type)
    {
    case 0:
        SceneOptions::SetDebugToolActive(true);
        break;
    case 1:
        SceneOptions::SetDebugToolActive(false);
        break;
    case 2:
        SelectLight(ResolveRef(ReadPayload32(payload, length, 4), &kind));
        break;
    case 3:
    {
        void* object = ResolveRef(ReadPayload32(payload, length, 4), &kind);
        SelectEntity(kind == kRefEntity ? object : nullptr);
        break;
    }
    case 5:
    {
        if (void* object = ResolveRef(ReadPayload32(payload, length, 0), &kind))
            SceneDebugToolFocusOnObject(object, kind);
        scene->GetDebug().SetMutationListener(&s_mutationComm);
        break;
    }
    case 6:
    {
        const uint32 ref = ReadPayload32(payload, length, 0);
        void* object = ResolveRef(ref, &kind);
        if (object && (kind == kRefEntity || kind == kRefLight))
            AnswerObject(object, kind, ref);
        break;
    }
    case 11:
        scene->GetDebug().SetMutationListener(&s_mutationComm);
        break;
    case 12:
        scene->GetDebug().SetMutationListener(nullptr);
        break;
    case 13:
    {
        const uint32 ref = ReadPayload32(payload, length, 4);
        SceneLight* light = ref ? static_cast<SceneLight*>(ResolveRef(ref, &kind)) : nullptr;
        if (ref && (!light || kind != kRefLight))
            break;
        SceneTraceComm* comm = KIV_NEW(SceneTraceComm, kMemTagDebug, scene, light);
        if (!comm)
            break;
        if (light)
        {
            light->SetTraceListener(comm);
            if (!light->IsDynamic())
                light->UpdateCells(true);
        }
        else
            scene->GetDebug().SetTraceListener(comm);
        break;
    }
    case 14:
    {
        const uint32 ref = ReadPayload32(payload, length, 4);
        if (void* object = ResolveRef(ref, &kind))
            AnswerCells(object, kind, ref);
        break;
    }
    case 16:
        SendSnapshot();
        break;
    default:
        break;  // 4 is accepted without effect; other types are ignored
    }
    return true;
}

bool IsActive()
{
    return SceneOptions::DebugToolActive();
}

bool ConsumeSingleStep()
{
    const bool step = s_tool.m_singleStep;
    s_tool.m_singleStep = false;
    return step;
}

void SelectLight(const void* light)
{
    int index = -1;
    if (light && s_tool.m_scene)
    {
        for (uint32 i = 0; i < s_tool.m_scene->GetNumLights(); ++i)
        {
            if (s_tool.m_scene->GetLight(i) == light)
                index = int(i);
        }
    }
    SceneOptions::SetDebugSpecificLight(index);
}

void SelectEntity(const void* entity)
{
    int index = -1;
    if (entity && s_tool.m_scene)
    {
        for (uint32 i = 0; i < s_tool.m_scene->GetNumEntities(); ++i)
        {
            if (s_tool.m_scene->GetEntity(i) == entity)
                index = int(i);
        }
    }
    SceneOptions::SetDebugSpecificEntity(index);
}

bool GetFocusCamera(Vector3* position, Vector3* angles)
{
    *position = s_tool.m_focusPosition;
    *angles = s_tool.m_focusAngles;
    return s_tool.m_hasFocus;
}

void PrintCameraTrace()
{
    if (s_tool.m_scene)
        s_tool.m_scene->GetDebug().SetTraceListener(&s_printTrace);
}
} // namespace SceneDebugTool
} // namespace kiv
