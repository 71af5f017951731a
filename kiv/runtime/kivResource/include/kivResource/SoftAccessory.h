#pragma once
// kiv::SoftAccessory: one soft accessory of an object type, an extra render
// model kept in a resource file of its own that instances of the type can
// show. The object loader makes an array of these records for every object
// type that lists soft accessories (ObjectSection) and destroys it with the
// type; loading, attaching and the render model belong to the animation
// components, which read and write the same records. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class ResolveObject;

struct SoftAccessory
{
    enum State
    {
        kUnloaded = 0,
        kLoading = 1,
        kLoaded = 2,
    };

    const char* name;            // key for look-ups by name
    const char* m_DRMFilename;   // base name of its resource file
    ResolveObject* m_resolve;    // its file's load while requested, else null
    void* m_SAData;              // the loaded section data, or null
    uint8 m_enabledCount;        // instances that show it
    int32 state;                 // State
    void* m_RMI;                 // its render model instance, or null

    // Zeroes every field.
    void Clear();
    // Sets both names; both must be given (asserts "name && filename"): with
    // either missing nothing is set and false is returned.
    bool SetNames(const char* nameIn, const char* filename);
    // Called when the object type's data go: no instance may still show it
    // (asserts "m_enabledCount == 0"); lets go of its file and clears the record.
    void Release();
};
static_assert(sizeof(SoftAccessory) == 28, "soft-accessory records are 28 bytes");
} // namespace kiv
