// The trigger tests: swept points, plane crossings, volume containment and
// the frame's teleports.
#include "kivWorld/trigger/TriggerManager.h"

#include "kivWorld/trigger/TriggerObjects.h"

#include "kivCollide/CollisionMesh.h"
#include "kivMath/Matrix.h"
#include "kivMath/Quat.h"
#include "kivObjects/Instance.h"

#include "TriggerState.h"

#include <cmath>

namespace kiv
{
using namespace trigger;

namespace
{
Vector3 Add(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f);
}
Vector3 Sub(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}
Vector3 Scale(const Vector3& a, float s)
{
    return Vector3(a.x * s, a.y * s, a.z * s, 0.0f);
}
float Dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
float Length(const Vector3& a)
{
    return std::sqrt(Dot(a, a));
}
float DistanceSquared(const Vector3& a, const Vector3& b)
{
    const Vector3 d = Sub(a, b);
    return Dot(d, d);
}
Vector3 Up(const Instance* instance)
{
    return Vector3(0.0f, 0.0f, HeightOf(instance), 0.0f);
}

// The subject's previous and current points (teleport point optional).
void SubjectPoints(Instance* instance, bool useTeleport, Vector3* previous, Vector3* current)
{
    if (SkewMode() && IsPlayerType(instance))
    {
        *previous = Add(instance->oldPosition, Up(instance));
        *current = Add(instance->position, Up(instance));
        return;
    }
    const Vector3* teleported = useTeleport ? Get().teleports.FindValue(instance->introUniqueID) : nullptr;
    *previous = teleported ? *teleported : MatrixPoint(instance, true);
    *current = MatrixPoint(instance, false);
}

Quat OrientationOf(const Vector3& angles)
{
    Matrix m;
    m.BuildRotationZYX(angles);
    Quat q;
    q.SetFromMatrix(m);
    return q;
}

bool InBox(const Vector3& point, const Vector3& centre, const Quat& orientation, const Vector3& half)
{
    const Vector3 local = RotateVectorByQuat(orientation.Conjugate(), Sub(point, centre));
    return std::fabs(local.x) <= half.x && std::fabs(local.y) <= half.y && std::fabs(local.z) <= half.z;
}
} // namespace

void TriggerManager::ComputeSweptPoints(Instance* instance, Vector3* mid, float* halfLength, Vector3* previous,
                                        Vector3* current)
{
    Vector3 p, c;
    SubjectPoints(instance, true, &p, &c);
    if (previous)
        *previous = p;
    if (current)
        *current = c;
    if (mid)
        *mid = Scale(Add(p, c), 0.5f);
    if (halfLength)
        *halfLength = Length(Sub(c, p)) * 0.5f;
}

bool TriggerManager::VolumeQuickReject(Instance* instance, const Vector3& volumeMid, float volumeRadius)
{
    if (IsTeleported(instance->introUniqueID))
        return true;
    const Vector3 m = Scale(Add(instance->position, instance->oldPosition), 0.5f);
    const float l = Length(Sub(instance->position, instance->oldPosition)) * 0.5f;
    const float r = l + HeightOf(instance) + volumeRadius;
    return DistanceSquared(m, volumeMid) <= r * r;
}

