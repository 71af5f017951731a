#pragma once
// kiv::BasicCullingVolume: the shape that the scene and the renderer test cells,
// portals, occluders, terrain nodes and placed models against. A tagged record:
// one payload area holding one shape kind, and the kind number.
//
// Callers build a volume of a kind, optionally Prepare it (a cone or cylinder in a
// form faster against boxes), move it, and hand it to the tests of
// CullingIntersection.h. The record is a plain value: copying it copies the
// payload bytes. A frustum payload owns arrays through its culling allocator;
// a copy of such a volume shares them, and only one copy may release them.
//
// Unsupported kinds in the queries below go through the assertion handler and
// continue with the value each function names.

#include "kivRender/culling/CullingShapes.h"
#include "kivRender/culling/CullingTypes.h"
#include "kivSys/Assert.h"

#include <new>
#include <type_traits>

namespace kiv
{
class CullingAllocator;
class CullingFrustum;
class Matrix;

class alignas(16) BasicCullingVolume
{
public:
    static constexpr uint32 kPayloadSize = 80; // five vectors: the largest kind

    // An Empty volume.
    BasicCullingVolume();
    // The default of a kind: Sphere (0, 0, 0) radius 1; Cone at the origin along
    // (0, 0, -1), near radius 0, far radius and length 1; Cylinder the same axis,
    // radius and length 1; Box the identity; Empty and Infinite the kind only.
    // Any other kind reports "Unsupported volume type for construction" and
    // leaves an Empty volume.
    explicit BasicCullingVolume(CullingVolumeType type);
    template <class T>
    explicit BasicCullingVolume(const T& payload) : m_type(CullingVolumeType::Empty)
    {
        Set(payload);
    }

    CullingVolumeType GetType() const { return m_type; }

    // The payload as a T; asserts "m_type == T::type" and returns it all the same.
    template <class T>
    T& Get()
    {
        KIV_ASSERT_MSG(m_type == T::type, "m_type == T::type");
        return *std::launder(reinterpret_cast<T*>(m_payload));
    }
    template <class T>
    const T& Get() const
    {
        KIV_ASSERT_MSG(m_type == T::type, "m_type == T::type");
        return *std::launder(reinterpret_cast<const T*>(m_payload));
    }

    // Copies a payload of a plain kind and sets the kind.
    template <class T>
    void Set(const T& payload)
    {
        static_assert(std::is_trivially_copyable<T>::value && sizeof(T) <= kPayloadSize, "plain payload kinds only");
        new (m_payload) T(payload);
        m_type = T::type;
    }
    // Makes this a Frustum volume holding an empty frustum on `allocator` (null:
    // the default culling allocator) and returns it for building in place. The
    // owner releases its arrays (CullingFrustum::Release) before dropping the volume.
    CullingFrustum& InitFrustum(CullingAllocator* allocator);
    // Sets the kind without touching the payload (Empty and Infinite need no payload).
    void SetType(CullingVolumeType type) { m_type = type; }

    // Cone -> PreparedCone, Cylinder -> PreparedCylinder; any other kind is copied
    // whole (nothing is done when both are the same record).
    static void Prepare(BasicCullingVolume& destination, const BasicCullingVolume& source);

    // Sphere: centre += offset; Cone, Cylinder: origin or base += offset (four
    // lanes); Box: row 3 += offset. Other kinds (frusta included): nothing.
    void Translate(const Vector3& offset);
    // Sphere: centre as a point, radius kept (no scale applied); Cone, Cylinder:
    // origin or base as a point, axis by the 3x3 part; Box: rows 0-2 by the 3x3
    // part, row 3 as a point. Other kinds: nothing.
    void Transform(const Matrix& matrix);

    // Sphere: itself. Box: centre row 3, radius |row 0 + row 1 + row 2|. Every
    // other kind: centre (0, 0, 0, 0) and radius 0 (not an enclosing sphere).
    void GetBoundingSphere(Vector3& centre, float& radius) const;
    // Projection on a unit axis as (minimum, maximum, 0, 0) for Sphere, Cone,
    // Cylinder, Box and Infinite. Other kinds report "Unsupported volume type"
    // and give (0, 0, 0, 0).
    Vector3 GetInterval(const Vector3& axis) const;
    // Despite its name the distance itself, not its square. Sphere:
    // max(0, |point - centre| - radius); Box: distance to the box, 0 inside.
    // Other kinds report "Culling volume type %d not supported for
    // GetDistanceSquaredFromPoint() !" and give 0.
    float GetDistanceSquaredFromPoint(const Vector3& point) const;

private:
    alignas(16) unsigned char m_payload[kPayloadSize];
    CullingVolumeType m_type;
};
static_assert(sizeof(BasicCullingVolume) == 96 && alignof(BasicCullingVolume) == 16, "culling volume layout");

// Projections of the single kinds on a unit axis, (minimum, maximum, 0, 0).
Vector3 GetInterval(const CullingSphere& sphere, const Vector3& axis);
Vector3 GetInterval(const CullingCone& cone, const Vector3& axis);
Vector3 GetInterval(const CullingCylinder& cylinder, const Vector3& axis);
// For any axis (not only unit ones): centre +- sum |dot(row i, axis)|.
Vector3 GetInterval(const CullingBox& box, const Vector3& axis);
} // namespace kiv
