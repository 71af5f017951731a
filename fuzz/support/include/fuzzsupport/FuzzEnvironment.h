#pragma once
// The process every fuzz target runs in: reports answered as the shipping
// build answers them, quiet trace output, and the helpers the targets share.
//
// Assertions continue silently (the shipping build compiles them out and the
// code after each one takes its safe path). A fatal report continues too (the
// code after it must still be safe), except an out-of-memory report: an
// outside size that reaches the allocator unchecked is a finding, so the
// process aborts with the report text and the fuzzer keeps the input.
//
// Set FUZZ_TRACE=1 to see the engine's trace lines and every report while
// replaying a reproducer.

#include "kivSys/Types.h"

#include <cstddef>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace kiv
{
namespace fuzz
{
// Once per process, before the first input (idempotent).
void InitEnvironment();

// Fatal reports that continued since the process started.
uint32 GetFatalReportCount();

// Ends the process as a finding (the fuzzer records the input) after
// printing `what`.
[[noreturn]] void Finding(const char* what);

// A deterministic small number taken from the input: targets use it to vary
// how the bytes arrive (chunk sizes) without a second source of randomness.
uint32 InputHash(const uint8* data, size_t size);
} // namespace fuzz
} // namespace kiv
