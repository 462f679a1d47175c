// The pseudo-random generator of random and srandom: a linear congruential
// generator whose 32-bit state is 1 when a request starts.
#pragma once

#include <cstdint>

// One draw, 0 to 32767; advances the state.
int32_t randomDraw(uint32_t *state);

// Two draws a and b as a * 65536 + b, 0 to 2147483647.
int32_t randomNumber(uint32_t *state);
