#pragma once
// The common part of cell groups and cells: a node of the scene's hierarchy
// (scene -> cell groups -> cells -> sub-cells, unit groups attached inside
// cells) with a cooked BSP whose leaves name the node's children or, for a cell,
// its sub-cells. Answers which child contains a point and gathers the cells or
// sub-cells a volume reaches.

#include "kivScene/CookedBSP.h"
#include "kivScene/SceneVolumes.h"

namespace kiv
{
class Scene;
class SceneCell;
class SceneCellGroup;
class SceneSubCell;

class SceneCellContainer
{
public:
    // Child containing the point (a leaf cell: a cell without children), or null.
    // Groups attached inside a cell are asked first unless `includeAttached`
    // (recursive calls set it to keep from asking them again).
    SceneCell* FindChildAtPoint(const Vector3& point, bool includeAttached) const;

    // Appends the cells the volume reaches to out[0 .. max); *count counts past
    // max without storing (callers read min(count, max)). Returns true when the
    // volume also reaches space that no child covers.
    bool GatherCells(const BasicCullingVolume& volume, SceneCell** out, uint32* count, uint32 max, bool skipAttached);
    // The same for sub-cells; lowers *nearest to the distance the volume can move
    // before it may reach other sub-cells.
    bool GatherSubCells(const BasicCullingVolume& volume, SceneSubCell** out, uint32* count, uint32 max,
                        bool ignoreOverflow, float* nearest, bool skipAttached);

    SceneCellGroup* GetOwnerGroup() const { return m_pOwnerGroup; }
    uint32 GetNumChildren() const { return m_numChildren; }
    SceneCell* GetChild(uint32 i) const;
    const CookedBSP& GetBSP() const { return m_bsp; }

protected:
    struct GatherRequest;

    SceneCellContainer();
    bool Gather(GatherRequest& request);
    bool RunGather(const BasicCullingVolume& volume, void** out, uint32* count, uint32 max, bool subCells,
                   bool ignoreOverflow, float* nearest, bool skipAttached);
    bool Walk(const CookedBSPNode* node, GatherRequest& request);
    bool ReportLeaf(int32 code, GatherRequest& request);
    bool ReceiveChild(uint32 index, GatherRequest& request);
    bool ReceiveSubCell(uint32 index, GatherRequest& request);
    const Vector3& GetOrigin() const;

    Scene* m_pScene;
    SceneCellGroup* m_pOwnerGroup;
    SceneCell* const* m_children;
    uint32 m_numChildren;
    CookedBSP m_bsp;
    SceneCell* m_pParentCell;
    SceneCell* m_pSelfCell;   // null for a group
};
} // namespace kiv
