#include "kivScene/SceneSubCell.h"

#include "kivScene/SceneCell.h"
#include "kivScene/SceneEntity.h"

namespace kiv
{
SceneSubCell::SceneSubCell()
    : m_centre(0, 0, 0, 0), m_halfExtents(1, 1, 1, 0), m_pOwner(nullptr), m_numStaticEntities(0), m_lastIndex(0),
      m_fullyLitMask(0), m_partlyLitMask(0), m_gatherMark(0)
{
}

void SceneSubCell::AddEntity(SceneEntity* entity)
{
    m_entities.push_back(entity);
    if (!entity->IsDynamic())
    {
        const uint32 last = m_entities.size() - 1;
        m_entities[last] = m_entities[m_numStaticEntities];
        m_entities[m_numStaticEntities] = entity;
        ++m_numStaticEntities;
        if (m_pOwner)
            m_pOwner->UpdateStaticCasters(entity, this);
    }
}

int32 SceneSubCell::FindEntity(const SceneEntity* entity)
{
    const uint32 n = m_entities.size();
    if (n == 0)
        return -1;
    const uint32 h = m_lastIndex < n ? m_lastIndex : 0;
    if (m_entities[h] == entity)
        return int32(h);
    if (h > 0 && m_entities[h - 1] == entity)
        return int32(h - 1);
    for (uint32 i = h + 1; i < n; ++i)
    {
        if (m_entities[i] == entity)
            return int32(i);
    }
    for (uint32 i = 0; i + 1 < h; ++i)
    {
        if (m_entities[i] == entity)
            return int32(i);
    }
    return -1;
}

void SceneSubCell::RemoveEntity(SceneEntity* entity)
{
    const int32 idx = FindEntity(entity);
    KIV_ASSERT(idx != -1);
    if (idx < 0)
        return;
    m_lastIndex = uint32(idx);
    RemoveEntityAt(uint32(idx));
}

void SceneSubCell::RemoveEntityAt(uint32 index)
{
    if (index >= m_entities.size())
        return;
    uint32 p = index;
    if (p < m_numStaticEntities)
    {
        --m_numStaticEntities;
        if (p < m_numStaticEntities)
            m_entities[p] = m_entities[m_numStaticEntities];
        p = m_numStaticEntities;
    }
    m_entities[p] = m_entities.back();
    m_entities.pop_back();
}

int32 SceneSubCell::MobilityChanged(SceneEntity* entity)
{
    const int32 found = FindEntity(entity);
    KIV_ASSERT(found != -1);
    if (found < 0)
        return -1;
    const uint32 idx = uint32(found);
    m_lastIndex = idx;
    if (entity->IsDynamic())
    {
        KIV_ASSERT(idx < m_numStaticEntities);
        if (idx >= m_numStaticEntities)
            return found;
        --m_numStaticEntities;
        for (uint32 i = idx; i < m_numStaticEntities; ++i)
            m_entities[i] = m_entities[i + 1];
        m_entities[m_numStaticEntities] = entity;
        return int32(m_numStaticEntities);
    }
    KIV_ASSERT(idx >= m_numStaticEntities);
    if (idx < m_numStaticEntities)
        return found;
    for (uint32 i = idx; i > m_numStaticEntities; --i)
        m_entities[i] = m_entities[i - 1];
    m_entities[m_numStaticEntities] = entity;
    return int32(m_numStaticEntities++);
}

void SceneSubCell::Clear()
{
    m_entities.clear();
    m_numStaticEntities = 0;
    m_lastIndex = 0;
    m_fullyLitMask = 0;
    m_partlyLitMask = 0;
}
} // namespace kiv
