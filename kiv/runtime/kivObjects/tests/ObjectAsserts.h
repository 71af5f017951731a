#pragma once
// Checks of assertion reports that hold only where reports exist: the
// shipping build compiles assertions out, so there the checks pass unseen.

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#if KIV_DEVELOPMENT
#define EXPECT_REPORTED(recorder, text) EXPECT_TRUE((recorder).Contains(text))
#define EXPECT_REPORT_COUNT(recorder, n) EXPECT_EQ(size_t(n), (recorder).Count())
#else
#define EXPECT_REPORTED(recorder, text) ((void)(recorder), (void)(text))
#define EXPECT_REPORT_COUNT(recorder, n) ((void)(recorder), (void)(n))
#endif
