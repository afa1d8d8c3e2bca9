// Certificate fingerprints as people compare them: the SHA-256 of a DER
// certificate as upper-case hex pairs joined by colons ("AB:CD:..."), and
// a fingerprint typed or pasted in any spelling brought to that form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelv::base::text {

// "AB:CD:..." of a DER certificate.
std::string sha256_fingerprint(const unsigned char* der, std::size_t len);
// Normalises a user-given fingerprint: hex digits upper-cased, colons added.
std::string normalize_fingerprint(std::string_view fp);

}  // namespace kelv::base::text
