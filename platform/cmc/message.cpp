// A CMC message as RFC 5322 text: the headers, with text that is not ASCII
// as encoded words, and the body, in base64 when it is not plain ASCII.
#include "platform/cmc/message.h"

#include <strings.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(std::string *out, const char *data, size_t n) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
  for (size_t i = 0; i < n; i += 3) {
    uint32_t v = static_cast<uint32_t>(p[i]) << 16;
    if (i + 1 < n) v |= static_cast<uint32_t>(p[i + 1]) << 8;
    if (i + 2 < n) v |= p[i + 2];
    out->push_back(kBase64[v >> 18 & 63]);
    out->push_back(kBase64[v >> 12 & 63]);
    out->push_back(i + 1 < n ? kBase64[v >> 6 & 63] : '=');
    out->push_back(i + 2 < n ? kBase64[v & 63] : '=');
  }
}

bool isAscii(const std::string &text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

bool hasLineBreak(const char *text) { return text && strpbrk(text, "\r\n"); }

// The text as encoded words of the charset, one a line and short enough
// that a header's first line with its name stays within 78 characters; a
// multi-byte UTF-8 character is never split between two words.
std::string encodedWords(const std::string &text, const std::string &charset) {
  bool utf8 = strcasecmp(charset.c_str(), "UTF-8") == 0;
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t n = text.size() - at < 30 ? text.size() - at : 30;
    while (utf8 && at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
      n--;
    if (!out.empty()) out += "\n ";
    out += "=?" + charset + "?B?";
    appendBase64(&out, text.data() + at, n);
    out += "?=";
    at += n;
  }
  return out;
}

// A display name: as it is when it is all atom characters and blanks, quoted
// when it holds other ASCII, encoded words when it holds more than ASCII.
std::string displayName(const std::string &name, const std::string &charset) {
  if (!isAscii(name)) return encodedWords(name, charset);
  bool plain = strspn(name.c_str(),
                      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 "
                      "!#$%&'*+-/=?^_`{|}~") == name.size();
  if (plain) return name;
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

// The plain address of an "SMTP:" recipient without blanks at its ends;
// false when the type is another or the address could change the header's
// meaning (controls, blanks inside, the characters that delimit addresses).
bool smtpAddress(const char *typed, std::string *address) {
  if (!typed || strncasecmp(typed, "SMTP:", 5) != 0) return false;
  std::string a = typed + 5;
  size_t first = a.find_first_not_of(" \t");
  size_t last = a.find_last_not_of(" \t");
  if (first == std::string::npos) return false;
  a = a.substr(first, last - first + 1);
  for (unsigned char c : a)
    if (c < 0x20 || c == 0x7f || strchr(" <>()[],;:\"\\", c)) return false;
  *address = a;
  return true;
}

// One mailbox of a header: "Name <address>" or the bare address.
bool mailbox(const CmcRecipient &r, const std::string &charset, std::string *out) {
  std::string address;
  if (hasLineBreak(r.name) || !smtpAddress(r.address, &address)) return false;
  if (!r.name || !*r.name) {
    *out = address;
    return true;
  }
  *out = displayName(r.name, charset) + " <" + address + ">";
  return true;
}

// Mailbox lists by role: originators, to, cc, bcc.
struct Lists {
  std::string byRole[4];
  std::string firstOriginator;
  int originators = 0;
  int receivers = 0;
};

bool collectRecipients(const CmcRecipient *r, const std::string &charset, Lists *lists) {
  for (; r; r++) {
    if (r->role < kCmcRoleTo || r->role > kCmcRoleOriginator) return false;
    std::string box;
    if (!mailbox(*r, charset, &box)) return false;
    std::string &list = lists->byRole[r->role];
    if (!list.empty()) list += ",\n ";
    list += box;
    if (r->role == kCmcRoleOriginator && lists->originators++ == 0) lists->firstOriginator = box;
    if (r->role != kCmcRoleOriginator) lists->receivers++;
    if (r->recipientFlags & kCmcLast) break;
  }
  return lists->receivers > 0;
}

std::string dateHeader() {
  static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  long offset = t.tm_gmtoff / 60;
  char text[64];
  snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", days[t.tm_wday],
           t.tm_mday, months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec,
           offset < 0 ? '-' : '+', (offset < 0 ? -offset : offset) / 60,
           (offset < 0 ? -offset : offset) % 60);
  return text;
}

std::string messageId(const std::string &host) {
  uint64_t nonce = 0;
  if (getrandom(&nonce, sizeof nonce, 0) != sizeof nonce) nonce = static_cast<uint64_t>(clock());
  char text[128];
  snprintf(text, sizeof text, "<%lld.%d.%016llx@", static_cast<long long>(time(nullptr)),
           static_cast<int>(getpid()), static_cast<unsigned long long>(nonce));
  return text + host + ">";
}

// The body: plain ASCII with short lines goes as it is, anything else in
// base64 over lines ended by CR LF.
std::string body(const char *textNote, const std::string &charset, std::string *headers) {
  std::string text;
  for (const char *p = textNote ? textNote : ""; *p; p++)
    if (!(p[0] == '\r' && p[1] == '\n')) text.push_back(*p);
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == '\n' ? 0 : run + 1;
    if (run > longest) longest = run;
  }
  *headers += "MIME-Version: 1.0\n";
  if (isAscii(text) && longest <= 998) {
    *headers += "Content-Type: text/plain; charset=us-ascii\nContent-Transfer-Encoding: 7bit\n";
    return text;
  }
  *headers += "Content-Type: text/plain; charset=" + charset + "\nContent-Transfer-Encoding: base64\n";
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  std::string out;
  for (size_t at = 0; at < crlf.size(); at += 57) {
    appendBase64(&out, crlf.data() + at, crlf.size() - at < 57 ? crlf.size() - at : 57);
    out.push_back('\n');
  }
  return out;
}

}  // namespace

bool formatMessage(const CmcMessage &message, const MessageSettings &settings, std::string *out) {
  if (hasLineBreak(message.subject)) return false;
  Lists lists;
  if (!collectRecipients(message.recipients, settings.charset, &lists)) return false;
  std::string h = "Date: " + dateHeader() + "\nMessage-ID: " + messageId(settings.host) + "\n";
  h += "From: " + (lists.originators ? lists.byRole[kCmcRoleOriginator] : settings.sender) + "\n";
  if (lists.originators > 1) h += "Sender: " + lists.firstOriginator + "\n";
  if (!lists.byRole[kCmcRoleTo].empty()) h += "To: " + lists.byRole[kCmcRoleTo] + "\n";
  if (!lists.byRole[kCmcRoleCc].empty()) h += "Cc: " + lists.byRole[kCmcRoleCc] + "\n";
  if (!lists.byRole[kCmcRoleBcc].empty()) h += "Bcc: " + lists.byRole[kCmcRoleBcc] + "\n";
  if (message.subject) {
    std::string subject = message.subject;
    bool plain = isAscii(subject) && subject.size() <= 900;
    h += "Subject: " + (plain ? subject : encodedWords(subject, settings.charset)) + "\n";
  }
  std::string text = body(message.textNote, settings.charset, &h);
  *out = h + "\n" + text;
  return true;
}