bool TriggerManager::TestPlaneCrossing(Instance* instance, TriggerPlane* plane, int32* side, const Vector3& planeMid,
                                       float planeRadius, bool prechecked)
{
    if (IsTeleported(instance->introUniqueID))
        return false;
    if (!prechecked)
    {
        const Vector3 m = Scale(Add(instance->position, instance->oldPosition), 0.5f);
        const float r = Length(Sub(instance->position, instance->oldPosition)) * 0.5f + HeightOf(instance) + planeRadius;
        if (DistanceSquared(m, planeMid) > r * r)
            return false;
    }
    Vector3 p, n;
    SubjectPoints(instance, false, &p, &n);
    const Instance* carrier = plane->GetInstance();
    Matrix m;
    m.BuildRotationZYX(carrier->rotation);
    m.Row(3) = Vector3(carrier->position.x, carrier->position.y, carrier->position.z, 1.0f);
    const float w = plane->m_halfWidth, d = plane->m_halfHeight;
    const Vector3 a = m.TransformPoint(Vector3(-w, 0.0f, -d, 1.0f));
    const Vector3 b = m.TransformPoint(Vector3(w, 0.0f, -d, 1.0f));
    const Vector3 c = m.TransformPoint(Vector3(w, 0.0f, d, 1.0f));
    const Vector3 dd = m.TransformPoint(Vector3(-w, 0.0f, d, 1.0f));
    // The plane's own movement is taken out: the subject's previous point is
    // seen from where the plane stands now (the corners are at its current
    // position), so a plane that sweeps over a standing subject crosses it.
    p = Add(p, Sub(carrier->position, carrier->oldPosition));
    const Vector3 normal = Cross(Sub(b, a), Sub(c, a));
    const bool orange = Dot(normal, Sub(n, p)) > 0.0f;
    const Vector3 start = orange ? n : p;
    const Vector3 dir = orange ? Sub(p, n) : Sub(n, p);
    const float s[3] = {start.x, start.y, start.z};
    const float v[3] = {dir.x, dir.y, dir.z};
    const float fa[3] = {a.x, a.y, a.z}, fb[3] = {b.x, b.y, b.z}, fc[3] = {c.x, c.y, c.z}, fd[3] = {dd.x, dd.y, dd.z};
    float t;
    const bool hit = SegmentTriangleTest(s, v, fa, fb, fc, &t) || SegmentTriangleTest(s, v, fc, fd, fa, &t);
    if (hit && side)
        *side = orange ? kOrange : kBlue;
    return hit;
}

int32 TriggerManager::TestVolume(Instance* instance, TriggerVolume* volume, bool a, bool b, const Vector3* previous,
                                 const Vector3* current)
{
    Vector3 p, c;
    float extra = 0.0f;
    const bool explicitPoints = previous && current;
    if (explicitPoints)
    {
        p = *previous;
        c = *current;
    }
    else
    {
        extra = HeightOf(instance);
        if (SkewMode() && IsPlayerType(instance))
        {
            p = Add(instance->oldPosition, Up(instance));
            c = Add(instance->position, Up(instance));
        }
        else
        {
            const Vector3* teleported = Get().teleports.FindValue(instance->introUniqueID);
            p = teleported ? *teleported : instance->oldPosition;
            c = instance->position;
        }
    }
    const Instance* carrier = volume->GetInstance();
    const Vector3 vp = carrier->oldPosition;
    const Vector3 vc = carrier->position;
    bool was = false, now = false;
    if (volume->m_shape == TriggerVolume::kBox)
    {
        const float r = volume->m_radius + extra;
        if (!(DistanceSquared(p, vp) >= r * r && DistanceSquared(c, vc) >= r * r))
        {
            if (!explicitPoints)
                SubjectPoints(instance, true, &p, &c);
            if (!(volume->m_flags & TriggerVolume::kOrientationsCached))
            {
                volume->m_previousOrientation = OrientationOf(carrier->oldRotation);
                volume->m_currentOrientation = OrientationOf(carrier->rotation);
                volume->m_flags |= TriggerVolume::kOrientationsCached;
                volume->m_rotationCopy = carrier->rotation;
            }
            was = InBox(p, vp, volume->m_previousOrientation, volume->m_halfExtents);
            now = InBox(c, vc, volume->m_currentOrientation, volume->m_halfExtents);
        }
    }
    else if (volume->m_shape == TriggerVolume::kSphere)
    {
        const float r2 = volume->m_sphereRadius * volume->m_sphereRadius;
        was = DistanceSquared(p, vp) < r2;
        now = DistanceSquared(c, vc) < r2;
    }
    if (a && !b && now)
        return kEnter;
    if (!was)
        return now ? kEnter : kOutside;
    if (!a && b)
        return kExit;
    return now ? kStay : kExit;
}

void TriggerManager::RecordTeleport(Instance* instance)
{
    if (!instance)
        return;
    State& s = Get();
    if (s.teleports.FindValue(instance->introUniqueID))
        return;
    s.teleports.insert(instance->introUniqueID, MatrixPoint(instance, false));
}

bool TriggerManager::IsTeleported(uint32 introUniqueId)
{
    return Get().teleports.FindValue(introUniqueId) != nullptr;
}
} // namespace kiv
