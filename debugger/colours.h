// The colours of the source display: each an opening and a closing piece of
// markup, written when the colour changes.
#pragma once

struct RequestContext;

enum DisplayColour {
  ColourNone = 0,
  ColourInTag = 1,        // inside a tag, after a string
  ColourTagWord = 2,
  ColourDefinition = 4,   // name in a tag definition (with its anchor)
  ColourTagUse = 5,       // name of a user tag where it is used (with its link)
  ColourComment = 6,
  ColourString = 7,
  ColourMessage = 8,      // place of a message
  ColourSyntaxError = 9,  // place of a syntax error
  ColourMessageText = 10,
  ColourInclude = 11,     // link to an included file
  ColourInserted = 12,    // token inserted by the parser's repair
};

// Closes the colour in force and opens the new one, when they differ.
void setColour(RequestContext *ctx, int colour);

// Whether the colour's closing also closes an anchor written after its opening.
bool colourHasAnchor(int colour);
