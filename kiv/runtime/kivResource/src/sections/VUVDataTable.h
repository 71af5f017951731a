#pragma once
// The design-data module's table of resources, shared by the handler's slots
// (VUVDataSection.cpp) and the module's services (VUVDataModule.cpp).

#include "kivResource/VUVDataSection.h"
#include "kivSys/HashMap.h"

namespace kiv
{
namespace vuv
{
typedef HashMap<uint32, VUVResourceEntry*> Table;

// The table, null while no handler exists.
Table* GetTable();
// Made by the handler's constructor, freed (with every entry) by its destructor.
void CreateTable();
void DestroyTable();

// The entry of `id`, or null.
VUVResourceEntry* Find(uint32 id);
// A block for `dataSize` bytes from the resolve heap (tag "kivResource/DTPDATA"),
// header cleared but for m_dataSize; null when it cannot be had.
VUVResourceEntry* AllocEntry(uint32 dataSize);
// Destroys the entry's binary object, then frees the block.
void FreeEntry(VUVResourceEntry* entry);
// Takes `id` out of the table (the entry is not freed).
void Erase(uint32 id);

// The resource type handler hooks for an entry (nothing without a handler).
void CallRelocated(const VUVResourceEntry* entry, uint32 id);
void CallLoaded(const VUVResourceEntry* entry, uint32 id);
void CallUnloaded(const VUVResourceEntry* entry, uint32 id);
} // namespace vuv
} // namespace kiv
