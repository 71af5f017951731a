#pragma once
// Shared terrain: terrain of a unit that spans cells, listed by every cell it
// reaches instead of belonging to one. A cell group keeps the shared terrain of
// its data in a container (added to the cells of its parent's group when the
// group is placed inside a cell); an IMF reference of the unit that places a
// terrain instance gets its own container, added to the group's own cells.

#include "kivSys/Array.h"
#include "kivMath/Vector3.h"

namespace kiv
{
class Scene;
class SceneCell;
class SceneCellContainer;
class SceneCellGroup;
class SceneTerrain;
struct CellImfReference;
struct CellTerrainRecord;

class SharedTerrainContainer
{
public:
    SharedTerrainContainer(Scene* scene, SceneCellGroup* group) : m_pScene(scene), m_pGroup(group) {}
    virtual ~SharedTerrainContainer();
    SharedTerrainContainer(const SharedTerrainContainer&) = delete;
    SharedTerrainContainer& operator=(const SharedTerrainContainer&) = delete;

    // One shared terrain per record with an object, placed at `translation`
    // plus the object's root translation.
    void AddRecords(const CellTerrainRecord* records, uint32 count, const Vector3& placement, const Vector3* axes);
    uint32 GetNumRecords() const { return m_records.size(); }
    SceneTerrain* GetRecord(uint32 i) const { return m_records[i]; }
    // Adds every record to the cells of `container` its box reaches (at most 128 each).
    void AttachToCells(SceneCellContainer* container);
    // Takes every record out of every cell that lists it.
    void DetachFromCells();
    void Translate(const Vector3& offset);

protected:
    Scene* m_pScene;
    SceneCellGroup* m_pGroup;
    Array<SceneTerrain*> m_records;
};

// The shared terrain of one IMF reference (its runtime data while it exists).
class IMFRefSharedTerrainData : public SharedTerrainContainer
{
public:
    IMFRefSharedTerrainData(Scene* scene, SceneCellGroup* group, CellImfReference* ref);
    ~IMFRefSharedTerrainData() override;
    CellImfReference* GetImfReference() const { return m_pImfRef; }

private:
    CellImfReference* m_pImfRef;
};
} // namespace kiv
