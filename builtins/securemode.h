// The refusal of the built-ins that reach outside the page in secure mode.
#pragma once

struct RequestContext;

// Raises "function not allowed in secure mode" when the run's settings have
// `secure` on (the default); returns otherwise. Called before a refused
// function evaluates any argument.
void refuseInSecureMode(RequestContext *ctx);
