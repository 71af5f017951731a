#pragma once
// Expectations on recorded assertions. Assertions are compiled out of the
// shipping build, so there the expectations hold trivially; the behaviour
// that follows an assertion is checked in every build.

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#if KIV_DEVELOPMENT
#define EXPECT_ASSERT_COUNT(recorder, n) EXPECT_EQ(size_t(n), (recorder).Count())
#define EXPECT_ASSERTED(recorder, text) EXPECT_TRUE((recorder).Contains(text))
#else
#define EXPECT_ASSERT_COUNT(recorder, n) ((void)(recorder), (void)(n))
#define EXPECT_ASSERTED(recorder, text) ((void)(recorder), (void)(text))
#endif
