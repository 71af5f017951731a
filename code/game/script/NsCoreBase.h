#pragma once
// NsCoreBase: the native base of every script class the game runs
// ("corebase"). Beside the plain script object it keeps a per-frame driver
// (ObjectThread) that exists only while the object runs sequences, skips its
// updates while the game is paused, raises script events from native code,
// and gives scripts the print natives of the script log ("ScriptLog", under
// "ScriptCritical").
//
// Natives bound by function index of "corebase": 4 PrintInt(int, bool
// endLine), 5 PrintBool(bool, bool), 6 PrintFloat(float, bool), 7
// PrintString(text, bool). Each appends to the one print line shared by all
// script objects; with endLine the line is written to "ScriptLog" and
// emptied. Main thread only.

#include "kivScript/ScriptObject.h"
#include "kivSys/Types.h"

namespace kiv
{
class TraceLog;
}
class ObjectThread;

class NsCoreBase : public kiv::ScriptObject
{
public:
    enum : kiv::uint32
    {
        kNoEvent = 0xFFFFu,
        kPrintLineBytes = 512,
    };

    explicit NsCoreBase(kiv::ScriptType* type);
    // Asserts that no thread is left (StopObject or the thread's end ran).
    ~NsCoreBase() override;

    // The script object's start, then a thread when sequences run.
    void StartObject() override;
    // Ends the thread, then the script object's stop.
    void StopObject() override;
    // Nothing while the game is paused.
    void Update(float dt) override;
    // A first sequence started: a thread when there is none.
    void SequencesStarted() override;

    // Raises the script function at `vtableIndex` (a virtual function of the
    // native base, kNoEvent: nothing) with `argc` argument cells. Asserts a
    // constructed object; nothing is called otherwise.
    void RaiseEvent(kiv::uint32 vtableIndex, kiv::int32 argc, kiv::uint32* args);
    // The virtual-function index of function `index` of `type`, kNoEvent when
    // the type has no such function.
    static kiv::uint32 VTableIndexOf(const kiv::ScriptType* type, kiv::uint32 index);

    // The print line: appends `text`; with `endLine` writes the line to the
    // script log and empties it.
    static void Print(const char* text, bool endLine);
    static kiv::TraceLog& ScriptLog();

    // Natives.
    static void PrintInt(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
    static void PrintBool(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
    static void PrintFloat(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
    static void PrintString(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);

    // Set and cleared by the thread itself.
    ObjectThread* m_thread;

private:
    void EnsureThread();
};

// Argument cells as the script pushes them: a bool is the cell's low byte.
inline bool NativeBoolArg(const kiv::uint32* args, int index)
{
    return (args[index] & 0xFFu) != 0;
}
