// Writing a version-3 package: the files (one as it is, several in a tar
// archive), compressed in one zstd frame, encrypted once under a random
// content key that is wrapped for every recipient, the header signed by the
// sender. A plain computation on memory: nothing is written to disk.
#pragma once

#include <filesystem>
#include <vector>

#include "core/crypto/identity_keys.h"
#include "base/error.h"
#include "core/kelvpass/package_info.h"
#include "core/records/transfer.h"

namespace kelv::core::kelvpass {

struct SentPackage {
  std::vector<std::uint8_t> package;
  PackageInfo info;
};

Result<SentPackage> write_package(const std::vector<std::filesystem::path>& files,
                                  const std::vector<records::PublicBundle>& recipients,
                                  const crypto::TransferIdentity& sender);

// The package around an already compressed plaintext (a `PayloadV3` in one
// zstd frame), released once encrypted: the key wrapped for each recipient, signed.
Result<std::vector<std::uint8_t>> seal_v3_package(std::vector<std::uint8_t> compressed,
                                                   const std::vector<records::PublicBundle>& recipients,
                                                   const crypto::TransferIdentity& sender);

// The last component of a path (the whole path when it has none), invalid
// UTF-8 replaced by U+FFFD.
std::string file_name_of_path(const std::filesystem::path& path);

// The published form of a local identity, self-signed.
records::PublicBundle public_bundle_of(const crypto::TransferIdentity& id);

}  // namespace kelv::core::kelvpass
