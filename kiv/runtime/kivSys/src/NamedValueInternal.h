#pragma once
// Shared by the named-value sources: the slot conversions and the symbol
// counts of the value tables.

#include "kivSys/Assert.h"
#include "kivSys/NamedValue.h"
#include "kivSys/SymbolManager.h"

namespace kiv
{
namespace NamedValueSlots
{
// The conversion rules every getter and the change log use.
int32 ToInt(const NamedValue::ValueSlot& slot);
float ToFloat(const NamedValue::ValueSlot& slot);
bool ToBool(const NamedValue::ValueSlot& slot);
// x, y, z (and w of a 4-vector when `fourLanes`; else w = 0).
NamedValueVector ToVector(const NamedValue::ValueSlot& slot, bool fourLanes);
} // namespace NamedValueSlots

namespace NamedValueNames
{
// The count a table node holds on its name. Id 0 names nothing and, as with a
// kiv::Symbol of 0, holds no count.
inline void AddRef(uint16 name)
{
    if (name == 0)
        return;
    SymbolManager* manager = SymbolManager::s_instance;
    KIV_ASSERT_MSG(manager != nullptr, "SymbolManager::s_instance != 0");
    if (manager != nullptr)
        manager->AddRefSymbol(name);
}

inline void Release(uint16 name)
{
    if (name == 0)
        return;
    SymbolManager* manager = SymbolManager::s_instance;
    KIV_ASSERT_MSG(manager != nullptr, "SymbolManager::s_instance != 0");
    if (manager != nullptr)
        manager->ReleaseSymbol(name);
}
} // namespace NamedValueNames
} // namespace kiv
