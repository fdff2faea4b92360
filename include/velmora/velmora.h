#pragma once

/// @file
/// Everything of the engine's C++ API.

#include "velmora/engine.h"
#include "velmora/frame.h"
#include "velmora/image.h"
#include "velmora/landmarks.h"
#include "velmora/levels.h"
#include "velmora/log.h"
#include "velmora/photo.h"
#include "velmora/status.h"
