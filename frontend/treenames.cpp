// The names of node kinds, as internal error messages print them.
#include "frontend/tree.h"

// Turns a kind number into fixed text with one switch, which kindName then writes to a stream. The
// parameter is a plain unsigned, so a number outside NodeKind is accepted too. The result is a
// string literal: never null, valid for the whole run and not to be freed.
const char *kindNameText(unsigned kind) {
  // Only these kinds have a printed name; every other kind prints "Token???".
  switch (kind) {
    // Each string is separate from its enumerator, so renaming a kind leaves the printed text
    // unchanged until the string is edited too.
    case TKtext: return "TKtext";
    case TKfield: return "TKfield";
    case TKfname: return "TKfname";
    case TKupdate: return "TKupdate";
    case TKquery: return "TKquery";
    case TKinpfield: return "TKinpfield";
    case TKplombfname: return "TKplombfname";
    case TKdbfname: return "TKdbfname";
    case TKdbfnamehtml: return "TKdbfnamehtml";
    case TKdbfnametext: return "TKdbfnametext";
    case TKdbfnameurl: return "TKdbfnameurl";
    case TKdbfnameinput: return "TKdbfnameinput";
    case TKdbfdbhtml: return "TKdbfdbhtml";
    case TKffname: return "TKffname";
    case TKffnamequoted: return "TKffnamequoted";
    case TKffhstv: return "TKffhstv";
    case TKifempty: return "TKifempty";
    case TKifbool: return "TKifbool";
    case TKwhile: return "TKwhile";
    case TKstamp: return "TKstamp";
    case TKassign: return "TKassign";
    case TKdatabase: return "TKdatabase";
    case TKhead: return "TKhead";
    case TKbody: return "TKbody";
    case TKrowbegin: return "TKrowbegin";
    case TKrowend: return "TKrowend";
    case TKcolumn: return "TKcolumn";
    case TKfoot: return "TKfoot";
    case TKempty: return "TKempty";
    case TKsep: return "TKsep";
    case TKtop: return "TKtop";
    case TKrow: return "TKrow";
    case TKexprbin: return "TKexprbin";
    case TKexprun: return "TKexprun";
    case TKlet: return "TKlet";
    case TKName: return "TKName";
    case TKconst: return "TKconst";
    // Real kinds land here as well: TKcall (74) prints the same as the undefined number 2.
    default: return "Token???";
  }
}

// Only the write needs the request context; the lookup does not.
void kindName(RequestContext *ctx, Stream s, unsigned kind) {
  putString(ctx, kindNameText(kind), s);
}
