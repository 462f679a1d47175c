// The messaging library: found through the registry, loaded with its ten
// entry points, and the four calls the mail tag makes through it.
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "actions/mail.h"
#include "base/context.h"
#include "base/memory.h"
#include "platform/registry.h"
#include "platform/sharedlib.h"

namespace {

// Looks up a messaging library in the registry, loads it and binds four of its functions into the
// run's mail state. Loading comes first, then the four wrappers, then unloading, which resets the
// state so that another load can follow. The wrappers test the loaded flag, which is set only once
// every entry point has been found.
const char kMessagingKey[] = "SOFTWARE\\Microsoft\\Windows Messaging Subsystem";

// Every entry point a CMC library has; all must be there.
const char *const kEntryPoints[] = {
    "cmc_act_on",  "cmc_free", "cmc_list",  "cmc_logoff",         "cmc_logon",
    "cmc_look_up", "cmc_query_configuration", "cmc_read", "cmc_send", "cmc_send_documents",
};

// The library's path from the registry; false when the subsystem is not
// switched on (CMC=1) or names no library.
bool libraryPath(char *path, size_t size) {
  char on[1024];
  // Only the first character is tested, so a value of "10" also counts as on.
  if (!readRegistryValue(kMessagingKey, "CMC", on, sizeof on) || on[0] != '1') return false;
  return readRegistryValue(kMessagingKey, "CMCDLLNAME32", path, size) && path[0];
}

}  // namespace

void beginMail(RequestContext *ctx) { ctx->mail = allocRecord<MailState>(ctx); }

void closeMail(RequestContext *ctx) {
  if (!ctx->mail) return;
  // Must come before the free, since unloading reads and resets the record.
  unloadMailLibrary(ctx);
  freeMemory(ctx, ctx->mail);
  ctx->mail = nullptr;
}

bool loadMailLibrary(RequestContext *ctx) {
  MailState *m = ctx->mail;
  assert(!m->library);
  char path[1024];
  if (!libraryPath(path, sizeof path)) return false;
  m->library = openSharedLibrary(path);
  if (!m->library) return false;
  void *entries[sizeof kEntryPoints / sizeof kEntryPoints[0]];
  for (size_t i = 0; i < sizeof kEntryPoints / sizeof kEntryPoints[0]; i++) {
    entries[i] = sharedLibrarySymbol(m->library, kEntryPoints[i]);
    if (entries[i]) continue;
    // Closes the library and clears the pointer, so the assert above holds on the next load.
    unloadMailLibrary(ctx);
    return false;
  }
  // The indexes follow the order of kEntryPoints, counted from 0: entry 3 is "cmc_logoff", entry 8
  // "cmc_send". Reordering that table means changing these four lines too.
  m->logoff = reinterpret_cast<CmcLogoffFn>(entries[3]);
  m->logon = reinterpret_cast<CmcLogonFn>(entries[4]);
  m->queryConfiguration = reinterpret_cast<CmcQueryConfigurationFn>(entries[6]);
  m->send = reinterpret_cast<CmcSendFn>(entries[8]);
  m->loaded = true;
  return true;
}

// Clearing the whole record also drops the function pointers, which would otherwise point into a
// closed library.
void unloadMailLibrary(RequestContext *ctx) {
  MailState *m = ctx->mail;
  closeSharedLibrary(m->library);
  *m = MailState{};
}

CmcReturnCode mailQueryConfiguration(RequestContext *ctx, CmcEnum item, uint16_t *answer) {
  MailState *m = ctx->mail;
  if (!m->loaded) return kCmcFailure;
  // Session 0 is passed, so this works before any logon.
  return m->queryConfiguration(0, item, answer, nullptr);
}

CmcReturnCode mailLogon(RequestContext *ctx, const char *service, const char *user,
                        const char *password, CmcSessionId *session) {
  MailState *m = ctx->mail;
  if (!m->loaded) return kCmcFailure;
  return m->logon(const_cast<char *>(service), const_cast<char *>(user),
                  const_cast<char *>(password), nullptr, 0, kCmcVersion, 0, session, nullptr);
}

CmcReturnCode mailSend(RequestContext *ctx, CmcSessionId session, CmcMessage *message) {
  MailState *m = ctx->mail;
  if (!m->loaded) return kCmcFailure;
  return m->send(session, message, 0, 0, nullptr);
}

CmcReturnCode mailLogoff(RequestContext *ctx, CmcSessionId session) {
  MailState *m = ctx->mail;
  if (!m->loaded) return kCmcFailure;
  return m->logoff(session, 0, 0, nullptr);
}
