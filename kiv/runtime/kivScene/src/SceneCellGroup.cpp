#include "kivScene/SceneCellGroup.h"

#include "kivScene/CellData.h"
#include "kivScene/CellDataLoader.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneDebug.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/SceneSharedTerrain.h"
#include "kivScene/SceneDebugGeometry.h"
#include "kivRender/debug/DebugDisplay.h"
#include "kivScene/SceneTerrain.h"
#include "kivSys/Alloc.h"
#include "kivSys/TraceLog.h"

#include <cmath>
#include <cstring>

namespace kiv
{
namespace
{
// The built-in data of the global and exterior groups: one cell without bounds
// and a one-name symbol table; built once and shared by every scene.
struct BuiltInGroupData
{
    CellGroupData m_record;
    CellGroupHeader m_header;
    CellData m_cellData;
    CellData* m_cellArray[1];
    CellHeader m_cellHeader;
    uint32 m_symbol[1];

    explicit BuiltInGroupData(const char* name)
    {
        memset(this, 0, sizeof(*this));
        m_header.numCells = 1;
        m_header.numTopLevelCells = 1;
        m_header.numSymbols = 1;
        m_cellHeader.name = name;
        m_cellHeader.id = 0xFFFF;
        m_cellData.header = &m_cellHeader;
        m_cellArray[0] = &m_cellData;
        m_symbol[0] = uint32(reinterpret_cast<uintptr_t>(name));
        m_record.header = &m_header;
        m_record.symbols = m_symbol;
        m_record.cells = m_cellArray;
    }
};

CellGroupData* GetBuiltInGroupData(int32 type)
{
    static BuiltInGroupData s_global("__global");
    static BuiltInGroupData s_exterior("__external");
    return type == SceneCellGroup::kGlobal ? &s_global.m_record : &s_exterior.m_record;
}

} // namespace

int CompareUnitName(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const signed char ca = (*a == ':') ? 0 : static_cast<signed char>(*a);
        const signed char cb = (*b == ':') ? 0 : static_cast<signed char>(*b);
        if (ca != cb)
            return int(ca) - int(cb);
        if (ca == 0)
            return 0;
    }
}

SceneCellGroup::SceneCellGroup(Scene* scene, BuiltIn type)
    : m_pData(GetBuiltInGroupData(type)), m_offset(0, 0, 0, 0),
      m_name(type == kGlobal ? "Global Cellgroup" : "Exterior Cellgroup"), m_builtIn(type)
{
    m_pScene = scene;
    m_pOwnerGroup = this;
    m_volume = MakeInfiniteVolume();
}

SceneCellGroup::SceneCellGroup(Scene* scene, CellGroupData* data)
    : m_pData(data), m_offset(0, 0, 0, 0), m_name("CellGroup"), m_builtIn(-1)
{
    m_pScene = scene;
    m_pOwnerGroup = this;
    m_volume = MakeInfiniteVolume();
}

void SceneCellGroup::Init()
{
    KIV_ASSERT(m_pData);
    const CellGroupHeader* h = m_pData->header;
    m_cells.resize(h->numCells, nullptr);
    for (uint32 i = 0; i < h->numCells; ++i)
        m_cells[i] = KIV_NEW(SceneCell, SceneMemTags::CellData(), this);
    m_children = m_cells.data();
    m_numChildren = h->numTopLevelCells;
    m_bsp.Init(m_pData->bsp, h->bspNodeCount);
    for (uint32 i = 0; i < h->numCells; ++i)
        m_cells[i]->Init(m_pData->cells[i]);
    if (!IsBuiltIn())
        InitTerrain();
    for (SceneCell* cell : m_cells)
    {
        for (uint32 o = 0; o < cell->GetNumOccluders(); ++o)
            cell->GetOccluder(o)->processed = 0;
    }
    InitVolume();
}

