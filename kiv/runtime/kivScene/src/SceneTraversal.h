#pragma once
// The path of a cell-portal walk: the cells from a start cell to the one being
// processed, each with the tree it was entered with, and the start of the omni
// group being collected (-1 when none). Every portal step works on its own copy.

#include "kivSys/Types.h"

namespace kiv
{
class OcclusionTree;
class Scene;
class SceneCell;

struct SceneTraversalPath
{
    SceneCell** m_cells;
    OcclusionTree** m_trees;
    uint32 m_count;
    uint32 m_capacity;
    int32 m_omniStart;

    void Init(Scene* scene, uint32 capacity, int32 omniStart);
    void CopyFrom(Scene* scene, const SceneTraversalPath& other);
    void Push(Scene* scene, SceneCell* cell, OcclusionTree* tree);
    // Searched from the last entry backwards.
    bool Contains(const SceneCell* cell) const;
};
} // namespace kiv
