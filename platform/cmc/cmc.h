// The calls and records of the CMC 1.0 messaging interface as tarnix and its
// mail library (libtnxcmc.so) use them: plain C records, passed by address.
#pragma once

#include <cstdint>

extern "C" {

using CmcReturnCode = uint32_t;
using CmcSessionId = uint32_t;
using CmcUiId = uint32_t;
using CmcFlags = uint32_t;
using CmcEnum = int32_t;
using CmcString = char *;

// Return codes.
constexpr CmcReturnCode kCmcSuccess = 0;
constexpr CmcReturnCode kCmcCountedStringUnsupported = 6;
constexpr CmcReturnCode kCmcFailure = 8;
constexpr CmcReturnCode kCmcInvalidParameter = 13;
constexpr CmcReturnCode kCmcInvalidSession = 15;
constexpr CmcReturnCode kCmcLogonFailure = 19;
constexpr CmcReturnCode kCmcNotSupported = 21;
constexpr CmcReturnCode kCmcPasswordRequired = 22;
constexpr CmcReturnCode kCmcServiceUnavailable = 24;
constexpr CmcReturnCode kCmcUnsupportedCharacterSet = 31;
constexpr CmcReturnCode kCmcUnsupportedVersion = 35;

// The configuration item tarnix asks before it sends: a 16-bit answer, 0
// when mail is not to be sent.
constexpr CmcEnum kCmcConfigSendAvailable = 8;
// The CMC version callers give at logon.
constexpr uint16_t kCmcVersion = 100;

// Name types and recipient roles.
constexpr CmcEnum kCmcNameIndividual = 1;
constexpr CmcEnum kCmcRoleTo = 0;
constexpr CmcEnum kCmcRoleCc = 1;
constexpr CmcEnum kCmcRoleBcc = 2;
constexpr CmcEnum kCmcRoleOriginator = 3;
// Marks the last record of an array.
constexpr CmcFlags kCmcLast = 0x80000000u;

struct CmcExtension {
  uint32_t itemCode;
  uint32_t itemData;
  void *itemReference;
  CmcFlags extensionFlags;
};

struct CmcTime {
  int8_t second, minute, hour, day, month, year, isDst, unused;
  int16_t timeZone;
};

struct CmcRecipient {
  CmcString name;
  CmcEnum nameType;
  CmcString address;
  CmcEnum role;
  CmcFlags recipientFlags;
  CmcExtension *extensions;
};

struct CmcAttachment;

struct CmcMessage {
  void *messageReference;
  CmcString messageType;
  CmcString subject;
  CmcTime timeSent;
  CmcString textNote;
  CmcRecipient *recipients;
  CmcAttachment *attachments;
  CmcFlags messageFlags;
  CmcExtension *extensions;
};

// The ten entry points, by the names the library exports them under.
using CmcActOnFn = CmcReturnCode (*)(CmcSessionId, void *, CmcEnum, CmcFlags, CmcUiId,
                                     CmcExtension *);
using CmcFreeFn = CmcReturnCode (*)(void *);
using CmcListFn = CmcReturnCode (*)(CmcSessionId, CmcString, CmcFlags, void *, uint32_t *,
                                    CmcUiId, void **, CmcExtension *);
using CmcLogoffFn = CmcReturnCode (*)(CmcSessionId, CmcUiId, CmcFlags, CmcExtension *);
using CmcLogonFn = CmcReturnCode (*)(CmcString service, CmcString user, CmcString password,
                                     CmcString characterSet, CmcUiId, uint16_t callerVersion,
                                     CmcFlags, CmcSessionId *session, CmcExtension *);
using CmcLookUpFn = CmcReturnCode (*)(CmcSessionId, CmcRecipient *, CmcFlags, CmcUiId,
                                      uint32_t *, CmcRecipient **, CmcExtension *);
using CmcQueryConfigurationFn = CmcReturnCode (*)(CmcSessionId, CmcEnum item, void *reference,
                                                  CmcExtension *);
using CmcReadFn = CmcReturnCode (*)(CmcSessionId, void *, CmcFlags, CmcMessage **, CmcUiId,
                                    CmcExtension *);
using CmcSendFn = CmcReturnCode (*)(CmcSessionId, CmcMessage *, CmcFlags, CmcUiId,
                                    CmcExtension *);
using CmcSendDocumentsFn = CmcReturnCode (*)(CmcString recipients, CmcString subject,
                                             CmcString textNote, CmcFlags, CmcString paths,
                                             CmcString fileNames, CmcString delimiter, CmcUiId);

}  // extern "C"
