#pragma once
// The registry of intro data types: the type-specific set-up of an instance
// born or introduced with an intro data block (its first word is the type).
// The engine registers the generic object (type 16); the game registers its
// own types at start-up.

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
typedef void (*IntroDataInit)(Instance* instance, const void* data);

namespace IntroDataTypes
{
enum : uint32
{
    kMaxIntroDataTypes = 32,
    kGenericObject = 16,
};
// Appends {type, init}; a full registry (32) is reported and stores nothing.
bool Register(uint32 type, IntroDataInit init);
uint32 GetCount();
// Runs the init of the intro data block's type (its first word) with the
// data after the type word; nothing when no type matches.
void InitIntroData(Instance* instance);
// Forgets every registration but the engine's generic object (tests).
void Reset();
} // namespace IntroDataTypes

namespace GenericObject
{
// Intro data type 16: {f32 first transform parameter, f32 second, u8 model}.
void SetModel(Instance* instance, const void* data);
} // namespace GenericObject

} // namespace kiv
