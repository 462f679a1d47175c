// random and srandom.
#include "builtins/random.h"

#include "base/context.h"
#include "builtins/args.h"
#include "builtins/builtinerror.h"
#include "builtins/library.h"
#include "interpreter/eval.h"

int32_t randomDraw(uint32_t *state) {
  *state = *state * 214013u + 2531011u;
  return static_cast<int32_t>((*state >> 16) & 0x7fff);
}

int32_t randomNumber(uint32_t *state) {
  int32_t high = randomDraw(state);
  int32_t low = randomDraw(state);
  return high * 65536 + low;
}

// The request's generator state. The registry record starts zeroed, so the
// initial state 1 is set on first use.
static uint32_t *generatorState(RequestContext *ctx) {
  BuiltinRegistry *r = ctx->builtins;
  if (!r->randomSeeded) {
    r->randomState = 1;
    r->randomSeeded = true;
  }
  return &r->randomState;
}

// random(): the next number of the request's sequence.
Value *builtinRandom(Value *result, RequestContext *ctx, int32_t, Node **) {
  return giveResult(result, makeInteger(randomNumber(generatorState(ctx))));
}

// srandom(seed): restarts the sequence from the seed, taken as unsigned.
Value *builtinSrandom(Value *result, RequestContext *ctx, int32_t, Node **args) {
  Value seed = eval(ctx, args[0]);
  if (seed.type != TInteger) builtinTypeError(ctx, TInteger, 0);
  *generatorState(ctx) = static_cast<uint32_t>(seed.integer);
  return giveResult(result, kNullValue);
}
