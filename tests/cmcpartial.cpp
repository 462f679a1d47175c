// A mail library for tests that lacks one of the ten entry points
// (cmc_send_documents): the mail tag must refuse to use it.
#include "platform/cmc/cmc.h"

#define CMC_EXPORT extern "C" __attribute__((visibility("default")))

CMC_EXPORT CmcReturnCode cmc_act_on() { return kCmcNotSupported; }
CMC_EXPORT CmcReturnCode cmc_free() { return kCmcNotSupported; }
CMC_EXPORT CmcReturnCode cmc_list() { return kCmcNotSupported; }
CMC_EXPORT CmcReturnCode cmc_logoff() { return kCmcSuccess; }
CMC_EXPORT CmcReturnCode cmc_logon() { return kCmcSuccess; }
CMC_EXPORT CmcReturnCode cmc_look_up() { return kCmcNotSupported; }
CMC_EXPORT CmcReturnCode cmc_query_configuration() { return kCmcSuccess; }
CMC_EXPORT CmcReturnCode cmc_read() { return kCmcNotSupported; }
CMC_EXPORT CmcReturnCode cmc_send() { return kCmcSuccess; }
