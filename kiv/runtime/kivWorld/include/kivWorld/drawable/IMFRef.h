#pragma once
// IMFRef: the runtime instance of a unit's placed model (IMF reference) that
// is not batched into an IMF tree, made and destroyed by its kind, and the
// live edits of references. Streamed references belong to the IMF streaming
// manager; model instances (references that name a model) become an
// IMFObjectDrawable; basic instances are released with their tree. Main
// thread only.

#include "kivSys/Types.h"

namespace kiv
{
struct ImfRef;
struct StreamUnit;
struct IMFRefRuntimeInstanceBase;

namespace IMFRef
{
// The reference's runtime instance, or null (no IMF data, or a kind made elsewhere).
IMFRefRuntimeInstanceBase* CreateRuntimeInstance(ImfRef* ref, StreamUnit* unit);
void DestroyRuntimeInstance(ImfRef* ref, StreamUnit* unit);
// The object drawables of the unit's references learn their reference again
// (after the unit's reference tables moved).
void RelinkRuntimeInstances(StreamUnit* unit);
// Every reference of the unit nested (at any depth) in `parent` hears of its change.
void NotifyNestedChanged(StreamUnit* unit, const ImfRef* parent);
// The live edit of bytes [start, start + length) of a reference.
void ApplyEdit(ImfRef* ref, uint32 start, uint32 length, StreamUnit* unit);
} // namespace IMFRef
} // namespace kiv
