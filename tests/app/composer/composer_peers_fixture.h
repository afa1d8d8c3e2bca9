// The composer's handlers against a Dovecot of their own and the SMTP sink
// (started by the test): the account that sends through them, and what the
// peers received. KELV_SMTP_SINK and KELV_PY_MAIL_PARTS name the scripts.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "composer_fixture.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "support/env_guard.h"
#include "support/script_peer.h"

namespace kelv::test::composer {

class ComposerPeersTest : public ComposerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The sink (with `extra` options) and the account that uses it; the
  // send delay in seconds.
  void start(int delay, const std::vector<std::string>& extra = {});
  std::string doveadm(const std::string& args);
  // The UIDs of a folder, as Dovecot lists them.
  std::vector<std::string> uids(const std::string& folder);
  // The one message of a folder, as Python's `email` reads it.
  nlohmann::json folder_message(const std::string& folder);
  nlohmann::json python_reads(const std::filesystem::path& eml);
  // The messages the sink received so far.
  int delivered();

  std::unique_ptr<test::DovecotServer> server_;
  test::EnvGuard env_;
  std::filesystem::path out_;
  std::unique_ptr<test::ScriptPeer> sink_;
};

}  // namespace kelv::test::composer
