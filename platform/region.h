// Large regions of address space for memory that a run fills front to back
// and keeps until it ends.
#pragma once

#include <cstddef>

// Alignment and granule of a region: the size of a large page.
constexpr size_t kRegionAlign = 2 * 1024 * 1024;

// Reserves `size` bytes (a multiple of kRegionAlign) aligned to kRegionAlign,
// asking the system to back them with large pages so that filling them takes
// one fault per large page instead of one per small page. The bytes read as
// zero until written. Returns null when the system refuses. A region is
// never given back: it lives until the process ends.
void *reserveRegion(size_t size);
