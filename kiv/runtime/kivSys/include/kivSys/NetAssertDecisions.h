#pragma once
// kiv::INetAssertDecisions: how the assertion handler shares assertion answers
// with the other stations of a network session. The network manager (a module
// above this one) implements it and registers itself while it exists; with
// nothing registered there is no network manager and every assertion is
// answered locally.

#include "kivSys/Types.h"

namespace kiv
{
class INetAssertDecisions
{
public:
    // Answers of GetAssertDecision.
    enum Decision
    {
        kAsk = 0,          // nobody answered for this site: ask the user
        kIgnoreOnce = 1,   // another station chose "Ignore"
        kIgnoreForever = 2 // another station silenced this site
    };

    // The decision another station already took for the assertion at `file`
    // and `line` (a Decision value). May consume a stored ignore-once count.
    virtual int GetAssertDecision(const char* file, int line) = 0;
    // Tell the other stations that the user ignored this assertion once / for good.
    virtual void BroadcastIgnoreAssertOneTime(const char* file, int line) = 0;
    virtual void BroadcastIgnoreAssertForever(const char* file, int line) = 0;

    // The registered network manager, or null when none exists.
    static INetAssertDecisions* Get();
    // Registers `decisions` (null unregisters). The network manager calls this
    // when it is created and again with null before it is destroyed.
    static void Register(INetAssertDecisions* decisions);

protected:
    ~INetAssertDecisions() = default;
};
} // namespace kiv
