#pragma once
// ObjectThread: the per-frame driver of one native script object while it
// runs sequences. NsCoreBase makes one when its first sequence starts and
// hands it to the script manager, which updates it every frame; once the
// object runs no sequence the thread reports itself dead, the manager ends
// it (the object's thread field is cleared) and drops it. The thread holds
// its object as a garbage-collector root. Not pausable: the object's own
// Update skips the game's pause. Main thread only.

#include "kivScript/GCObject.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptThread.h"

class NsCoreBase;

class ObjectThread : public kiv::ScriptThread
{
public:
    // Stores itself in the object's thread field.
    explicit ObjectThread(NsCoreBase* object);
    ~ObjectThread() override;

    bool IsAlive() const override;
    void End() override { Kill(); }
    void Update(float dt) override;
    // Lets go of the object: its thread field is cleared and the root dropped.
    void Kill();

private:
    NsCoreBase* m_owner;
    kiv::GCRoot<kiv::ScriptObject> m_object;
};
