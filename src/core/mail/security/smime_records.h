// The S/MIME results in the forms the rest of the core carries: the
// message's SignatureCheck record, and the PKCS#12 refusal in the current
// interface language.
#pragma once

#include <string>

#include "core/mail/security/pkcs12.h"
#include "core/mail/security/smime_verify.h"
#include "core/records/security.h"

namespace kelv::core::mail::security {

records::SignatureCheck to_signature_record(const SmimeSignatureCheck& check);
// pkcs12_error_text in the language of `ui_lang`.
std::string pkcs12_error_user_text(const Pkcs12Error& e);

}  // namespace kelv::core::mail::security
