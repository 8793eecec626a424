// The three-dimensional look of the 3-D controls library, where it is present.
#pragma once
#include "platform/kernel.h"

void Setup3dControls(bool on, HINSTANCE instance);
