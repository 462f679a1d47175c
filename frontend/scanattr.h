// The attributes of the last token, filled by the scanner for the parser.
#pragma once

#include <cstdint>

#include "base/idents.h"
#include "base/positions.h"
#include "base/value.h"

struct Node;

struct ScanBuffer {
  const char *text;    // the token's characters in the scanner's buffer
  // Their number. 32 bits: a form value piece or a text run may be longer
  // than 65535 bytes, and a wrapped count would let a too-long piece through.
  uint32_t length;
  Position position;   // first character of the token; current file name
  // Payload, by token:
  Identifier ident;      // Ident, <UserTag, <UserEnvironment, </UserEnvironment; field name of TOKdbfname; identifier of <dbquery/<dbupdate/dbSection; a form name
  Identifier qualifier;  // TOKdbfname: qualifier identifier, 0 when none
  int32_t integer;       // Integer
  double real;           // Real
  Value string;          // QuotedString: escapes applied, TEMPORARY, with storage
  Node *node;            // HTMLText: a finished TKtext node
  uint16_t kind;         // <dbquery, <dbupdate, dbSection, TOKdbfname: node kind
};
