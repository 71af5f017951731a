#pragma once
// The traversal trace recorded for a trace listener: one node per cell entry
// (the cell, the cell it was entered from, the portals used, whether through an
// omni portal), children in the order entered, and the entities, lights and
// terrains found visible in the cell. Nodes live on the scene heap for the view.

#include "kivSys/Types.h"

namespace kiv
{
class SceneCell;

struct SceneTraceItem
{
    enum Kind : uint32
    {
        kEntity,
        kLight,
        kTerrain,
    };
    Kind m_kind;
    void* m_object;
    SceneTraceItem* m_next;
};

struct SceneTraceNode
{
    SceneCell* m_cell;          // null for the root
    SceneCell* m_from;
    uint32* m_portals;
    uint32 m_numPortals;
    bool m_omni;
    SceneTraceNode* m_firstChild;
    SceneTraceNode* m_lastChild;
    SceneTraceNode* m_next;
    SceneTraceItem* m_firstItem;
    SceneTraceItem* m_lastItem;
};
} // namespace kiv
