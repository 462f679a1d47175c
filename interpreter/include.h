// The include tag: a page file named at run time, parsed and run in place.
#pragma once

struct RequestContext;
struct BodyNode;

// The longest include file name the tag's body renders to.
constexpr unsigned kIncludeNameSize = 1000;
constexpr char kIncludeNameTooLong[] = "Include file name too long: it has more than 1000 characters";
static_assert(kIncludeNameSize == 1000, "kIncludeNameTooLong names the size");

// Renders the name, parses the file found along the include path and runs
// it in the current frame. A missing file, an empty one or one with syntax
// errors ends the request after its message.
void runInclude(RequestContext *ctx, BodyNode *include);
