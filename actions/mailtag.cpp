// The mail tag: its attributes, the logon, the recipients and the sending.
#include <cassert>
#include <cstdio>
#include <strings.h>

#include "actions/mail.h"
#include "actions/reflected.h"
#include "base/context.h"
#include "base/idents.h"
#include "base/io.h"
#include "base/memory.h"
#include "frontend/tree.h"
#include "interpreter/eval.h"
#include "interpreter/handover.h"
#include "interpreter/raise.h"
#include "interpreter/statements.h"
#include "runtime/config.h"

namespace {

// The attribute slots, in the order unnamed attributes fill them.
enum MailSlot { SlotSubject, SlotFrom, SlotTo, SlotCc, SlotBcc, SlotService, SlotProfile,
                SlotPassword, SlotCount };

const char *const kSlotNames[SlotCount] = {"subject", "from",    "to",      "cc",
                                           "bcc",     "service", "profile", "password"};

// The longest text a mail body may render to.
constexpr size_t kMailTextSize = 32767;

// The attributes' texts by slot; null where the attribute is absent or Null.
using MailSlots = char *[SlotCount];

// The slot of a named attribute, or -1 for a name the tag does not know.
int slotOfName(RequestContext *ctx, Identifier name) {
  const char *text = identifierText(ctx, name);
  for (int i = 0; i < SlotCount; i++)
    if (strcasecmp(text, kSlotNames[i]) == 0) return i;
  return -1;
}

// The first slot no argument has filled yet, or -1 when all are taken.
int nextFreeSlot(const bool *given) {
  for (int i = 0; i < SlotCount; i++)
    if (!given[i]) return i;
  return -1;
}

// Evaluates the arguments into the slots: an unnamed one into the first
// slot in order that no argument has filled yet, a named one into its own;
// a later value for a slot replaces the earlier one, and an unknown name is
// evaluated and dropped. Values are taken as their text.
void fillSlots(RequestContext *ctx, Node *arguments, MailSlots slots) {
  bool given[SlotCount] = {};
  for (Node *a = arguments; a; a = a->next) {
    ArgNode *arg = static_cast<ArgNode *>(a);
    int slot = arg->name ? slotOfName(ctx, arg->name) : nextFreeSlot(given);
    char *text = evalToText(ctx, arg->value);
    if (slot < 0) {
      freeMemory(ctx, text);
      continue;
    }
    given[slot] = true;
    freeMemory(ctx, slots[slot]);
    slots[slot] = text;
  }
}

const char *logonCodeName(CmcReturnCode rc, char *digits, size_t size) {
  switch (rc) {
    case kCmcCountedStringUnsupported: return "CMC_E_COUNTED_STRING_UNSUPPORTED";
    case kCmcLogonFailure: return "CMC_E_LOGON_FAILURE";
    case kCmcPasswordRequired: return "CMC_E_PASSWORD_REQUIRED";
    case kCmcServiceUnavailable: return "CMC_E_SERVICE_UNAVAILABLE";
    case kCmcUnsupportedCharacterSet: return "CMC_E_UNSUPPORTED_CHARACTER_SET";
    case kCmcUnsupportedVersion: return "CMC_E_UNSUPPORTED_VERSION";
  }
  snprintf(digits, size, "%d", static_cast<int>(rc));
  return digits;
}

// The attribute's text, else the setting's.
const char *attributeOrSetting(RequestContext *ctx, const char *attribute, ConfigSlot setting) {
  if (attribute) return attribute;
  return configText(ctx->io->config, setting);
}

// Logs on with the attributes' service, profile and password, or the
// settings' where an attribute is absent; a failure is raised with the
// library unloaded, the service and profile escaped for the page.
CmcSessionId logOn(RequestContext *ctx, const MailSlots slots, Position at) {
  const char *service = attributeOrSetting(ctx, slots[SlotService], CfgMailService);
  const char *profile = attributeOrSetting(ctx, slots[SlotProfile], CfgMailProfile);
  const char *password = attributeOrSetting(ctx, slots[SlotPassword], CfgMailPassword);
  CmcSessionId session = 0;
  CmcReturnCode rc = mailLogon(ctx, service, profile, password, &session);
  if (rc == kCmcSuccess) return session;
  unloadMailLibrary(ctx);
  char digits[16], message[2048];
  snprintf(message, sizeof message,
           "Could not log on to mail service: return code is %s, service='%s', profile='%s'",
           logonCodeName(rc, digits, sizeof digits),
           service ? escapedForPage(ctx, service) : "(null)",
           profile ? escapedForPage(ctx, profile) : "(null)");
  raiseError(ctx, message, at);
}

// The recipient lists in the order they go to the library.
constexpr struct {
  MailSlot slot;
  CmcEnum role;
} kRecipientOrder[] = {
    {SlotTo, kCmcRoleTo}, {SlotFrom, kCmcRoleOriginator}, {SlotCc, kCmcRoleCc}, {SlotBcc, kCmcRoleBcc}};

// The recipients of all four lists, the last one marked; *count is set to
// their number. Null when there are none.
CmcRecipient *buildRecipients(RequestContext *ctx, const MailSlots slots, int32_t *count) {
  int32_t n = 0;
  for (auto &list : kRecipientOrder)
    if (slots[list.slot]) n += splitAddresses(ctx, slots[list.slot], list.role, nullptr);
  *count = n;
  if (n == 0) return nullptr;
  CmcRecipient *recipients = allocArray<CmcRecipient>(ctx, static_cast<size_t>(n));
  int32_t filled = 0;
  for (auto &list : kRecipientOrder)
    if (slots[list.slot]) filled += splitAddresses(ctx, slots[list.slot], list.role, recipients + filled);
  assert(filled == n);
  recipients[n - 1].recipientFlags |= kCmcLast;
  return recipients;
}

// Whether anyone receives the message: a sender alone is no recipient.
bool hasReceiver(const CmcRecipient *recipients, int32_t count) {
  for (int32_t i = 0; i < count; i++)
    if (recipients[i].role != kCmcRoleOriginator) return true;
  return false;
}

}  // namespace