void SceneCellGroup::InitTerrain()
{
    if (const uint32* list = reinterpret_cast<const uint32*>(m_pData->sharedTerrain))
    {
        m_pSharedTerrain = KIV_NEW(SharedTerrainContainer, SceneMemTags::TerrainData(), m_pScene, this);
        if (m_pSharedTerrain)
            m_pSharedTerrain->AddRecords(reinterpret_cast<const CellTerrainRecord*>(list + 1), list[0], m_offset, nullptr);
    }
    if (const uint32* list = reinterpret_cast<const uint32*>(m_pData->exteriorTerrain))
    {
        const CellTerrainRecord* records = reinterpret_cast<const CellTerrainRecord*>(list + 1);
        if (SceneCell* exterior = m_pScene->GetExteriorCell())
        {
            for (uint32 i = 0; i < list[0]; ++i)
                exterior->AddTerrainGroup(records[i], this);
        }
    }
    if (CellImfPlacement* placement = m_pData->imfPlacement)
    {
        for (uint32 i = 0; i < placement->numReferences; ++i)
            MakeImfTerrain(placement->references[i]);
    }
}

bool SceneCellGroup::MakeImfTerrain(CellImfReference* ref)
{
    const CellImf* imf = ref ? ref->imf : nullptr;
    if (!imf || imf->type != CellImf::kTypeTerrainInstance)
        return false;
    if (imf->numMeshEntries <= 1 || !imf->numSharedTerrain || (imf->flags & CellImf::kFlagForcedEmbedded) ||
        ref->runtimeData)
        return true;
    IMFRefSharedTerrainData* data = KIV_NEW(IMFRefSharedTerrainData, SceneMemTags::TerrainData(), m_pScene, this, ref);
    if (!data)
        return true;
    m_imfTerrain.push_back(data);
    if (!(ref->flags & CellImfReference::kFlagSharedOutOfCells))
        data->AttachToCells(this);
    return true;
}

void SceneCellGroup::AddImfTerrainInstance(CellImfReference* ref)
{
    KIV_ASSERT_MSG(!IsBuiltIn(), "m_pCellGroupData");
    KIV_ASSERT_MSG(ref && !ref->runtimeData, "pImfRef && !pImfRef->m_pData");
    if (IsBuiltIn() || !ref || ref->runtimeData)
        return;
    KIV_ASSERT_MSG(ref->imf && ref->imf->type == CellImf::kTypeTerrainInstance,
                   "pImf && pImf->m_type == IMFType_TerrainInstance");
    if (!MakeImfTerrain(ref) || ref->imf->numMeshEntries <= 1)
        return;
    // The cells that name the reference place their instanced terrain with it.
    const CellDataVec4* placement = ref->transformExtra ? ref->transformExtra : ref->matrix;
    for (SceneCell* cell : m_cells)
    {
        const CellData* data = cell->GetCellData();
        const CellHeader* h = data ? data->header : nullptr;
        if (!h || h->imfReference != ref || !h->instancedTerrain)
            continue;
        for (uint32 i = 0; i < h->instancedTerrain->count; ++i)
        {
            const CellTerrainRecord& record = h->instancedTerrain->records[i];
            bool present = false;
            for (uint32 t = 0; t < cell->GetNumTerrainGroups() && !present; ++t)
                present = cell->GetTerrainGroup(t)->GetKey() == record.object;
            if (!present)
                cell->AddTerrainGroup(record, this, placement);
        }
    }
}

void SceneCellGroup::RemoveImfTerrainInstance(CellImfReference* ref)
{
    KIV_ASSERT_MSG(ref && ref->runtimeData, "pImfRef && pImfRef->m_pData && pImfRef->m_pData->m_type == IMFType_TerrainInstance");
    for (uint32 i = 0; ref && i < m_imfTerrain.size(); ++i)
    {
        if (m_imfTerrain[i]->GetImfReference() != ref)
            continue;
        KIV_DELETE(m_imfTerrain[i]);
        m_imfTerrain.erase(m_imfTerrain.begin() + i);
        // The instanced terrain the cells placed with it goes too.
        for (SceneCell* cell : m_cells)
        {
            const CellData* data = cell->GetCellData();
            const CellHeader* h = data ? data->header : nullptr;
            if (!h || h->imfReference != ref || !h->instancedTerrain)
                continue;
            for (uint32 r = 0; r < h->instancedTerrain->count; ++r)
                cell->RemoveTerrainGroup(h->instancedTerrain->records[r].object);
        }
        return;
    }
    TraceLogPrintf(GetSceneLogId(), "Can't find IntermediateMesh of IMFRef %s\n", ref && ref->name ? ref->name : "");
}

