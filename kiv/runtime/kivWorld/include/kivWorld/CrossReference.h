#pragma once
// kiv::CrossReferenceHelper: lets an instance ask for another by the intro
// unique id of the other's intro before that one exists. A request for a live
// instance is answered at once; otherwise it waits in a table of 64 records
// and the birth of the instance with that id answers it. A record whose
// waiting instance dies is free again without any call. Main thread only.

#include "kivSys/InstanceHandle.h"

class Instance;

namespace kiv
{
class CrossReferenceHelper
{
public:
    enum : uint32
    {
        kMaxRecords = 64,
    };
    typedef void (*Callback)(Instance* waiting, Instance* found, uint32 userValue);

    static void RequestCrossReference(Instance* waiting, uint32 neededId, Callback callback, uint32 userValue);
    // False (asserted) when the table is full.
    static bool AddCrossReference(Instance* waiting, uint32 neededId, Callback callback, uint32 userValue);
    static void ResolveCrossReferences(Instance* newInstance);
    static void RemoveCrossReferences(Instance* instance);
    static uint32 DumpPendingCrossReferences();
    static void ClearCrossReferences();
    static uint32 GetNumPending();
};
} // namespace kiv
