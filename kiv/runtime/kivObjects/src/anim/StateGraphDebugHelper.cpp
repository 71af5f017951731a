#include "kivObjects/StateGraphDebugHelper.h"

#include "kivObjects/Object.h"
#include "kivObjects/ObjectDebugDraw.h"

#include "kivRender/debug/DebugRender.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugFont.h"
#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"
#include "kivSys/String.h"

#include <cstdlib>

namespace kiv
{
namespace
{
struct ZoomOption
{
    ZoomOption() { m_zoom.SetFlags(2); }
    Option<float> m_zoom{"Debug Draw/State graph debug zoom (KIV)", 1.0f};
};
ZoomOption s_zoom;

const float kEpsilon = 0.000001f;

// Graph data layout.
enum : uint32
{
    kGraphStateCount = 0,
    kGraphStates = 4,
    kGraphTransitionCount = 8,
    kGraphTransitions = 12,
    kStateBytes = 36,
    kStatePosition = 0,
    kStateName = 8,
    kStateTransitionCount = 12,
    kStateTransitions = 16,
    kTransitionBytes = 56,
    kTransitionFrom = 0,
    kTransitionTo = 4,
    kTransitionPosition = 8,
    kTransitionValue = 20,
};

float FontScaleOption()
{
    const float v = ObjectDebugDraw::ReadOptionValue("Font/Debug Font Scale", 1.0f);
    return v > 0.0f ? v : 1.0f;
}

bool Within(float lo, float hi, float origin, float size)
{
    return lo >= origin - kEpsilon && hi <= origin + size + kEpsilon && lo <= origin + size + kEpsilon &&
           hi >= origin - kEpsilon;
}
} // namespace

KivBaseStateGraphDebugHelper::KivBaseStateGraphDebugHelper()
    : m_scroll(), m_origin(), m_size(), m_selectedState(-1), m_selectedTransition(nullptr)
{
}

void KivBaseStateGraphDebugHelper::SetViewport(const Vector3& origin, const Vector3& size)
{
    m_origin = origin;
    m_size = size;
}

void KivBaseStateGraphDebugHelper::SelectState(int32 state)
{
    m_selectedState = state;
    m_selectedTransition = nullptr;
    if (state < 0)
    {
        m_scroll = Vector3();
        return;
    }
    Vector3 p;
    GetStatePosition(p, state);
    m_scroll = p - m_origin - m_size * 0.5f;
}

void KivBaseStateGraphDebugHelper::SelectTransition(const void* transition)
{
    m_selectedTransition = transition;
    m_selectedState = -1;
    if (!transition)
    {
        m_scroll = Vector3();
        return;
    }
    Vector3 p;
    GetTransitionPosition(p, transition);
    m_scroll = p - m_origin - m_size * 0.5f;
}

Vector3 KivBaseStateGraphDebugHelper::BoxSize(int32 state) const
{
    return Vector3(DebugRender::GetTextWidth(GetStateName(state)) + 0.02f, DebugRender::GetLineHeight(), 0.0f, 0.0f);
}

bool KivBaseStateGraphDebugHelper::IsStateVisible(int32 state) const
{
    Vector3 p;
    GetStatePosition(p, state);
    const Vector3 c = p - m_scroll;
    const Vector3 h = BoxSize(state) * 0.5f;
    return Within(c.x - h.x, c.x + h.x, m_origin.x, m_size.x) && Within(c.y - h.y, c.y + h.y, m_origin.y, m_size.y);
}

Vector3 KivBaseStateGraphDebugHelper::ClipSegment(const Vector3& centre, const Vector3& half, const Vector3& p,
                                                  const Vector3& q)
{
    const Vector3 d = q - p;
    float best = -1.0f;
    // Vertical edges x = centre.x +- half.x, horizontal ones y = centre.y +- half.y.
    for (int32 axis = 0; axis < 2; ++axis)
    {
        const float dAxis = axis == 0 ? d.x : d.y;
        if (dAxis == 0.0f)
            continue;
        for (float sign : {-1.0f, 1.0f})
        {
            const float edge = (axis == 0 ? centre.x + sign * half.x : centre.y + sign * half.y);
            const float t = (edge - (axis == 0 ? p.x : p.y)) / dAxis;
            if (t < 0.0f || t > 1.0f)
                continue;
            const float other = axis == 0 ? p.y + d.y * t : p.x + d.x * t;
            const float lo = axis == 0 ? centre.y - half.y : centre.x - half.x;
            const float hi = axis == 0 ? centre.y + half.y : centre.x + half.x;
            if (other >= lo - kEpsilon && other <= hi + kEpsilon && t > best)
                best = t;
        }
    }
    return best < 0.0f ? p : p + d * best;
}

Vector3 KivBaseStateGraphDebugHelper::ClipToViewport(const Vector3& p, const Vector3& q) const
{
    const Vector3 half = m_size * 0.5f;
    return ClipSegment(m_origin + half, half, p, q);
}

void KivBaseStateGraphDebugHelper::DrawState(int32 state)
{
    DebugRender* r = DebugRender::GetInstance();
    Vector3 p;
    GetStatePosition(p, state);
    const Vector3 corner = p - m_scroll;
    const Vector3 size = BoxSize(state);
    const bool selected = state == m_selectedState;
    r->DrawFilledRect(corner.x, corner.y, size.x, size.y, 0x80FF0080u, 10);
    r->DrawText(corner.x, corner.y, selected ? 0xFF00FF00u : 0x80FFFFFFu, 10, GetStateName(state));
    if (selected)
        r->DrawRectOutline(corner.x, corner.y, size.x, size.y, 0xFF000000u, 10);
}

void KivBaseStateGraphDebugHelper::DrawTransition(int32 from, int32 to)
{
    Vector3 pa, pb;
    GetStatePosition(pa, from);
    GetStatePosition(pb, to);
    const Vector3 ha = BoxSize(from) * 0.5f;
    const Vector3 hb = BoxSize(to) * 0.5f;
    Vector3 a = pa - m_scroll;
    Vector3 b = pb - m_scroll;
    const Vector3 ca = a, cb = b;
    a = ClipSegment(ca, ha, ca, cb);
    b = ClipSegment(cb, hb, cb, ca);
    if (!IsStateVisible(from))
        a = ClipToViewport(b, a);
    else if (!IsStateVisible(to))
        b = ClipToViewport(a, b);
    DebugRender::GetInstance()->DrawLine(a.x, a.y, b.x, b.y, 0xFFC08000u, 0.25f);
}

void KivBaseStateGraphDebugHelper::Draw()
{
    float sx, sy;
    Font::GetScale(sx, sy);
    const float scale = FontScaleOption();
    Font::SetScale(scale, scale);
    for (int32 i = 0; i < GetNumTransitions(); ++i)
    {
        const void* t = GetTransition(i);
        const int32 from = GetTransitionFromState(t);
        const int32 to = GetTransitionToState(t);
        if (from != -1 && to != -1 && (IsStateVisible(from) || IsStateVisible(to)))
            DrawTransition(from, to);
    }
    for (int32 s = 0; s < GetNumStates(); ++s)
        if (IsStateVisible(s))
            DrawState(s);
    DebugRender* r = DebugRender::GetInstance();
    r->DrawFilledRect(m_origin.x, m_origin.y, m_size.x, m_size.y, 0x40000000u, 0);
    r->DrawRectOutline(m_origin.x, m_origin.y, m_size.x, m_size.y, 0xFFFFFFFFu, 0);
    Font::SetScale(sx, sy);
}

// ---- The uber objects' graphs ---------------------------------------------------

UberObjectStateGraphDebugHelper* UberObjectStateGraphDebugHelper::Create(const void* graph)
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/StateGraphDebugHelper.h");
    return KIV_NEW(UberObjectStateGraphDebugHelper, s_tag, graph);
}

