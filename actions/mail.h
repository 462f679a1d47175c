// The mail tag: the rendered body sent as a message through the CMC
// messaging library the registry names, loaded for each tag.
#pragma once

#include <cstdint>

#include "platform/cmc/cmc.h"

struct RequestContext;
struct Node;

// The mail module's state: the library while a tag uses it.
struct MailState {
  void *library;  // the loaded messaging library, or null
  bool loaded;    // the library and all ten entry points are there
  CmcQueryConfigurationFn queryConfiguration;
  CmcLogonFn logon;
  CmcSendFn send;
  CmcLogoffFn logoff;
};

void beginMail(RequestContext *ctx);
void closeMail(RequestContext *ctx);

// Finds the library through the registry key of the messaging subsystem and
// loads it with all ten entry points; false (nothing loaded) when the
// registry names none or the library or an entry point is missing.
bool loadMailLibrary(RequestContext *ctx);
// Frees the library when one is loaded.
void unloadMailLibrary(RequestContext *ctx);

// The four calls the tag makes. Each answers kCmcFailure without calling
// anything when no library is loaded, else the library's own code.
CmcReturnCode mailQueryConfiguration(RequestContext *ctx, CmcEnum item, uint16_t *answer);
CmcReturnCode mailLogon(RequestContext *ctx, const char *service, const char *user,
                        const char *password, CmcSessionId *session);
CmcReturnCode mailSend(RequestContext *ctx, CmcSessionId session, CmcMessage *message);
CmcReturnCode mailLogoff(RequestContext *ctx, CmcSessionId session);

// Runs the TKmail node: 0 when the mail was sent, or skipped because the
// messaging service answered that it sends none. Every failure is a runtime
// error, which ends the run.
int mailTag(RequestContext *ctx, Node *mail);

// Splits an address list ("Name <addr>, FAX:123, ...") into recipients of
// the role, written from `into` on; returns how many. With into null only
// counts. Names and addresses are charged copies that live to the end of
// the run.
int32_t splitAddresses(RequestContext *ctx, const char *list, CmcEnum role, CmcRecipient *into);
