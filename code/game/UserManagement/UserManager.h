#pragma once
// UserManager: the signed-in users of the machine. Online services do not
// exist: one local user, index 0, is the primary user; the per-frame update
// has nothing to do.

#include "kivSys/Types.h"

class UserManager
{
public:
    enum : kiv::uint8
    {
        kNoUser = 0xFF,
    };
    static void Create();
    static void Release();
    // Null before Create and after Release.
    static UserManager* Get();

    void Update() {}
    kiv::uint8 GetPrimaryUserIndex() const { return m_primary; }
    void SetPrimaryUserIndex(kiv::uint8 index) { m_primary = index; }

private:
    kiv::uint8 m_primary = 0;
};
