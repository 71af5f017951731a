#pragma once
// kiv::IAnchor: a point of the world that follows an instance, held by
// scripts and action graphs to ask where the point is, which stream unit
// carries it, and to attach another instance to it (LinkAttach keeps the
// instance where it is; WarpAttach snaps it onto the point). Anchors name
// their instances by intro unique id, owner pointer and index, never by a
// pointer alone, so they survive the instance being removed and born again.
// Clones are made with KIV_NEW and go with KIV_DELETE. Failures of the attach
// operations are printed on the warning trace channel and answer false.
// Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

class Instance;

namespace kiv
{
class IAnchor
{
public:
    virtual IAnchor* Clone() const = 0;
    virtual ~IAnchor() {}
    // All zero when the point cannot be resolved.
    virtual void GetPosition(Vector3& out) const = 0;
    virtual void GetRotation(Vector3& out) const = 0;
    virtual uint16 GetUnitID() const = 0;
    virtual bool LinkAttach(Instance* instance) const = 0;
    virtual bool WarpAttach(Instance* instance) const = 0;
};

// A small sub-instance ("atom") of an owner, optionally at one of its markers.
class AtomAnchor : public IAnchor
{
public:
    enum : uint32
    {
        kQueryAtomCount = 334,
        kQueryAtoms = 335, // a pointer to the owner's array of atom instances
    };
    AtomAnchor(Instance* owner, int32 atom, int32 marker = -1) : m_owner(owner), m_atom(atom), m_marker(marker) {}
    IAnchor* Clone() const override;
    void GetPosition(Vector3& out) const override;
    void GetRotation(Vector3& out) const override;
    uint16 GetUnitID() const override;
    bool LinkAttach(Instance* instance) const override;
    bool WarpAttach(Instance* instance) const override;
    // Atom `index` of the owner, or null.
    static Instance* ResolveAtom(Instance* owner, int32 index);

    Instance* m_owner;
    int32 m_atom;
    int32 m_marker; // -1: none
};

// An instance by its intro unique id.
class BaseInstanceAnchor : public IAnchor
{
public:
    explicit BaseInstanceAnchor(uint32 introUniqueId);
    IAnchor* Clone() const override;
    void GetPosition(Vector3& out) const override;
    void GetRotation(Vector3& out) const override;
    uint16 GetUnitID() const override;
    bool LinkAttach(Instance* instance) const override;
    bool WarpAttach(Instance* instance) const override;
    // The cached instance while its birth serial holds, else a fresh look-up.
    Instance* Resolve() const;

    uint32 m_introUniqueId;
    Instance* m_instance;
    int32 m_birthSerial;
};

// A bone of an instance named by its intro unique id.
class BaseInstanceBoneAnchor : public IAnchor
{
public:
    BaseInstanceBoneAnchor(uint32 introUniqueId, int32 bone) : m_introUniqueId(introUniqueId), m_bone(bone) {}
    IAnchor* Clone() const override;
    void GetPosition(Vector3& out) const override;
    void GetRotation(Vector3& out) const override;
    uint16 GetUnitID() const override;
    bool LinkAttach(Instance* instance) const override;
    bool WarpAttach(Instance* instance) const override;

    uint32 m_introUniqueId;
    int32 m_bone;
};

// The centre of mass of an atom's rigid body.
class CenterOfMassAnchor : public IAnchor
{
public:
    CenterOfMassAnchor(Instance* owner, int32 atom) : m_owner(owner), m_atom(atom) {}
    IAnchor* Clone() const override;
    void GetPosition(Vector3& out) const override;
    void GetRotation(Vector3& out) const override;
    uint16 GetUnitID() const override;
    bool LinkAttach(Instance* instance) const override;
    bool WarpAttach(Instance* instance) const override;

    Instance* m_owner;
    int32 m_atom;
};

namespace Anchors
{
// The checks both attach kinds make on the instance to attach and the
// instance it goes on (printed, answering false): current matrix pools on
// both, no mini instance.
bool CanAttach(const Instance* child, const Instance* parent, const char* what);
// The 16-bit stream unit of an instance (0 without one).
uint16 UnitOf(const Instance* instance);
// Prints on the warning channel; answers false.
bool Warn(const char* text);
} // namespace Anchors

// The point an instance is seen at: the translation of the matrix its object
// answers to query 11, else its position.
Vector3 GetInstanceSightPoint(Instance* instance);
// A live instance has the id, or the working save info holds a saved
// instance of it or marks it dead.
bool IsInstanceKnown(uint32 introUniqueId);
} // namespace kiv