int32 UberObjectStateGraphDebugHelper::GetNumStates() const
{
    return m_graph ? objdata::Read<int32>(m_graph, kGraphStateCount) : 0;
}

int32 UberObjectStateGraphDebugHelper::GetNumTransitions() const
{
    return m_graph ? objdata::Read<int32>(m_graph, kGraphTransitionCount) : 0;
}

const uint8* UberObjectStateGraphDebugHelper::StateRecord(int32 state) const
{
    if (state < 0 || state >= GetNumStates())
    {
        KIV_ASSERT_MSG(false, "stateIndex >= 0 && stateIndex < m_graph->numStates");
        return nullptr;
    }
    return objdata::ReadPtr(m_graph, kGraphStates) + kStateBytes * uint32(state);
}

void UberObjectStateGraphDebugHelper::GetStatePosition(Vector3& out, int32 state) const
{
    const uint8* s = StateRecord(state);
    const float z = s_zoom.m_zoom.Get() * 0.0002f;
    out = s ? Vector3(objdata::Read<float>(s, kStatePosition) * z, objdata::Read<float>(s, kStatePosition + 4) * z,
                      0.0f, 0.0f)
            : Vector3();
}

const char* UberObjectStateGraphDebugHelper::GetStateName(int32 state) const
{
    const uint8* s = StateRecord(state);
    const char* name = s ? reinterpret_cast<const char*>(objdata::ReadPtr(s, kStateName)) : nullptr;
    return name ? name : "";
}

