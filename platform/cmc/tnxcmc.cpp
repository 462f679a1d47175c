// libtnxcmc.so: the ten CMC entry points over a sendmail-compatible program.
// The library's settings are values of its own key in the registry file.
#include <crypt.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cmc/cmc.h"
#include "platform/cmc/message.h"
#include "platform/cmc/sendmail.h"
#include "platform/registryfile.h"

// Implements a mail interface in which sending is the one service carried out. A caller logs on to
// get a session number from a fixed table, passes it to each send and gives it back at logoff.
// That table is the only state kept between calls; settings are fetched anew by each call that
// needs them. Sending turns the message into text with formatMessage and hands it to a shell
// command through pipeToCommand.
#define CMC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char kSettingsKey[] = "SOFTWARE\\tarnix\\tnxcmc";
const char kDefaultCommand[] = "/usr/sbin/sendmail -t -i";

// The values of the library's key; empty where a value is absent.
struct Settings {
  std::string sender, charset, service, user, passwordHash, sendAvailable;
};

bool takeSetting(void *closure, const char *name, const char *value) {
  Settings *s = static_cast<Settings *>(closure);
  // Names match without regard to case; an unknown name leaves the slot null and is passed over.
  std::string *slot = !strcasecmp(name, "Sender")          ? &s->sender
                      : !strcasecmp(name, "Charset")       ? &s->charset
                      : !strcasecmp(name, "Service")       ? &s->service
                      : !strcasecmp(name, "User")          ? &s->user
                      : !strcasecmp(name, "PasswordHash")  ? &s->passwordHash
                      : !strcasecmp(name, "SendAvailable") ? &s->sendAvailable
                                                           : nullptr;
  if (slot) *slot = value;
  return true;
}

Settings readSettings() {
  Settings s;
  visitRegistryFileKey(kSettingsKey, takeSetting, &s);
  // Filled in here so that the logon check and the message headers work with the same charset when
  // the key gives none.
  if (s.charset.empty()) s.charset = "UTF-8";
  return s;
}

std::string hostName() {
  char name[256];
  if (gethostname(name, sizeof name) != 0) return "localhost";
  // gethostname may leave a truncated name without its terminator.
  name[sizeof name - 1] = '\0';
  return name;
}

// Whether the password matches the crypt(3) hash.
bool passwordMatches(const char *password, const std::string &hash) {
  struct crypt_data data;
  memset(&data, 0, sizeof data);
  // crypt_r takes the method and salt from the stored hash, so the right password reproduces the
  // whole string. Failure shows as null or as a string starting with '*', and neither may count as
  // a match.
  const char *computed = crypt_r(password, hash.c_str(), &data);
  return computed && computed[0] != '*' && strcmp(computed, hash.c_str()) == 0;
}

// Sessions are numbered from 1; 0 is no session.
constexpr CmcSessionId kSessions = 16;
// Indexed by session number, so slot 0 stays unused.
bool sessionOpen[kSessions + 1];

// The range is tested first, so a number such as 17 from a caller never indexes the array.
bool validSession(CmcSessionId id) { return id >= 1 && id <= kSessions && sessionOpen[id]; }

}  // namespace

CMC_EXPORT CmcReturnCode cmc_query_configuration(CmcSessionId, CmcEnum item, void *reference,
                                                 CmcExtension *) {
  if (item != kCmcConfigSendAvailable || !reference) return kCmcNotSupported;
  // An absent SendAvailable answers 1, while a stored "0" answers 0, which tells the caller not to
  // send.
  Settings s = readSettings();
  *static_cast<uint16_t *>(reference) =
      s.sendAvailable.empty() ? 1 : static_cast<uint16_t>(atoi(s.sendAvailable.c_str()));
  return kCmcSuccess;
}

