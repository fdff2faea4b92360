#pragma once

#include <cstddef>
#include <cstdint>

class SoftenFilter;

constexpr int kEngineSlotCount = 10;

// The engine slots; null = free. Owned here, freed by release.
extern SoftenFilter* g_pSoftenFilters[kEngineSlotCount];
// Per slot: the output size its pass framebuffers were last made for.
extern int g_nOutWidths[kEngineSlotCount];
extern int g_nOutHeights[kEngineSlotCount];
// Copy of the lookup Bitmap's pixels (RGBA), made by init, freed by every release.
extern uint8_t* g_pFilterPixels;
extern size_t g_nFilterPixelsSize;  // bytes held by g_pFilterPixels
extern int g_nFilterWidth;
extern int g_nFilterHeight;

// The slot of handle when it is in range and live, else null.
SoftenFilter* liveSlot(int handle);
