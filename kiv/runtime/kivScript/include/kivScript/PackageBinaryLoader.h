#pragma once
// kiv::PackageBinaryLoader: takes script types whose records have arrived
// with their resource, checks each record, files the type under its package
// and queues it; when the resource file is complete, Link binds every queued
// type to its native descriptor and patches its byte code so that operands
// naming types or native built-in functions point straight at them.
//
// Records come from files. Before a type is filed, its whole record is checked
// in every build: every count and reference must stay inside its block or
// name a known script type or a record element of an accepted type, symbols
// must be live, and every function's code must consist of known opcodes with
// their operands present and referring to something. A record that fails is
// rejected with a line on "ScriptCritical" and never linked, so no object of
// it is created and none of its code runs. The operand stack depth is checked
// by the interpreter as code runs, not here.
//
// The script section registers each type's record block as it creates the
// type (RegisterRecord) so that references between records can be checked
// without reading through an address nobody vouches for.
//
// One process-wide instance, made on first use. Main thread only.

#include "kivSys/Array.h"
#include "kivSys/HashMap.h"
#include "kivSys/RCObject.h"

namespace kiv
{
class ScriptType;

class PackageBinaryLoader
{
public:
    // The instance, made on first use (null when out of memory).
    static PackageBinaryLoader* Get();
    // Destroys the instance (nothing when none exists); pending types are dropped.
    static void Shutdown();

    // Makes `type`'s record block of `size` bytes known (a weak reference: a
    // type destroyed elsewhere is forgotten). Registering again updates the size
    // and marks the record unchecked.
    void RegisterRecord(ScriptType* type, uint32 size);
    void UnregisterRecord(ScriptType* type);
    // Whether `type` is a live registered type / one whose record was accepted.
    bool IsKnownType(const void* type) const;
    bool IsAcceptedType(const void* type) const;

    // Queues `type` (registered first) for linking. A record whose version
    // is not 4 is fatal ("Invalid script type version; try rebuilding
    // resources\n"); a record shorter than its header is refused at once. False
    // when not queued.
    bool LoadScriptType(ScriptType* type);
    // First checks every queued record (records of one file may refer into
    // each other in any order) and files each accepted type under its
    // package, made when missing; a refused record or a duplicate name is
    // reported, its type marked not loaded and dropped from the queue. Then
    // links the accepted types in link order (stable) and empties the queue.
    // A type that cannot be linked (its native descriptor refuses, its base
    // has none, an operand's type was never bound) is reported and left
    // invalid.
    void Link();
    // Takes `type` off the queue when it is there ("Removed script '%d' from
    // linking" with its name symbol id).
    void RemovePending(ScriptType* type);
    // The script section let go of `type`'s resource: off the queue and out
    // of its package (an emptied package is destroyed), so that a reload can
    // file a new type under its name. The type itself stays, with its
    // dependencies, until its unload check deletes it (ScriptType::Destroy),
    // which also unregisters its record.
    void UnloadScriptType(ScriptType* type);

    uint32 GetNumPending() const { return m_pending.size(); }
    bool IsPending(const ScriptType* type) const;

    // The registered block of an accepted record that contains the `size`
    // bytes at `address`; null when none does. For the record checks.
    ScriptType* FindAcceptedBlock(const void* address, uint64 size) const;
    // The registered size of `type`'s block (0 when unknown).
    uint32 GetRecordSize(const ScriptType* type) const;

    // Made and destroyed through Get and Shutdown only.
    PackageBinaryLoader();
    ~PackageBinaryLoader();

private:

    struct Pending
    {
        ScriptType* m_type;
        uint8 m_linkOrder;
        bool m_accepted; // checked and filed under its package
    };
    struct RecordEntry
    {
        RCObjectHandle m_handle;
        uint32 m_size;
        bool m_accepted;
    };
    const RecordEntry* FindEntry(const void* type) const;
    RecordEntry* FindEntry(const void* type);
    // Checks `type`'s record and files it; false (logged when `report`)
    // when the record is refused or its name is taken.
    bool Accept(ScriptType* type, bool report);
    void AcceptPending();
    bool BindNative(ScriptType* type);
    bool PatchCode(ScriptType* type, bool apply);
    void ResolveStartList(ScriptType* type);

    Array<Pending> m_pending;
    HashMap<const void*, RecordEntry> m_records;
    static PackageBinaryLoader* s_instance;
};
} // namespace kiv
