#pragma once
// The instance side of the development build's debug drawing: the instance
// filter that debug displays honour (only the chosen instance is drawn while
// one is chosen) and the colour adjustment of an instance's drawings.

#include "kivSys/InstanceHandle.h"

class Instance;

namespace kiv
{
namespace ObjectDebugDraw
{
// True when a filter instance is chosen and `instance` is another one (or
// null). Without a filter nothing is filtered out.
bool IsInstanceFilteredOut(const Instance* instance);
// Chooses the instance the displays are limited to (null handle: none).
void SetInstanceFilter(const InstanceHandle& instance);
InstanceHandle GetInstanceFilter();
// `colour` adjusted for its owner: the filter instance is drawn at full
// alpha, the others as given.
uint32 InstanceColour(const Instance* instance, uint32 colour);
// The colour an instance's highlight is drawn in.
uint32 InstanceHighlightColour(const Instance* instance);
// The value of a registered option as a float (true 1, false 0), or
// `fallback` when no option of that name is registered.
float ReadOptionValue(const char* name, float fallback);
} // namespace ObjectDebugDraw
} // namespace kiv
