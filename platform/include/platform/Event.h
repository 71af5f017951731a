#pragma once
// Events: a signalled state that waiters acquire. An auto-reset event lets one
// waiter through per Set and resets itself; a manual-reset event stays set (and
// lets every waiter through) until Reset.

#include "platform/EventWait.h"

namespace platform
{
class Event : public WaitObject
{
public:
    Event(bool manualReset, bool initiallySet);
    ~Event();

    void Set();
    void Reset();
    // True when set; does not acquire.
    bool IsSet();

protected:
    bool TryAcquireLocked() override;
    bool IsSignalledLocked() const override;

private:
    bool m_manualReset;
    bool m_set;
};
} // namespace platform
