#pragma once
// Assertion checks of the game's tests: assertions exist in the development
// build only, so the shipping build's tests check the safe path alone.

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#define EXPECT_ASSERTED(recorder, text)                \
    do                                                 \
    {                                                  \
        if (KIV_DEVELOPMENT)                           \
        {                                              \
            EXPECT_TRUE((recorder).Contains(text));    \
        }                                              \
    } while (0)
