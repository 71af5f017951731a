#include "SceneDebugComm.h"

#include "kivScene/CellData.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/SceneLight.h"
#include "kivSys/Alloc.h"
#include "kivSys/GUIComm.h"

#include <cstring>

namespace kiv
{
using SceneDebugTool::MakeRef;

void SceneDebugRecords::Begin(uint8 type, uint32 payloadBytes)
{
    KIV_ASSERT_MSG(payloadBytes + 1 < kBufferSize - 1, "len < kMessageBufferSize - 1");
    if (m_pos + 1 + payloadBytes > kBufferSize - m_headerBytes)
        Flush();
    Put8(type);
    ++m_count;
}

void SceneDebugRecords::Put(const void* data, uint32 bytes)
{
    if (m_pos + bytes > kBufferSize - m_headerBytes)
        return;  // the record was sized wrongly: cut rather than overrun
    memcpy(m_records + m_pos, data, bytes);
    m_pos += bytes;
}

void SceneDebugRecords::PutString(const char* text)
{
    const char* t = text ? text : "";
    Put(t, uint32(strlen(t)) + 1);
}

void SceneDebugRecords::Flush()
{
    if (m_count)
    {
        uint8 message[kBufferSize];
        uint32 at = 0;
        if (m_headerBytes == 6)
        {
            memcpy(message, &m_sequence, 4);
            ++m_sequence;
            at = 4;
        }
        memcpy(message + at, &m_count, 2);
        at += 2;
        memcpy(message + at, m_records, m_pos);
        if (GUIComm* link = GUIComm::GetConnected())
            link->SendMessage(SceneDebugTool::kMessageId, m_type, uint16(at + m_pos), message);
    }
    m_pos = 0;
    m_count = 0;
}

// --- The change feed

void SceneMutationComm::WriteName(uint32 ref, const char* name)
{
    const char* n = name ? name : "";
    m_records.Begin(0xFF, 4 + uint32(strlen(n)) + 1);
    m_records.Put32(ref);
    m_records.PutString(n);
}

void SceneMutationComm::OnCellGroupAdded(SceneCellGroup* group, uint32 index)
{
    m_records.Begin(0x01, 8);
    m_records.Put32(MakeRef(group, SceneDebugTool::kRefCellGroup));
    m_records.Put16(0);
    m_records.Put16(uint16(group->GetNumCells()));
    for (uint32 i = 0; i < group->GetNumCells(); ++i)
    {
        SceneCell* cell = group->GetCell(i);
        m_records.Begin(0x02, 4 + uint32(strlen(cell->GetName())) + 1);
        m_records.Put32(MakeRef(cell, SceneDebugTool::kRefCell));
        m_records.PutString(cell->GetName());
    }
    // The built-in groups have their names from the start.
    if (index < 2)
        WriteName(MakeRef(group, SceneDebugTool::kRefCellGroup), group->GetName());
}

void SceneMutationComm::OnCellGroupRemoved(SceneCellGroup* group, uint32)
{
    m_records.Begin(0x81, 4);
    m_records.Put32(MakeRef(group, SceneDebugTool::kRefCellGroup));
}

void SceneMutationComm::OnCellGroupRenamed(SceneCellGroup* group)
{
    WriteName(MakeRef(group, SceneDebugTool::kRefCellGroup), group->GetName());
}

void SceneMutationComm::OnEntityAdded(SceneEntity* entity, uint32)
{
    m_records.Begin(0x73, 12);
    m_records.Put32(MakeRef(entity, SceneDebugTool::kRefEntity));
    m_records.Put32(0);
    m_records.Put32(0);
}

void SceneMutationComm::OnEntityRemoved(SceneEntity* entity, uint32)
{
    m_records.Begin(0xF3, 4);
    m_records.Put32(MakeRef(entity, SceneDebugTool::kRefEntity));
}

void SceneMutationComm::OnEntityRenamed(SceneEntity* entity, uint32)
{
    WriteName(MakeRef(entity, entity->IsLight() ? SceneDebugTool::kRefLight : SceneDebugTool::kRefEntity),
              entity->GetName());
}

void SceneMutationComm::OnLightAdded(SceneLight* light, uint32)
{
    const int32 type = light->GetType();
    const uint8 record = type == SceneLight::kCone ? 0x24 : type == SceneLight::kDirectional ? 0x34 : type > 6 ? 0x74 : 0x14;
    m_records.Begin(record, 12);
    m_records.Put32(MakeRef(light, SceneDebugTool::kRefLight));
    m_records.Put32(MakeRef(light, SceneDebugTool::kRefEntity));
    m_records.Put16(0);
    m_records.Put16(0);
}

void SceneMutationComm::OnLightRemoved(SceneLight* light, uint32)
{
    m_records.Begin(0x84, 4);
    m_records.Put32(MakeRef(light, SceneDebugTool::kRefLight));
}

void SceneMutationComm::OnLightRenamed(SceneLight*, uint32)
{
    // The entity rename that comes with it carries the name.
}

void SceneMutationComm::OnCellContentAdded(void* item, SceneCell* cell)
{
    uint32 first = 0;
    if (item)
        memcpy(&first, item, 4);
    m_records.Begin(0x75, 12);
    m_records.Put32(first >> 4);
    m_records.Put16(0);
    m_records.Put16(0);
    m_records.Put32(MakeRef(cell, SceneDebugTool::kRefCell));
}

void SceneMutationComm::OnCellContentRemoved(void* item, SceneCell* cell)
{
    uint32 first = 0;
    if (item)
        memcpy(&first, item, 4);
    m_records.Begin(0xF5, 8);
    m_records.Put32((first & ~0xFu) | SceneDebugTool::kRefTerrain);
    m_records.Put32(MakeRef(cell, SceneDebugTool::kRefCell));
}

// --- Traces

void SceneTraceComm::Begin()
{
    m_records.Begin(0, 4);
    m_records.Put32(m_pLight ? MakeRef(m_pLight, SceneDebugTool::kRefLight) : 0);
}

void SceneTraceComm::EnterCell(SceneCell* cell, SceneCell* fromCell, const uint32* portalIndices, uint32 count)
{
    FlushPending();
    const char* names[64];
    uint32 bytes = 10;
    const uint32 n = count < 64 ? count : 64;
    for (uint32 i = 0; i < n; ++i)
    {
        const uint32 index = portalIndices[i];
        const ScenePortalRecord* portal = nullptr;
        if (fromCell)
        {
            portal = index < fromCell->GetNumStaticPortals()
                         ? fromCell->GetStaticPortal(index)
                         : (index - fromCell->GetNumStaticPortals() < fromCell->GetNumDynamicPortals()
                                ? &fromCell->GetDynamicPortal(index - fromCell->GetNumStaticPortals())->m_portal
                                : nullptr);
        }
        names[i] = portal && portal->m_pLink && portal->m_pLink->name ? portal->m_pLink->name : "<name unknown>";
        bytes += uint32(strlen(names[i])) + 1;
    }
    m_records.Begin(1, bytes);
    m_records.Put32(MakeRef(cell, SceneDebugTool::kRefCell));
    m_records.Put32(fromCell ? MakeRef(fromCell, SceneDebugTool::kRefCell) : 0);
    m_records.Put16(uint16(n));
    for (uint32 i = 0; i < n; ++i)
        m_records.PutString(names[i]);
}

void SceneTraceComm::EnterCellThroughOmniPortal(SceneCell* cell, SceneCell* fromCell)
{
    FlushPending();
    m_records.Begin(2, 8);
    m_records.Put32(MakeRef(cell, SceneDebugTool::kRefCell));
    m_records.Put32(fromCell ? MakeRef(fromCell, SceneDebugTool::kRefCell) : 0);
}

void SceneTraceComm::Intersect(SceneCell* cell, uint32 ref)
{
    const uint32 cellRef = MakeRef(cell, SceneDebugTool::kRefCell);
    if (m_numPending && (cellRef != m_pendingCell || m_numPending == kMaxPending))
        FlushPending();
    m_pendingCell = cellRef;
    m_pending[m_numPending++] = ref;
}

void SceneTraceComm::IntersectTerrain(SceneCell* cell, SceneTerrain* terrain)
{
    Intersect(cell, MakeRef(terrain, SceneDebugTool::kRefTerrain));
}

void SceneTraceComm::IntersectLight(SceneCell* cell, SceneLight* light)
{
    Intersect(cell, MakeRef(light, SceneDebugTool::kRefLight));
}

void SceneTraceComm::IntersectEntity(SceneCell* cell, SceneEntity* entity)
{
    Intersect(cell, MakeRef(entity, SceneDebugTool::kRefEntity));
}

void SceneTraceComm::FlushPending()
{
    if (!m_numPending)
        return;
    m_records.Begin(3, 8 + 4 * m_numPending);
    m_records.Put32(m_pendingCell);
    m_records.Put32(m_numPending);
    for (uint32 i = 0; i < m_numPending; ++i)
        m_records.Put32(m_pending[i]);
    m_numPending = 0;
}

void SceneTraceComm::Exit()
{
    FlushPending();
    m_records.Begin(4, 0);
}

void SceneTraceComm::End()
{
    FlushPending();
    m_records.Begin(5, 0);
    if (m_pLight)
        m_pLight->SetTraceListener(nullptr);
    else if (m_pScene->GetDebug().GetTraceListener() == this)
        m_pScene->GetDebug().SetTraceListener(nullptr);
    m_records.Flush();
    KIV_DELETE(this);
}
} // namespace kiv