int mailTag(RequestContext *ctx, Node *node) {
  assert(node->kind == TKmail);
  MailNode *mail = static_cast<MailNode *>(node);
  Position at = nodePosition(mail);
  MailSlots slots = {};
  fillSlots(ctx, mail->arguments, slots);
  if (!slots[SlotTo]) raiseError(ctx, "Missing address of recipient", at);

  char text[kMailTextSize + 2];
  renderWhole(ctx, text, kMailTextSize, mail->body, kNullValue, "Mail text is too long", at);
  if (!loadMailLibrary(ctx)) raiseError(ctx, "CMC is not supported! Cannot send mail!", at);

  uint16_t available = 0;
  if (mailQueryConfiguration(ctx, kCmcConfigSendAvailable, &available) != kCmcSuccess ||
      available == 0) {
    unloadMailLibrary(ctx);
    return 0;
  }
  CmcSessionId session = logOn(ctx, slots, at);

  int32_t count = 0;
  CmcRecipient *recipients = buildRecipients(ctx, slots, &count);
  if (!hasReceiver(recipients, count)) {
    mailLogoff(ctx, session);
    unloadMailLibrary(ctx);
    raiseError(ctx, "Missing address of recipient", at);
  }
  char messageType[] = "CMC: IPM";
  CmcMessage message = {nullptr, messageType, slots[SlotSubject], CmcTime{}, text,
                        recipients, nullptr, 0, nullptr};
  CmcReturnCode sent = mailSend(ctx, session, &message);
  mailLogoff(ctx, session);
  unloadMailLibrary(ctx);
  if (sent != kCmcSuccess) raiseError(ctx, "Message could not be send.", at);
  return 0;
}

void runMailTag(RequestContext *ctx, Node *mail, Value) { mailTag(ctx, mail); }
