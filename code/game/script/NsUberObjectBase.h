#pragma once
// NsUberObjectBase: the native base of uber-object scripts
// ("uberobjectbase"). Its natives work on the composite of the bound
// instance: the instance's own, or its owner's when the instance is a
// section.
//
// Natives bound by function index: 9 CreateJoint(int joint), 10
// BreakJoint(int joint), 11 EngageJoint(int joint), 12 DisengageJoint(int
// joint), each on joint record n of the design data (nothing for an index
// beyond the records or an unbound object). The section, action, axis,
// speed, animation and physics natives (0-8, 13-21) are not bound.

#include "script/NsInstance.h"

class UberObjectComposite;

class NsUberObjectBase : public NsInstance
{
public:
    explicit NsUberObjectBase(kiv::ScriptType* type) : NsInstance(type) {}

    // The composite the natives work on, or null.
    UberObjectComposite* GetComposite() const;

    static void CreateJoint(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
    static void BreakJoint(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
    static void EngageJoint(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
    static void DisengageJoint(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
};
