#include "platform/CriticalSection.h"

namespace platform
{
// The spin count is kept only as a hint: recursive mutexes here always use the
// adaptive wait of the C library, which spins briefly before sleeping.
void CriticalSection::Initialize(unsigned spinCount)
{
    (void)spinCount;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

void CriticalSection::Delete()
{
    pthread_mutex_destroy(&m_mutex);
}

void CriticalSection::Enter()
{
    pthread_mutex_lock(&m_mutex);
}

bool CriticalSection::TryEnter()
{
    return pthread_mutex_trylock(&m_mutex) == 0;
}

void CriticalSection::Leave()
{
    pthread_mutex_unlock(&m_mutex);
}
} // namespace platform
