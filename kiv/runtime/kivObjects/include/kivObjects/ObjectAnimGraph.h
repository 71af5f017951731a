#pragma once
// The object transition-query callback that the component object system
// installs on the animated component of every instance that has one: it
// answers the four animation-graph transition queries that test persistent
// values (stickies) of the instance or of the game, and reports every other
// query type as unhandled (false).

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
enum TransitionQueryType : uint32
{
    TransitionQueryTypeEnum_time = 0,
    TransitionQueryTypeEnum_rtvalSymbol = 5,
    TransitionQueryTypeEnum_InstancePersistentFlag = 23,
    TransitionQueryTypeEnum_InstancePersistentScalar = 24,
    TransitionQueryTypeEnum_GlobalPersistentFlag = 25,
    TransitionQueryTypeEnum_GlobalPersistentScalar = 26,
    TransitionQueryTypeEnum_Count = 27,
};

// The name of a query type ("" outside the enumeration).
const char* TransitionQueryTypeName(uint32 type);

// `animatedComponent` identifies the instance's animated component (asserted
// not null); `instance` is its instance (asserted).
bool ObjectAnimGraphTransitionQuery(const void* animatedComponent, Instance* instance, uint32 type,
                                    const void* record, uint32 extra);
bool EvaluatePersistentTransitionQuery(const void* animatedComponent, Instance* instance, uint32 type,
                                       const void* record, uint32 extra);

template <class T>
class StickyBase;
namespace AnimGraphTransition
{
// Binds the sticky of `kind` (0 bool, 1 int, 2 float) to its id: global
// (owner id, name) or the instance's (its intro id, the owner id unless the
// intro overrides it); a section of an uber object binds its main instance.
void InitSticky(StickyBase<bool>& b, StickyBase<int>& i, StickyBase<float>& f, bool global, uint16 name, int32 kind,
                int32 ownerId, Instance* instance);
// The intro's persistent-instance overrides: 12-byte entries {u16 name,
// i32 kind, i32 value}; the world installs the look-up (null: none).
typedef const uint8* (*IntroOverrides)(uint32 introUniqueId, uint32& count);
void SetIntroOverrides(IntroOverrides lookup);
} // namespace AnimGraphTransition
} // namespace kiv
