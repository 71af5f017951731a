#pragma once
// kiv::ISavableComponent (kivScript/ISavableComponent.h) with the save
// streams its Save and Restore take.

#include "kivObjects/SaveStream.h"
#include "kivScript/ISavableComponent.h"
