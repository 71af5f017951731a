#include "kivWorld/StreamFocus.h"

#include "kivWorld/StreamUnit.h"
#include "kivScene/SceneCellGroup.h"

#include "kivObjects/Intro.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
// Playing cinematics keep the points' previous units (set by the game).
bool s_cinematicPlaying = false;

const float* FocusIntroPosition(const Intro* intro)
{
    return (intro->flagsA & Intro::kA_SavedPosition) ? intro->savedPosition : intro->position;
}
} // namespace

StreamFocus::StreamFocus()
{
    Reset();
}

StreamFocus& StreamFocus::GetInstance()
{
    static StreamFocus s_focus;
    return s_focus;
}

void StreamFocus::Reset()
{
    for (Point& p : m_points)
    {
        p.position = Vector3();
        p.unitId = -1;
        p.previousUnitId = -1;
        p.unitChanged = 0;
        p.cell = nullptr;
        p.cellChanged = 0;
    }
    m_numActiveFocusPoints = 0;
    m_mean = Vector3();
    m_currentUnitId = -1;
    m_previousUnitId = -1;
    m_currentUnitChanged = 0;
}

void StreamFocus::AddFocusPoint(const Vector3& position, int32 unitId)
{
    KIV_ASSERT_MSG(m_numActiveFocusPoints < kMaxFocusPoints, "m_numActiveFocusPoints < kMaxFocusPoints");
    if (m_numActiveFocusPoints >= kMaxFocusPoints)
        return;
    Point& p = m_points[m_numActiveFocusPoints++];
    p.position = position;
    p.unitId = unitId;
}

void StreamFocus::SetCurrentUnit(int32 unitId)
{
    m_previousUnitId = m_currentUnitId;
    m_currentUnitChanged = 0;
    m_numActiveFocusPoints = 0;
    m_currentUnitId = unitId;
}

void StreamFocus::Update()
{
    if (m_numActiveFocusPoints > 0)
    {
        m_currentUnitChanged = m_currentUnitId != m_points[0].unitId ? 1 : 0;
        m_previousUnitId = m_currentUnitId;
        m_currentUnitId = m_points[0].unitId;
    }
    m_mean = Vector3();
    for (uint32 i = 0; i < m_numActiveFocusPoints; ++i)
    {
        Point& p = m_points[i];
        StreamUnit* unit = StreamUnit::FindLoaded(p.unitId);
        if (!unit)
        {
            KIV_ASSERTF(false, "Focus point%u streamunit is not streamed in", i);
            continue;
        }
        SceneCell* cell = unit->pCellGroup ? unit->pCellGroup->FindCell(p.position) : nullptr;
        if (cell && cell != p.cell)
            p.cellChanged = 1;
        p.unitChanged = p.previousUnitId != p.unitId ? 1 : 0;
        p.cell = cell;
        if (!s_cinematicPlaying)
            p.previousUnitId = p.unitId;
        m_mean = m_mean + p.position;
    }
    if (m_numActiveFocusPoints)
        m_mean = m_mean * (1.0f / float(m_numActiveFocusPoints));
}

bool StreamFocus::IsNearAnyFocus(const Intro* intro) const
{
    const float* pos = FocusIntroPosition(intro);
    const float r2 = intro->radialDistance * intro->radialDistance;
    for (uint32 i = 0; i < m_numActiveFocusPoints; ++i)
    {
        const float dx = pos[0] - m_points[i].position.x, dy = pos[1] - m_points[i].position.y;
        if (dx * dx + dy * dy < r2)
            return true;
    }
    return false;
}

bool StreamFocus::IsInsideMeanRadius(const Intro* intro) const
{
    const float* pos = FocusIntroPosition(intro);
    const float dx = pos[0] - m_mean.x, dy = pos[1] - m_mean.y, dz = pos[2] - m_mean.z;
    return dx * dx + dy * dy + dz * dz < intro->radialDistance * intro->radialDistance;
}
} // namespace kiv
