// The stand-in's windows by their own names (StandInMessageBox, ...), and the Win16 names free
// for the system's windows to take over. Included before any other header that brings in USER
// or GDI.
#pragma once
#include "platform/windows/stand_in_names.h"
#include "platform/gdi.h"
#include "platform/user.h"
#include "platform/user/window_manager.h"
#define STOWLY_STAND_IN_NAMES_END
#include "platform/windows/stand_in_names.h"
#undef STOWLY_STAND_IN_NAMES_END
