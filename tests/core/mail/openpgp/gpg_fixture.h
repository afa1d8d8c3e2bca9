// Real gpg in temporary homes for the tests: a user's home ("home") with
// their own trusted key and a few correspondents' keys, and a stranger's
// home whose keys the user does not hold. Keys are made with
// --quick-gen-key and no passphrase; the agents are stopped at the end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/mail/openpgp/gpg_process.h"
#include "core/mail/openpgp/recognition.h"
#include "support/temp_dir.h"

namespace kelv::core::mail::openpgp::testing {

struct GpgWorld {
  kelv::test::TempDir dir;
  std::string home, stranger;
  std::string alice;    // the user: ultimately trusted, secret key here
  std::string eve;      // expired since 2021, secret key here
  std::string rita;     // revoked after signing
  std::string bob;      // the stranger's key, public part imported untrusted
  std::string zed;      // the stranger's key, unknown to the user
  std::string eve_signature;  // made in 2020 over kSignedEntity
  std::string rita_signature;

  GpgWorld();
  ~GpgWorld();
};

inline constexpr std::string_view kSignedEntity = "Content-Type: text/plain; charset=utf-8\n\nHello there.\n";

// Runs gpg with --homedir H --batch --no-tty and the arguments; fails the
// test when gpg exits non-zero.
GpgRunOutput gpg_in(const std::string& home, std::vector<std::string> args, std::string_view input = {});
std::string sign_detached(const std::string& home, const std::string& fpr, std::string_view data,
                          const std::string& faked_time = {});
// A multipart/signed message over `entity` (LF line ends) with `signature`.
std::string multipart_signed(const std::string& from, std::string_view entity, const std::string& signature);
SecurityContext context_for(const std::string& home);

}  // namespace kelv::core::mail::openpgp::testing
