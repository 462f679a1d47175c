// The refusal of the built-ins that reach outside the page in secure mode.
#include "builtins/securemode.h"

#include "base/context.h"
#include "base/io.h"
#include "builtins/builtinerror.h"
#include "runtime/config.h"

void refuseInSecureMode(RequestContext *ctx) {
  if (configSwitch(ctx->io->config, CfgSecure))
    builtinError(ctx, "function not allowed in secure mode");
}
