// Cell groups (a stream unit's scene data): every block of the input (up to
// four, so portals can name cells of another unit) is bound and added to one
// scene, which then finds cells, gathers them in volumes and renders views
// from inside the cells with an entity and a light in the scene; the groups
// are removed, and the first block, copied elsewhere, is bound again (the
// rebase of a block bound at another address) and removed.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/FuzzFiles.h"

#include "kivRender/common/CommonRenderDevice.h"
#include "kivRender/common/IDrawable.h"
#include "kivScene/CameraViewParams.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneVolumes.h"

#include <cstdlib>
#include <cstring>

namespace
{
using namespace kiv;

enum : uint32
{
    kCellFuzzMaxGroups = 4,
    kCellFuzzMaxViews = 6,
};

class CellFuzzDrawable : public IDrawable
{
public:
    bool GetBoundingBox(Vector3* centre, Vector3* halfExtents) const override
    {
        *centre = Vector3(0, 0, 0, 1);
        *halfExtents = Vector3(0.5f, 0.5f, 0.5f, 0);
        return true;
    }
    void Draw(const Matrix&, const DrawParams&) override {}
};

struct CellFuzzScene
{
    CommonRenderDevice m_device;
    Scene m_scene;
    CellFuzzDrawable m_drawable;
    SceneEntity* m_entity;
    SceneLight* m_light;

    CellFuzzScene() : m_scene(&m_device)
    {
        m_entity = m_scene.CreateEntity();
        m_entity->SetName("probe");
        m_entity->SetDrawable(&m_drawable);
        m_light = m_scene.CreateLight(SceneLight::kPoint, 25.0f);
        m_light->SetName("lamp");
        m_light->SetEnabled(true);
    }
};

Matrix CellFuzzPlace(const Vector3& at)
{
    Matrix m;
    m.SetIdentity();
    m.SetRow(3, Vector3(at.x, at.y, at.z, 1.0f));
    return m;
}

CameraViewParams CellFuzzView(const Vector3& eye, float dirX)
{
    CameraViewParams v;
    v.m_near = 0.1f;
    v.m_far = 1000.0f;
    v.m_fieldOfView = 1.2f;
    v.m_aspect = 1.0f;
    v.m_camera.SetRow(0, Vector3(0, -dirX, 0, 0));
    v.m_camera.SetRow(1, Vector3(0, 0, 1, 0));
    v.m_camera.SetRow(2, Vector3(dirX, 0, 0, 0));
    v.m_camera.SetRow(3, Vector3(eye.x, eye.y, eye.z, 1.0f));
    return v;
}

// A block in its own allocation of exactly its size, 16-byte aligned as the
// engine's allocators hand out blocks, so a read past it is caught.
uint8* CellFuzzCopy(const uint8* data, uint32 size)
{
    uint8* block = static_cast<uint8*>(std::aligned_alloc(16, (size + 15u) & ~15u));
    if (block && size)
        std::memcpy(block, data, size);
    return block;
}

// What a level does with its cells once they are in.
void CellFuzzUse(CellFuzzScene& s, SceneCellGroup* group)
{
    Vector3 at[kCellFuzzMaxViews];
    uint32 points = 0;
    for (uint32 i = 0; i < group->GetNumCells() && points < kCellFuzzMaxViews; ++i)
    {
        SceneCell* cell = group->GetCell(i);
        Vector3 centre, half;
        if (cell && cell->GetBounds(&centre, &half))
            at[points++] = centre;
    }
    for (uint32 p = 0; p < points; ++p)
    {
        s.m_scene.FindCell(at[p]);
        SceneCell* cells[8];
        group->GetCellsInVolume(MakeSphereVolume(at[p], 12.0f), cells, 8);
        s.m_entity->SetTransform(CellFuzzPlace(at[p]));
        s.m_light->SetTransform(CellFuzzPlace(at[points - 1 - p]));
        s.m_scene.Render(CellFuzzView(at[p], (p & 1) ? -1.0f : 1.0f), nullptr, 0);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InitEnvironment();
    static CellFuzzScene* s_scene = new CellFuzzScene;
    CellFuzzScene& s = *s_scene;
    const fuzz::FuzzFiles input(data, size);

    uint8* blocks[kCellFuzzMaxGroups] = {};
    SceneCellGroup* groups[kCellFuzzMaxGroups] = {};
    const uint32 count = input.GetCount() < kCellFuzzMaxGroups ? input.GetCount() : uint32(kCellFuzzMaxGroups);
    for (uint32 i = 0; i < count; ++i)
    {
        const fuzz::FuzzFile& f = input.Get(i);
        blocks[i] = CellFuzzCopy(f.m_data, f.m_size);
        if (blocks[i])
            groups[i] = s.m_scene.AddCellGroup(blocks[i], f.m_size);
    }
    for (uint32 i = 0; i < count; ++i)
        if (groups[i])
            CellFuzzUse(s, groups[i]);
    for (uint32 i = count; i-- > 0;)
        if (groups[i])
            s.m_scene.RemoveCellGroup(groups[i]);

    // A bound block copied elsewhere is rebased when it is bound again.
    if (groups[0])
    {
        const uint32 bytes = input.Get(0).m_size;
        uint8* moved = CellFuzzCopy(blocks[0], bytes);
        if (SceneCellGroup* again = moved ? s.m_scene.AddCellGroup(moved, bytes) : nullptr)
        {
            CellFuzzUse(s, again);
            s.m_scene.RemoveCellGroup(again);
        }
        std::free(moved);
    }
    for (uint8* block : blocks)
        std::free(block);
    return 0;
}
