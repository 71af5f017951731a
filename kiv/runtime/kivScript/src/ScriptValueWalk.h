#pragma once
// Finds the native values inside a script value (fixed arrays, dynamic
// arrays, map values, struct members) and lets each whose native type asks
// for it attach to its holder (NativeScriptType::InitValueInScript).

#include "kivScript/DataType.h"

namespace kiv
{
class ScriptObject;
struct Function;

void InitNativeValuesInScript(const DataType& type, void* value, ScriptObject* owner, const Function* ownerFunction);
} // namespace kiv
