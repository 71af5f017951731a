#pragma once
// A cell group: the cells of one stream unit, or one of the scene's two
// built-in groups (the global group, whose cell is seen from everywhere, and the
// exterior group, whose cell stands for the outdoors). A group can be placed
// inside a cell of another group (its parent cell) and moved as a whole.

#include "kivScene/SceneCellContainer.h"
#include "kivSys/Array.h"

namespace kiv
{
class IMFRefSharedTerrainData;
class SharedTerrainContainer;
struct CellGroupData;
struct CellImfReference;

// Compares two names character by character as signed bytes (case-sensitive)
// up to the first ':' or the end of either; 0 when equal, else the difference
// of the first differing characters (an end counts as 0).
int CompareUnitName(const char* a, const char* b);

class SceneCellGroup : public SceneCellContainer
{
public:
    enum BuiltIn
    {
        kGlobal = 0,
        kExterior = 1,
    };
    // A built-in group.
    SceneCellGroup(Scene* scene, BuiltIn type);
    // A unit's group over its bound data.
    SceneCellGroup(Scene* scene, CellGroupData* data);
    ~SceneCellGroup();
    SceneCellGroup(const SceneCellGroup&) = delete;
    SceneCellGroup& operator=(const SceneCellGroup&) = delete;

    // Creates and initialises the cells (the scene calls it right after construction).
    void Init();

    Scene* GetScene() const { return m_pScene; }
    uint32 GetNumCells() const { return m_cells.size(); }
    uint32 GetNumTopLevelCells() const { return m_numChildren; }
    SceneCell* GetCell(uint32 index) const;
    CellGroupData* GetCellGroupData() const { return m_pData; }
    const char* GetName() const { return m_name; }
    // Tells the scene's mutation listener.
    void SetName(const char* name);
    // The unit's name (symbol 0 of its table).
    const char* GetUnitName() const;
    bool IsGlobalCellGroup() const { return m_builtIn == kGlobal; }
    bool IsExteriorCellGroup() const { return m_builtIn == kExterior; }
    bool IsBuiltIn() const { return m_builtIn >= 0; }
    bool HasBSP() const { return m_bsp.HasData(); }
    const BasicCullingVolume& GetVolume() const { return m_volume; }
    const Vector3& GetOffset() const { return m_offset; }

    // The cell containing the point, through the cooked BSPs; null when none.
    SceneCell* FindCell(const Vector3& point) const { return FindChildAtPoint(point, false); }
    // Cells the volume meets; at most `max` are stored and returned (no report when more meet it).
    uint32 GetCellsInVolume(const BasicCullingVolume& volume, SceneCell** cells, uint32 max);
    // The cell of the unit called `name` (cell-name tree search); *value receives
    // the 16-bit value stored with the name. Null when there is none.
    SceneCell* FindCellByName(const char* name, uint16* value) const;

    SceneCell* GetParentCell() const { return m_pParentCell; }
    void SetParentCell(SceneCell* cell);
    void Relocate(const Vector3& offset);
    // Places every enabled entity with a drawable and every infinite light.
    void PlaceEntitiesAndLights();
    // Terrain of the unit beyond its cells' own (SceneSharedTerrain.h): the
    // shared terrain of its data (added to the cells of its parent's group
    // while it is placed in a cell), and one container per IMF reference that
    // places a terrain instance with shared terrain (added to its own cells).
    SharedTerrainContainer* GetSharedTerrain() const { return m_pSharedTerrain; }
    uint32 GetNumImfTerrain() const { return m_imfTerrain.size(); }
    IMFRefSharedTerrainData* GetImfTerrain(uint32 i) const { return m_imfTerrain[i]; }
    // An IMF reference placed after the group was added; its IMF must be a
    // terrain instance. Its shared terrain goes into the group's cells and the
    // cells that name it add their instanced terrain.
    void AddImfTerrainInstance(CellImfReference* ref);
    void RemoveImfTerrainInstance(CellImfReference* ref);

    // The cell meshes of the group shaded in their cells' colours, with their
    // outline edges (built on first use, kept with the group).
    const class SceneDebugGeometry* GetDebugMesh();

    // The group's irradiance (SceneIrradiance.h; not owned), or null.
    void SetIrradianceData(const struct SceneIrradianceData* data) { m_pIrradianceData = data; }
    const struct SceneIrradianceData* GetIrradianceData() const { return m_pIrradianceData; }

private:
    friend class SceneCell;
    friend class SceneCellContainer;
    void InitVolume();
    void InitTerrain();
    void ReleaseTerrain();
    // A container for the reference's shared terrain when it has any; false when its IMF is refused.
    bool MakeImfTerrain(CellImfReference* ref);

    Array<SceneCell*> m_cells;
    BasicCullingVolume m_volume;
    CellGroupData* m_pData;
    Vector3 m_offset;
    const char* m_name;
    int32 m_builtIn;
    const struct SceneIrradianceData* m_pIrradianceData = nullptr;
    SharedTerrainContainer* m_pSharedTerrain = nullptr;
    Array<IMFRefSharedTerrainData*> m_imfTerrain;
    class SceneDebugGeometry* m_pDebugMesh = nullptr;
};
} // namespace kiv
