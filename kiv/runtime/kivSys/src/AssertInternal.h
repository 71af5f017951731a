#pragma once
// Inspection of the assertion handler's ignore table, for the module's tests.

#include "kivSys/Types.h"

namespace kiv
{
namespace detail
{
// Count of ignore-table bytes handed out so far.
int32 GetIgnoredAssertCount();
// The spare byte that sites beyond the table's capacity share.
const char* GetAssertSentinelByte();
// Forgets every handed-out byte (count 0, bytes cleared). Sites that already
// hold a byte keep pointing at it, so only tests that own their slots may call it.
void ForgetIgnoredAssertsForTests();
} // namespace detail
} // namespace kiv
