// Making positions and writing them as text.
#include "base/positions.h"

int comparePositions(Position a, Position b) {
  unsigned la = positionLine(a.word), lb = positionLine(b.word);
  if (la != lb) return la < lb ? -1 : 1;
  unsigned ca = positionColumn(a.word), cb = positionColumn(b.word);
  if (ca != cb) return ca < cb ? -1 : 1;
  return 0;
}