int32 UberObjectStateGraphDebugHelper::GetNumStateTransitions(int32 state) const
{
    const uint8* s = StateRecord(state);
    return s ? objdata::Read<int32>(s, kStateTransitionCount) : 0;
}

const void* UberObjectStateGraphDebugHelper::GetStateTransition(int32 state, int32 index) const
{
    const uint8* s = StateRecord(state);
    if (!s)
        return nullptr;
    if (index < 0 || index >= objdata::Read<int32>(s, kStateTransitionCount))
    {
        KIV_ASSERT_MSG(false, "transitionIndex >= 0 && transitionIndex < state->numTransitions");
        return nullptr;
    }
    return objdata::ReadPtr(s, kStateTransitions) + 4 * uint32(index);
}

const void* UberObjectStateGraphDebugHelper::GetTransition(int32 index) const
{
    if (index < 0 || index >= GetNumTransitions())
    {
        KIV_ASSERT_MSG(false, "transitionIndex >= 0 && transitionIndex < m_graph->numTransitions");
        return nullptr;
    }
    return objdata::ReadPtr(m_graph, kGraphTransitions) + kTransitionBytes * uint32(index);
}

void UberObjectStateGraphDebugHelper::GetTransitionPosition(Vector3& out, const void* transition) const
{
    KIV_ASSERT_MSG(transition, "transitionPtr != 0");
    const float z = s_zoom.m_zoom.Get() * 0.0002f;
    out = transition ? Vector3(objdata::Read<float>(transition, kTransitionPosition) * z,
                               objdata::Read<float>(transition, kTransitionPosition + 4) * z, 0.0f, 0.0f)
                     : Vector3();
}

uint32 UberObjectStateGraphDebugHelper::GetTransitionValue(const void* transition) const
{
    KIV_ASSERT_MSG(transition, "transitionPtr != 0");
    return transition ? objdata::Read<uint32>(transition, kTransitionValue) : 0;
}

int32 UberObjectStateGraphDebugHelper::GetTransitionFromState(const void* transition) const
{
    KIV_ASSERT_MSG(transition, "transitionPtr != 0");
    return transition ? objdata::Read<int32>(transition, kTransitionFrom) : 0;
}

int32 UberObjectStateGraphDebugHelper::GetTransitionToState(const void* transition) const
{
    KIV_ASSERT_MSG(transition, "transitionPtr != 0");
    return transition ? objdata::Read<int32>(transition, kTransitionTo) : 0;
}
} // namespace kiv
