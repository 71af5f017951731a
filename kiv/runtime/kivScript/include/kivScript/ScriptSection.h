#pragma once
// kiv::ScriptSection: the handler of script sections (type 8). Each section is
// one compiled script type: the handler creates the kiv::ScriptType when the
// first file that carries the id starts, copies the bytes into its record,
// hands the complete type to the package loader, and destroys it when the last
// file lets go. The rtrID is the section id; the type's own reference count
// is the resource's count. References from other sections to a script section
// resolve to its kiv::ScriptType.
//
// The map from id to type holds weak references: a type that went away (its
// last reference dropped elsewhere) disappears from it on the next look-up.
//
// The script module installs the handler at start-up (Install), in place of
// the handler that kept script sections' bytes unread, together with the hook
// through which the resource loader has the loader link each file's types
// once all its sections are ready.
//
// Every entry point writes a line to the trace channel "kivScriptSection"
// (off by default). Main thread only.

#include "kivResource/ResolveSection.h"
#include "kivSys/HashMap.h"
#include "kivSys/RCObject.h"
#include "kivSys/Symbol.h"

namespace kiv
{
class ScriptType;

class ScriptSection : public ResolveSection
{
public:
    using ResolveSection::StartResource;
    using ResolveSection::ReleaseResource;
    using ResolveSection::HandleResourceCancel;

    ScriptSection();
    ~ScriptSection() override;

    // Replaces the script entry of the handler table with a new ScriptSection
    // (deleting the entry it replaces) and installs the link hook. The table
    // owns the handler from then on. False when out of memory.
    static bool Install();
    // The installed handler, or null.
    static ScriptSection* GetInstance() { return s_instance; }

    // The type of section `id`, or null (also without an installed handler).
    static ScriptType* FindScriptById(uint32 id);
    // The type of section `id` when it exists and, with a non-empty
    // `requiredBase`, derives from (or is) a type of that name; null otherwise,
    // with "Could not find %s script with runtime ID %d\n" or "Script %s/%s
    // must inherit from %s\n" logged. `kindName` names the use in the log.
    static ScriptType* GetScript(uint32 id, const char* kindName, const Symbol& requiredBase);
    // Erases `id` from the map (the type's unloading calls it).
    static void Remove(uint32 id);
    // Remove, only when the entry of `id` is `type` (an unloaded type's last step).
    static void RemoveType(uint32 id, const ScriptType* type);

    // The hook run before a live reload: the script-side managers' pre-reload
    // steps (null: none).
    typedef void (*PreReloadHook)();
    static void SetPreReloadHook(PreReloadHook hook);

    int32 StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident) override;
    void UpdateResource(int32 rtrID, const DRMSectionHeader& header) override;
    void ReleaseResource(int32 rtrID) override;
    // Copies what fits into the record; bytes beyond the section's size are
    // refused (the count taken says how many were used).
    uint32 HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset) override;
    void HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header) override;
    void HandleResourceCancel(int32 rtrID) override;
    // Hands the type to the package loader, which checks the record when the
    // file is complete and marks the type loaded once it accepts it; a record
    // it rejects stays unloaded (never linked, no objects).
    void HandleResourceReady(int32 rtrID, const DRMSectionHeader& header) override;
    bool SupportsResourceUpdates(const DRMSectionHeader& header) override;
    void* GetBaseResourcePointer(int32 rtrID) override;
    void* GetRelocationBase(int32 rtrID) override;
    uint32 GetResourceSize(int32 rtrID) override;
    uint32 GetRefCount(int32 rtrID) override;
    uint32 GetRefCountById(uint32 id) override;
    uint16 GetResourceVersion(int32 rtrID) override;
    int32 FindResource(uint32 id) override;
    void BeginResourceUpdates() override;
    void EndResourceUpdates() override;

    uint32 GetNumScripts() const { return m_scripts.size(); }

private:
    struct Entry
    {
        RCObjectHandle m_handle;
        uint32 m_size; // bytes of the record
    };
    // The type of `id`; erases an entry whose type is gone.
    ScriptType* Find(uint32 id, uint32* size = nullptr);
    // A new type for `size` record bytes filed under `id`; null when refused.
    ScriptType* Create(uint32 id, uint16 version, uint32 size);
    // Unloads and drops `count` references of `type` (destroyed at the last).
    void Drop(ScriptType* type, uint32 count);
    static void LinkHook();

    HashMap<uint32, Entry> m_scripts;
    static ScriptSection* s_instance;
    static PreReloadHook s_preReloadHook;
};
} // namespace kiv
