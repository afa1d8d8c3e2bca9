// A received package carried by a message that only a private Dovecot
// holds: the card's check and the view fetch the package from the server
// (the cache keeps no attachment), then the view saves its file.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/mail/imap/dovecot_fixture.h"
#include "received_fixture.h"
#include "support/env_guard.h"

namespace {

using namespace kelv;
using namespace kelv::test::transfer;
namespace kvt = kelv::test::kelvpass;
using test::DovecotServer;

// Nothing inside the text is escaped, so it must hold no single quote; spaces and other shell
// characters pass through literally.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

class ReceivedOnServer : public ReceivedBase {
 protected:
  bool local_account() override { return false; }
  // The server starts first because server_account() dereferences server_ for its port. When it
  // can't start, the skip leaves here before the base set-up; TearDown still runs then, with view_
  // null.
  void SetUp() override {
    std::string why;
    server_ = DovecotServer::start(why);
    if (!server_) GTEST_SKIP() << why;
    // OpenSSL's default trust lookup reads this variable, so the server's own certificate can be
    // accepted over IMAPS.
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    ReceivedBase::SetUp();
  }
  test::reader::ServerAccount server_account() override {
    return {"localhost", server_->imaps_port(), DovecotServer::user};
  }
  void deliver(const std::string& raw) {
    std::string lf;
    for (char c : raw)
      if (c != '\r') lf += c;
    const std::string cmd = "doveadm -c " + quoted(server_->config_file().string()) + " save -u " +
                            quoted(DovecotServer::user) + " -m INBOX 2>&1";
    FILE* p = popen(cmd.c_str(), "w");
    ASSERT_NE(p, nullptr);
    std::fwrite(lf.data(), 1, lf.size(), p);
    // Closing the pipe ends the message for doveadm, and pclose waits for it to exit, so the test
    // opens the mailbox only after the command is done.
    pclose(p);
  }

  test::EnvGuard env_;
  std::unique_ptr<DovecotServer> server_;
};

TEST_F(ReceivedOnServer, ChecksOpensAndSavesAPackageFetchedFromTheServer) {
  fixture_.globals().language().set_language(1);
  deliver(message_with_package(package_of_files({{"minutes.txt", "Decisions of the 1 December meeting."}})));
  open(1, "Files for Thursday");
  ASSERT_TRUE(wait_for([&] { return row(0).transfer_packages.toList().size() == 1; }, 20000));
  fixture_.globals().reader().invoke_verify_transfer_package(0, 0);
  ASSERT_TRUE(wait_for([&] { return !card()[QStringLiteral("verifying")].toBool(); }, 20000));
  EXPECT_EQ(card()[QStringLiteral("error")].toString(), QString());
  // The base set-up stores only me_ as an identity, so Claire's key is known from the package
  // alone: the signature holds, yet the sender stays unverified.
  EXPECT_EQ(card()[QStringLiteral("verdict")].toString(), QStringLiteral("Unverified sender: claire@example.org"));

  fixture_.globals().reader().invoke_open_transfer_package(0, 0);
  auto& t = transfer();
  // Opening ends on failure too, so the loaded flag is asserted separately.
  ASSERT_TRUE(wait_for([&] { return !t.get_receive_opening(); }, 20000));
  ASSERT_TRUE(t.get_receive_loaded()) << t.get_open_error_detail().toStdString();
  t.invoke_save_received_file();
  ASSERT_TRUE(wait_for([&] { return !t.get_receive_saving(); }, 20000));
  // With one file saved, the status is that file's path; several would give their folder.
  EXPECT_EQ(t.get_transfer_status_text(), QString::fromStdString((out_ / "minutes.txt").string()));
  EXPECT_EQ(kvt::read_text(out_ / "minutes.txt"), "Decisions of the 1 December meeting.");
}

}  // namespace
