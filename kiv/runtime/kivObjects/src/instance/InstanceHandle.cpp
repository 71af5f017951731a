#include "kivObjects/InstanceHandle.h"
