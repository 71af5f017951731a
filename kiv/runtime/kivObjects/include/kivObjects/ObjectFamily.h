#pragma once
// kiv::ObjectFamily: the functions that drive the instances of one object
// family, registered with the object manager under the family id and copied
// into each instance's object component at birth (a later registration does
// not reach existing instances). Null slots mean "none".

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
// The message parameters handed to init, uninit and process (the frame's).
struct MessageParams
{
    float m_frameTime;
    uint32 m_flags;
};

typedef uint32 (*ObjectFunc)(Instance* instance, const MessageParams* params);
typedef uint64 (*ObjectQueryFunc)(Instance* instance, uint32 queryId);
typedef uint32 (*ObjectMessageFunc)(Instance* instance, uint32 messageId, uint32 data);

struct ObjectFamily
{
    ObjectFunc m_init;             // slot 1
    ObjectFunc m_uninit;           // slot 2
    ObjectFunc m_process;          // slot 3
    ObjectFunc m_collide;          // slot 4 (the additional-collide step)
    ObjectFunc m_additionalAnim;   // slot 5
    ObjectQueryFunc m_query;       // slot 6
    ObjectMessageFunc m_message;   // slot 7
    ObjectFunc m_display;          // slot 8
};

// Families the engine registers.
enum StandardFamily : uint32
{
    kFamilyNone = 0,
    kFamilyUberObject = 2,
    kFamilyComponentObject = 3,
    kFamilyUnsupported = 4,
};
} // namespace kiv
