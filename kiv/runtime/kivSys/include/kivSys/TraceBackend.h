#pragma once
// kiv::TraceBackend: where trace lines finally go. One process-wide back-end
// receives every piece of every line (prefix, frame stamp, text and the final
// newline arrive as separate Write calls). By default that is TraceBackend_Std;
// the game installs its own, and the multiplayer layer chains its network log
// behind the existing one:
//
//   kiv::TraceBackend* old = kiv::TraceDetachBackend();
//   kiv::TraceSetBackend(KIV_NEW(kiv::TraceBackend_Chain, tag, old, netLog));
//
// Back-ends handed to the trace system are owned by it from then on and are
// deleted with KIV_DELETE, so they must be made with KIV_NEW.

#include "kivSys/Types.h"

namespace kiv
{
class TraceBackend
{
public:
    // `text` is a terminated piece of a line; never null.
    virtual void Write(const char* text) = 0;
    virtual ~TraceBackend();
};

// Standard output, and the debugger output.
class TraceBackend_Std : public TraceBackend
{
public:
    void Write(const char* text) override;
};

// Writes to `first`, then to `second`; owns both (either may be null).
class TraceBackend_Chain : public TraceBackend
{
public:
    TraceBackend_Chain(TraceBackend* first, TraceBackend* second);
    ~TraceBackend_Chain() override;
    void Write(const char* text) override;

    TraceBackend* GetFirst() const { return m_first; }
    TraceBackend* GetSecond() const { return m_second; }

private:
    TraceBackend* m_first;
    TraceBackend* m_second;
};

// The installed back-end; with none installed, a new TraceBackend_Std is
// installed and returned. Never null.
TraceBackend* TraceGetBackend();
// Deletes the installed back-end and installs `backend` (owned; null leaves
// none installed, so the next use installs a standard one).
void TraceSetBackend(TraceBackend* backend);
// Returns the installed back-end (possibly null) without deleting it and leaves
// none installed; the caller owns it from then on.
TraceBackend* TraceDetachBackend();
} // namespace kiv
