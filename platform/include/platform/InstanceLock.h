#pragma once
// platform::InstanceLock: a named, process-wide exclusive lock in place of a
// named system mutex. The name becomes a lock file in the user's runtime folder
// ($XDG_RUNTIME_DIR when set and absolute, else /tmp); holding the lock is
// holding an exclusive advisory lock on that file. The lock goes away with the
// process that holds it, however that process ends.

namespace platform
{
class InstanceLock
{
public:
    InstanceLock() : m_fd(-1) {}
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum Result
    {
        kAcquired = 0,     // this object holds the lock now
        kAlreadyHeld = 1,  // another holder has it (like a mutex that already existed)
        kFailed = 2,       // the lock file could not be opened
    };

    // Tries once, without waiting. `name` must be a plain file name (no '/').
    Result TryAcquire(const char* name);
    // Gives the lock up (nothing when not held).
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    // The lock file's path for `name` (for diagnostics and tests).
    static bool GetLockPath(const char* name, char* out, unsigned outSize);

private:
    int m_fd;
};
} // namespace platform
