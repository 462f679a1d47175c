// A CMC message as RFC 5322 text for a sendmail-compatible program.
#pragma once

#include <string>

#include "platform/cmc/cmc.h"

struct MessageSettings {
  std::string sender;   // From when the message names no originator
  std::string charset;  // the character set of text that is not ASCII
  std::string host;     // the right-hand side of the Message-ID
};

// Writes the message with its headers into out. False, with out undefined,
// when it cannot be sent that way: a line break in a subject, name or
// address, an address that is not of type SMTP or not a plain address, or no
// recipient to deliver to.
bool formatMessage(const CmcMessage &message, const MessageSettings &settings, std::string *out);
