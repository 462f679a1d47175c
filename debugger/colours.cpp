// The colours of the source display and the switch between them.
#include "debugger/colours.h"

#include <cassert>

#include "base/context.h"
#include "base/io.h"
#include "debugger/debugstate.h"

namespace {

// The markup around text of one colour. For colours 4, 5 and 11 the closing piece also ends an
// anchor that the opening piece does not start, so the caller has to write one in between.
struct ColourMarkup {
  const char *open;
  const char *close;
};

// One more than the highest colour, ColourInserted (12), because the colour itself is the index.
constexpr int kColours = 13;

// Indexed by colour; 0 and 3 are not colours.
const ColourMarkup kMarkup[kColours] = {
    {nullptr, nullptr},
    {"<font color=\"#0000C0\">", "</font>"},
    {"<font color=\"#0000ff\"><b>", "</b></font>"},
    {nullptr, nullptr},
    {"<font size=+1 color=\"#0000ff\"><b>", "</a></b></font>"},
    {"<font color=\"blue\"><b>", "</b></font></a>"},
    {"<font color=\"red\"><i>", "</i></font>"},
    {"<font color=\"#808080\">", "</font>"},
    {"<font color=\"orange\"><b>", "</b></font>"},
    {"<font color=\"red\"><b>", "</b></font>"},
    {"<font color=\"green\"><i>", "</i></font>"},
    {"<font color=\"#c0c000\">", "</a></font>"},
    {"<font color=\"#008000\"><b><blink>", "</blink></b></font>"},
};

}  // namespace

// Must name exactly the colours whose closing piece in kMarkup ends an anchor.
bool colourHasAnchor(int colour) {
  return colour == ColourDefinition || colour == ColourTagUse || colour == ColourInclude;
}

void setColour(RequestContext *ctx, int colour) {
  // Colour 3 fails here through its null opening piece; 0 passes and means no colour.
  assert(colour >= 0 && colour < kColours && (colour == 0 || kMarkup[colour].open));
  DebugState *d = debugState(ctx);
  if (colour == d->colour) return;
  Stream out = ctx->io->out;
  // Closing comes first, so colours never nest: 6 to 7 ends red italics, then starts grey; 6 to 0
  // only closes.
  if (d->colour) putString(ctx, kMarkup[d->colour].close, out);
  if (colour) putString(ctx, kMarkup[colour].open, out);
  d->colour = colour;
}
