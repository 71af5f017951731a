#pragma once
// The engine's basic types; every engine header may include this first.
#include "platform/Platform.h"