CMC_EXPORT CmcReturnCode cmc_logon(CmcString service, CmcString user, CmcString password,
                                   CmcString characterSet, CmcUiId, uint16_t callerVersion,
                                   CmcFlags, CmcSessionId *session, CmcExtension *) {
  if (!session) return kCmcInvalidParameter;
  if (callerVersion < kCmcVersion) return kCmcUnsupportedVersion;
  Settings s = readSettings();
  // A null character set is accepted as the configured one.
  if (characterSet && strcasecmp(characterSet, s.charset.c_str()) != 0)
    return kCmcUnsupportedCharacterSet;
  // The service is compared only when both sides name one, whereas a configured user must be given
  // and must match in case too.
  if (!s.service.empty() && service && strcasecmp(service, s.service.c_str()) != 0)
    return kCmcServiceUnavailable;
  if (!s.user.empty() && (!user || strcmp(user, s.user.c_str()) != 0)) return kCmcLogonFailure;
  if (!s.passwordHash.empty()) {
    // A missing password has its own code, so the caller can tell it from a wrong one.
    if (!password) return kCmcPasswordRequired;
    if (!passwordMatches(password, s.passwordHash)) return kCmcLogonFailure;
  }
  // Hands out the lowest free number: with 1 and 3 open, the next logon gets 2. With all 16 open
  // the loop runs out and logon fails.
  for (CmcSessionId id = 1; id <= kSessions; id++) {
    if (sessionOpen[id]) continue;
    sessionOpen[id] = true;
    *session = id;
    return kCmcSuccess;
  }
  return kCmcFailure;
}

CMC_EXPORT CmcReturnCode cmc_send(CmcSessionId session, CmcMessage *message, CmcFlags, CmcUiId,
                                  CmcExtension *) {
  if (!validSession(session)) return kCmcInvalidSession;
  if (!message) return kCmcInvalidParameter;
  Settings s = readSettings();
  MessageSettings m = {s.sender, s.charset, hostName()};
  if (m.sender.empty()) m.sender = "tarnix@" + m.host;
  // formatMessage copies the sender into the From header as it stands, so a line break in it would
  // start another header.
  if (m.sender.find_first_of("\r\n") != std::string::npos) return kCmcFailure;
  std::string text;
  if (!formatMessage(*message, m, &text)) return kCmcFailure;
  const char *command = getenv("TARNIX_SENDMAIL");
  // An empty variable counts as unset. The default command's -t makes sendmail take the recipients
  // from the headers, which is why the text carries them all, Bcc included.
  if (!command || !*command) command = kDefaultCommand;
  return pipeToCommand(command, text) ? kCmcSuccess : kCmcFailure;
}

CMC_EXPORT CmcReturnCode cmc_logoff(CmcSessionId session, CmcUiId, CmcFlags, CmcExtension *) {
  if (!validSession(session)) return kCmcInvalidSession;
  // The number is free for the next logon from here on, so the caller must not use it again.
  sessionOpen[session] = false;
  return kCmcSuccess;
}

CMC_EXPORT CmcReturnCode cmc_free(void *memory) {
  // Only null or a block from the malloc family may be passed.
  free(memory);
  return kCmcSuccess;
}

// Reading, listing, looking up and acting on received mail: this library
// only sends.
CMC_EXPORT CmcReturnCode cmc_act_on(CmcSessionId, void *, CmcEnum, CmcFlags, CmcUiId,
                                    CmcExtension *) {
  return kCmcNotSupported;
}
CMC_EXPORT CmcReturnCode cmc_list(CmcSessionId, CmcString, CmcFlags, void *, uint32_t *, CmcUiId,
                                  void **, CmcExtension *) {
  return kCmcNotSupported;
}
CMC_EXPORT CmcReturnCode cmc_look_up(CmcSessionId, CmcRecipient *, CmcFlags, CmcUiId, uint32_t *,
                                     CmcRecipient **, CmcExtension *) {
  return kCmcNotSupported;
}
CMC_EXPORT CmcReturnCode cmc_read(CmcSessionId, void *, CmcFlags, CmcMessage **, CmcUiId,
                                  CmcExtension *) {
  return kCmcNotSupported;
}
CMC_EXPORT CmcReturnCode cmc_send_documents(CmcString, CmcString, CmcString, CmcFlags, CmcString,
                                            CmcString, CmcString, CmcUiId) {
  return kCmcNotSupported;
}
