#pragma once
// UberObjectComposite: the main instance's part of an uber object.

#include "kivSys/Types.h"

class Instance;

class UberObjectComposite
{
public:
    // Registers the uber-object family (2).
    static void RegisterFamily();
    // The composite of a main instance, or null.
    static UberObjectComposite* GetComposite(Instance* instance);
    // Section instance `index`, or null (out of range or stale).
    Instance* GetPart(kiv::int32 index) const;
};
