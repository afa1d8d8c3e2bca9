// The S/MIME results in the forms the rest of the core carries: the
// message's SignatureCheck record.
#pragma once

#include <string>

#include "core/mail/security/pkcs12.h"
#include "core/mail/security/smime_verify.h"
#include "core/records/security.h"

namespace kelv::core::mail::security {

records::SignatureCheck to_signature_record(const SmimeSignatureCheck& check);

}  // namespace kelv::core::mail::security
