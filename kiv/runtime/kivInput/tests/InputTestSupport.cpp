#include "InputTestSupport.h"

namespace kiv
{
namespace test
{
uint64 ManualInputClock::s_micros = 10000000ull;
} // namespace test
} // namespace kiv