void SceneCellGroup::ReleaseTerrain()
{
    if (m_pData && !IsBuiltIn())
    {
        if (const uint32* list = reinterpret_cast<const uint32*>(m_pData->exteriorTerrain))
        {
            const CellTerrainRecord* records = reinterpret_cast<const CellTerrainRecord*>(list + 1);
            if (SceneCell* exterior = m_pScene->GetExteriorCell())
            {
                for (uint32 i = 0; i < list[0]; ++i)
                {
                    if (records[i].object)
                        exterior->RemoveTerrainGroup(records[i].object);
                }
            }
        }
    }
    KIV_DELETE(m_pSharedTerrain);
    m_pSharedTerrain = nullptr;
    while (!m_imfTerrain.empty())
    {
        KIV_DELETE(m_imfTerrain.back());
        m_imfTerrain.pop_back();
    }
}

void SceneCellGroup::InitVolume()
{
    m_volume = MakeInfiniteVolume();
    if (IsBuiltIn() || m_cells.empty())
        return;
    Vector3 lo(3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 0), hi = lo * -1.0f;
    for (SceneCell* cell : m_cells)
    {
        Vector3 c, e;
        if (!cell->GetBounds(&c, &e))
            return;
        lo = MinPerElem(lo, c - e);
        hi = MaxPerElem(hi, c + e);
    }
    m_volume = MakeAabbVolume((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

SceneCellGroup::~SceneCellGroup()
{
    const bool wasScheduled = m_pScene->ScheduleFlush();
    SetParentCell(nullptr);
    for (SceneCell* cell : m_cells)
    {
        while (!cell->GetAttachedGroups().empty())
            cell->GetAttachedGroups().back()->SetParentCell(nullptr);
    }
    while (!m_cells.empty())
    {
        KIV_DELETE(m_cells.back());
        m_cells.pop_back();
    }
    m_children = nullptr;
    m_numChildren = 0;
    ReleaseTerrain();
    KIV_DELETE(m_pDebugMesh);
    if (!wasScheduled)
        m_pScene->FlushLights(false);
    if (!IsBuiltIn())
        ReleaseCellGroupData(m_pData);
}

void SceneCellGroup::SetName(const char* name)
{
    m_name = name;
    if (ISceneMutationListener* listener = m_pScene->GetDebug().GetMutationListener())
        listener->OnCellGroupRenamed(this);
}

SceneCell* SceneCellGroup::GetCell(uint32 index) const
{
    KIV_ASSERT(index < m_cells.size());
    return index < m_cells.size() ? m_cells[index] : nullptr;
}

const char* SceneCellGroup::GetUnitName() const
{
    return m_pData->GetSymbol(0);
}

uint32 SceneCellGroup::GetCellsInVolume(const BasicCullingVolume& volume, SceneCell** cells, uint32 max)
{
    uint32 count = 0;
    GatherCells(volume, cells, &count, max, false);
    return count < max ? count : max;
}

SceneCell* SceneCellGroup::FindCellByName(const char* name, uint16* value) const
{
    if (value)
        *value = 0;
    const uint32 end = m_pData->header->nameTreeEnd;
    uint32 b = 1;
    while (b < end)
    {
        const char* symbol = m_pData->GetSymbol(b);
        const int c = CompareUnitName(name, symbol);
        if (c == 0)
        {
            // The index word follows the name's terminator, unaligned by design.
            uint32 word;
            memcpy(&word, symbol + strlen(symbol) + 1, 4);
            const uint32 cellIdx = word & 0xFFFF;
            KIV_ASSERT(cellIdx < m_cells.size());
            if (cellIdx >= m_cells.size())
                return nullptr;
            if (value)
                *value = uint16(word >> 16);
            return m_cells[cellIdx];
        }
        b = c < 0 ? 2 * b : 2 * b + 1;
    }
    return nullptr;
}

void SceneCellGroup::SetParentCell(SceneCell* cell)
{
    if (cell == m_pParentCell)
        return;
    if (cell)
    {
        // A group placed (through its parents) inside itself would make every
        // walk through attached groups endless.
        uint32 depth = 0;
        for (const SceneCellGroup* g = cell->GetCellGroup(); g; g = g->m_pParentCell ? g->m_pParentCell->GetCellGroup() : nullptr)
        {
            if (g == this || ++depth > 64)
            {
                KIV_ASSERT_MSG(false, "A cell group cannot be placed inside its own cells");
                return;
            }
        }
        KIV_ASSERT_MSG(m_pParentCell == nullptr, "Error in portal setup - unit has multiple parent cells");
        if (m_pParentCell)
            m_pParentCell->DetachGroup(this);
        m_pParentCell = cell;
        cell->AttachGroup(this);
        if (m_pSharedTerrain)
            m_pSharedTerrain->AttachToCells(cell->GetCellGroup());
        m_pScene->RefileEntitiesOf(cell);
        return;
    }
    if (m_pSharedTerrain)
        m_pSharedTerrain->DetachFromCells();
    m_pParentCell->DetachGroup(this);
    m_pParentCell = nullptr;
}

void SceneCellGroup::Relocate(const Vector3& offset)
{
    const Vector3 o(offset.x, offset.y, offset.z, 0);
    m_offset += o;
    m_volume.Translate(o);
    for (SceneCell* cell : m_cells)
        cell->Relocate(o, true);
    for (SceneCell* cell : m_cells)
    {
        for (uint32 i = 0; i < cell->GetNumOccluders(); ++i)
            cell->GetOccluder(i)->processed = 0;
    }
    if (SceneCell* exterior = m_pScene->GetExteriorCell())
        exterior->TranslateTerrainGroups(this, o);
    if (m_pSharedTerrain)
        m_pSharedTerrain->Translate(o);
    for (IMFRefSharedTerrainData* data : m_imfTerrain)
        data->Translate(o);
}

void SceneCellGroup::PlaceEntitiesAndLights()
{
    m_pScene->PlaceEntitiesAndLights(this);
}
const SceneDebugGeometry* SceneCellGroup::GetDebugMesh()
{
    if (m_pDebugMesh)
        return m_pDebugMesh;
    m_pDebugMesh = KIV_NEW(SceneDebugGeometry, kMemTagDebug);
    if (!m_pDebugMesh)
        return nullptr;
    Vector3 light(1.0f, 0.7f, -0.8f, 0.0f);
    light.Normalize3();
    for (SceneCell* cell : m_cells)
    {
        const CellMeshData* mesh = cell->GetCellData() ? cell->GetCellData()->cellMesh : nullptr;
        if (!mesh || !mesh->numTriangles)
            continue;
        const Vector3& colour = cell->GetDebugColour();
        const auto vertex = [&](uint32 i) {
            const CellDataVec4& v = mesh->vertices[i];
            return Vector3(v.x, v.y, v.z, 0.0f);
        };
        const auto normal = [&](uint32 t) {
            const uint32* tri = mesh->indices + 3 * t;
            Vector3 n = Cross3(vertex(tri[1]) - vertex(tri[0]), vertex(tri[2]) - vertex(tri[0]));
            n.w = 0.0f;
            n.SafeNormalize3();
            return n;
        };
        for (uint32 t = 0; t < mesh->numTriangles; ++t)
        {
            const uint32* tri = mesh->indices + 3 * t;
            const Vector3 n = normal(t);
            const float shade = 0.75f + 0.25f * std::fabs(Dot3Scalar(n, light));
            const uint32 packed =
                PackDebugColour(DebugColour{colour.x * shade, colour.y * shade, colour.z * shade, 0.75f});
            m_pDebugMesh->AddTriangle(vertex(tri[0]), vertex(tri[1]), vertex(tri[2]), packed);
            // An edge is drawn where no other triangle continues it in the same plane.
            for (uint32 e = 0; e < 3; ++e)
            {
                const uint32 a = tri[e], b = tri[(e + 1) % 3], third = tri[(e + 2) % 3];
                bool smooth = false, found = false;
                for (uint32 o = 0; o < mesh->numTriangles && !found; ++o)
                {
                    if (o == t)
                        continue;
                    const uint32* other = mesh->indices + 3 * o;
                    for (uint32 k = 0; k < 3; ++k)
                    {
                        if (other[k] == b && other[(k + 1) % 3] == a && other[(k + 2) % 3] != third)
                        {
                            found = true;
                            smooth = std::fabs(Dot3Scalar(n, normal(o))) > 0.9999f;
                            break;
                        }
                    }
                }
                if (!smooth)
                    m_pDebugMesh->AddLine(vertex(a), vertex(b), PackDebugColour(DebugColour{0, 0, 0, 1}));
            }
        }
    }
    return m_pDebugMesh;
}
} // namespace kiv
