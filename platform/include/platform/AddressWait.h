#pragma once
// Sleeping on a 32-bit word: a thread waits while the word holds the value it
// last saw, and whoever changes the word wakes the threads waiting on it. The
// smallest wait there is (one system call to sleep, one to wake, none when nobody
// sleeps), for hand-offs that keep their own state in atomics: the job system's
// workers and the owners waiting for their chains.
//
// A wait may return without a wake (spuriously) or because the word changed:
// callers always test their own condition again.

#include <atomic>
#include <cstdint>

namespace platform
{
// Sleeps while *word == expected, up to `timeoutMs` milliseconds (kInfinite of
// EventWait.h: for ever). Returns false on time-out, true otherwise (woken, the
// value differed, or spuriously).
bool WaitOnWord(const std::atomic<uint32_t>* word, uint32_t expected, uint32_t timeoutMs);
// Wakes up to `count` threads waiting on `word` (0xFFFFFFFF: all). The word is
// used only as a key: waking on memory already freed is harmless.
void WakeOnWord(const std::atomic<uint32_t>* word, uint32_t count);
} // namespace platform
