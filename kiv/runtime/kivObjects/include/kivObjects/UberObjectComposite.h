#pragma once
// UberObjectComposite: the main instance's part of an uber object.

#include "kivSys/Types.h"

class Instance;

class UberObjectComposite
{
public:
    // Registers the uber-object family (2).
    static void RegisterFamily();
};
