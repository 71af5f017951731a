#pragma once
// The input action mapper's section switches, as the engine core sees them.
// The mapper lives in the input module above this one; it registers itself
// here so that core services (the notification queue) can turn a section of
// actions on or off without depending on it. A section's word is -1 while the
// section is enabled and 0 while it is disabled.
//
// Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class IInputSections
{
public:
    // Writes `state` as the section's word and returns the previous word.
    virtual int32 EnableSection(int32 section, int32 state) = 0;
    // The section's current word.
    virtual int32 GetSectionState(int32 section) const = 0;

protected:
    ~IInputSections() = default; // never deleted through this type
};

// Registers the mapper (null unregisters it). The object must outlive its
// registration.
void SetInputSections(IInputSections* sections);
IInputSections* GetInputSections();

// Forward to the registered mapper. Without one every section counts as
// enabled: both return -1 and nothing is stored.
int32 InputEnableSection(int32 section, int32 state);
int32 InputGetSectionState(int32 section);
} // namespace kiv
