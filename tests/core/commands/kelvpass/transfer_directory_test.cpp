// The transfer commands that ask the maker's directory: the sender check
// after an opening, and packages made for a message's recipients, against
// the directory stand-in on 127.0.0.1.
#include <gtest/gtest.h>

#include <thread>

#include "core/api/api_config.h"
#include "core/api/directory/sender_check.h"
#include "core/commands/kelvpass/open_received.h"
#include "core/commands/kelvpass/send_secure_transfer.h"
#include "core/kelvpass/reader.h"
#include "core/kelvpass/writer.h"
#include "core/keyring/keyring.h"
#include "base/text/base64.h"
#include "core/records/codec.h"
#include "core/storage/db/settings.h"
#include "identity_fixture.h"
#include "shim/clock.h"
#include "support/directory_stand_in.h"
#include "support/env_guard.h"

namespace kelv::core::commands::kelvpass {
namespace {

namespace kp = core::kelvpass;
using Json = nlohmann::json;
using test::kelvpass::random_identity;

class TransferDirectory : public test::kelvpass::TransferCommandTest {
 protected:
  void SetUp() override {
    TransferCommandTest::SetUp();
    // The memory backend has to be in place before api_key_store below, or the test key would go
    // to whichever backend was set before.
    keyring::set_keyring_backend(secrets_);
    ASSERT_TRUE(api::set_api_base_url(*db, stand_in.api_url()));
    ASSERT_TRUE(keyring::api_key_store("test-api-key"));
    // The address is stored with a trailing slash, yet the tests count hits on exactly
    // "/v1/keys/verify", so joining base and path must not double the slash.
    ASSERT_TRUE(storage::kv_setting_set(*db, "directory_base_url", stand_in.directory_url() + "/"));
    const auto account = stand_in.add_account("me@example.org", "correct horse");
    ASSERT_TRUE(storage::kv_setting_set(*db, "directory_session_token", stand_in.open_session(account)));
    ASSERT_TRUE(storage::kv_setting_set(*db, "directory_account_id", account));
    // Set before any command runs, so that their temporary folders land where temp_entries looks.
    // The folder itself is created on the next line.
    env_.set("TMPDIR", (dir.path() / "tmp").string());
    std::filesystem::create_directories(dir.path() / "tmp");
  }
  void TearDown() override {
    // The backend is set through a free function and not held by the fixture alone, so it is taken
    // out here and not left to the next test.
    keyring::set_keyring_backend(nullptr);
    TransferCommandTest::TearDown();
  }

  // A received package's record as the opener gives it for a sender known
  // only from the package.
  static kp::PackageInfo received_from(const std::string& address, const std::string& ed, const std::string& dsa) {
    kp::PackageInfo p;
    // This record meets every condition for asking: trust "tofu", an address, both keys and a
    // valid signature. Tests spoil one of them at a time.
    p.signer = kp::SignerInfo{"fp", "tofu", address, std::pair{ed, dsa}, true};
    return p;
  }
  // The record is taken by value and the check changes this copy, so a caller's case stays as it
  // was. A record without signer gives a marker text, which lets the same table cover it.
  std::string check(kp::PackageInfo p, const std::string& account = "a1") {
    EXPECT_TRUE(shim::block_on([&] { return api::directory::check_sender_with_directory(*db, account, p); }));
    return p.signer ? p.signer->trust : "<no signer>";
  }
  // Being refused and never having asked both leave "tofu"; only this count tells them apart.
  std::size_t verifications() const { return stand_in.directory.hits("/v1/keys/verify"); }
  // Lists the direct entries of the test's TMPDIR. An empty result means that a command left no
  // folder behind.
  std::vector<std::string> temp_entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "tmp")) out.push_back(e.path().string());
    return out;
  }
  // Binary mode keeps the content byte for byte, and the stream is closed before the path is
  // returned.
  std::filesystem::path file(const std::string& name, std::string_view content) const {
    const auto p = dir.path() / name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

  test::DirectoryStandIn stand_in;

 private:
  std::shared_ptr<keyring::MemorySecretBackend> secrets_ = std::make_shared<keyring::MemorySecretBackend>();
  test::EnvGuard env_;
};

TEST_F(TransferDirectory, SenderCheckAsksOnlyForAVerifiedTofuSenderWithAddressAndKey) {
  add_account("g1", "someone@gmail.com", "oauth", "google");
  // The keys are published, so a request made by mistake would be confirmed and show up as
  // "directory".
  stand_in.add_published_signing_keys("s@example.org", "ED", "DSA");
  struct Case {
    const char* what;
    kp::PackageInfo package;
    std::string account, expected;
  };
  // Starts from a record the directory would confirm and applies one change, so each case built
  // with it fails for that single reason.
  auto with = [](auto change) {
    auto p = received_from("s@example.org", "ED", "DSA");
    change(*p.signer);
    return p;
  };
  // The last two cases keep the record intact and vary the account: "g1" signs in through Google
  // OAuth, and "nobody" is not in the database.
  const std::vector<Case> cases{
      {"no signer", kp::PackageInfo{}, "a1", "<no signer>"},
      {"signature not verified", with([](kp::SignerInfo& s) { s.valid = false; }), "a1", "tofu"},
      {"already directory", with([](kp::SignerInfo& s) { s.trust = "directory"; }), "a1", "directory"},
      {"tofu in capitals", with([](kp::SignerInfo& s) { s.trust = "TOFU"; }), "a1", "TOFU"},
      {"self", with([](kp::SignerInfo& s) { s.trust = "self"; }), "a1", "self"},
      {"no address", with([](kp::SignerInfo& s) { s.address.clear(); }), "a1", "tofu"},
      {"no Ed25519 key", with([](kp::SignerInfo& s) { s.signing_keys->first.clear(); }), "a1", "tofu"},
      {"no keys at all", with([](kp::SignerInfo& s) { s.signing_keys.reset(); }), "a1", "tofu"},
      {"Google OAuth account", received_from("s@example.org", "ED", "DSA"), "g1", "tofu"},
      {"unknown account", received_from("s@example.org", "ED", "DSA"), "nobody", "tofu"},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.package, c.account), c.expected) << c.what;
  // The count covers the whole table. The check must also give up before it obtains an identity
  // token, not merely before the verify request.
  EXPECT_EQ(verifications(), 0u);
  EXPECT_EQ(stand_in.identity_tokens_issued(), 0u);
}

TEST_F(TransferDirectory, ConfirmedKeysAreRememberedByNormalisedAddress) {
  stand_in.add_published_signing_keys("ana@example.org", "ED-ana", "DSA-ana");
  EXPECT_EQ(check(received_from("  Ana@Example.ORG\t", "ED-ana", "DSA-ana")), "directory");
  ASSERT_EQ(verifications(), 1u);
  const auto body = stand_in.directory.requests().back().body;
  // Compared as a whole text, so an additional field sent to the directory would fail the test
  // too.
  EXPECT_EQ(body, R"({"ed25519":"ED-ana","email":"ana@example.org","mldsa65":"DSA-ana"})");

  // The same keys under another spelling of the address: no request.
  EXPECT_EQ(check(received_from("ANA@example.org ", "ED-ana", "DSA-ana")), "directory");
  // Still one request: the second answer came from memory, found under the normalised address.
  EXPECT_EQ(verifications(), 1u);
  // Another ML-DSA-65 key is another triple: asked, and refused.
  EXPECT_EQ(check(received_from("ana@example.org", "ED-ana", "DSA-other")), "tofu");
  EXPECT_EQ(verifications(), 2u);
  // A refusal is not remembered.
  EXPECT_EQ(check(received_from("ana@example.org", "ED-ana", "DSA-other")), "tofu");
  // The count goes from 2 to 3 for the same triple, so a sender whose keys are published later can
  // still be confirmed at a later opening.
  EXPECT_EQ(verifications(), 3u);
}

TEST_F(TransferDirectory, SenderCheckFailuresLeaveTofuQuietly) {
  stand_in.add_published_signing_keys("bo@example.org", "ED-bo", "DSA-bo");
  // Well-formed JSON with a string where a yes-or-no value belongs: it must not count as a
  // confirmation, although these very keys are published.
  stand_in.set_verify_answer(Json{{"published", "yes"}});
  EXPECT_EQ(check(received_from("bo@example.org", "ED-bo", "DSA-bo")), "tofu");
  // The fixed answer is withdrawn first, so the next "tofu" is due to the fault alone.
  stand_in.set_verify_answer(std::nullopt);
  stand_in.set_fault("/v1/keys/verify", test::DirectoryFault::Html500);
  EXPECT_EQ(check(received_from("bo@example.org", "ED-bo", "DSA-bo")), "tofu");
  // With the fault cleared and the keys published, only the missing session can keep the next
  // check at "tofu".
  stand_in.set_fault("/v1/keys/verify", test::DirectoryFault::None);

  // Signed out: nothing is asked.
  ASSERT_TRUE(storage::kv_setting_set(*db, "directory_session_token", ""));
  // Taken here because the two failed checks above have already been counted.
  const auto before = verifications();
  EXPECT_EQ(check(received_from("bo@example.org", "ED-bo", "DSA-bo")), "tofu");
  EXPECT_EQ(verifications(), before);
}

TEST_F(TransferDirectory, ADirectorySlowerThanFiveSecondsLeavesTofu) {
  stand_in.add_published_signing_keys("cy@example.org", "ED-cy", "DSA-cy");
  stand_in.set_fault("/v1/keys/verify", test::DirectoryFault::Stall);
  // Time on this clock moves only through advance, so the limit is tested without waiting for it.
  // It has to exist before the task starts, or the task's timers would not be set on it.
  shim::ScopedManualClock clock;
  auto package = received_from("cy@example.org", "ED-cy", "DSA-cy");
  // The task writes to package through a reference, so the trust may be read only after task.wait
  // has returned.
  auto task = shim::spawn([this, &package] { return api::directory::check_sender_with_directory(*db, "a1", package); });
  // Waits at most 500 times 10 ms of real time until the request has arrived and two timers are
  // pending. Advancing earlier could pass before a timer is set, and that timer would then start
  // from the later time.
  for (int i = 0; i < 500 && (verifications() == 0 || clock->pending() < 2); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // 4900 ms is just short of the limit; the 1100 ms added below make 6000 ms, past it.
  clock->advance(std::chrono::milliseconds(4900));
  // A real pause, which gives a task that ended too early the time to show it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(task.is_finished()) << "the limit is five seconds";
  clock->advance(std::chrono::milliseconds(1100));
  ASSERT_TRUE(task.wait());
  EXPECT_EQ(package.signer->trust, "tofu");
  // The abandoned request ends at the HTTP client's own limit, before this
  // test's clock goes away.
  clock->advance(std::chrono::seconds(20));
  for (int i = 0; i < 500 && clock->pending() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // The next opening asks again, and a prompt answer is taken.
  stand_in.set_fault("/v1/keys/verify", test::DirectoryFault::None);
  EXPECT_EQ(check(received_from("cy@example.org", "ED-cy", "DSA-cy")), "directory");
  // The stalled request and this one: a timeout is not remembered as an answer.
  EXPECT_EQ(verifications(), 2u);
}

TEST_F(TransferDirectory, OpenedPackagesCarryTheCheckedSender) {
  const auto me = store_identity("me@example.org", "2026-01-01T00:00:00+00:00");
  // The sender is never stored, so at first the package itself is all that vouches for it.
  const auto sender = random_identity("dee@example.org");
  const auto bundle = kp::public_bundle_of(sender);
  auto sent = kp::write_package({file("note.txt", "hello")}, {kp::public_bundle_of(me)}, sender);
  ASSERT_TRUE(sent) << sent.error().text();
  const std::string text = base::text::base64_encode(sent->package);

  // The line break after the text, like the leading space in the next opening, must be ignored by
  // the decoding.
  auto unconfirmed = run(open_received_package(*app_, "a1", text + "\r\n", std::nullopt));
  ASSERT_TRUE(unconfirmed) << unconfirmed.error().text();
  EXPECT_EQ(unconfirmed->signer->trust, "tofu");
  EXPECT_TRUE(unconfirmed->signer->valid);

  // Publishing the keys between two openings of the same package is the only thing that moves its
  // sender from "tofu" to "directory".
  stand_in.add_published_signing_keys("dee@example.org", bundle.signing.ed25519, bundle.signing.mldsa65);
  auto confirmed = run(open_received_package(*app_, "a1", " " + text, false));
  ASSERT_TRUE(confirmed) << confirmed.error().text();
  EXPECT_EQ(confirmed->signer->trust, "directory");
  EXPECT_EQ(confirmed->filename, "note.txt");

  // Replaces the character at index 8 and keeps the length, so the fault is a character outside
  // the alphabet and not the padding.
  auto bad = run(open_received_package(*app_, "a1", text.substr(0, 8) + "*" + text.substr(9), std::nullopt));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ErrorKind::Invalid);
  EXPECT_TRUE(bad.error().detail().starts_with("invalid base64: ")) << bad.error().detail();

  // Saving opens it the same way, the files written into the chosen folder.
  const auto into = dir.path() / "saved";
  std::filesystem::create_directories(into);
  auto saved = run(save_received_package(*app_, "a1", text, into));
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_EQ(saved->signer->trust, "directory");
  std::ifstream note(into / "note.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(note), {}), "hello");

  std::vector<std::uint8_t> legacy{'K', 'V', 'P', 'F', 1, 0, 0, 0, 0x12, 0x34};
  auto deferred = run(open_received_package(*app_, "a1", base::text::base64_encode(legacy), true));
  ASSERT_FALSE(deferred);
  // A legacy package gets a detail of its own, starting with "needs_gnupg", and so differs from a
  // text that is not base64.
  EXPECT_EQ(deferred.error().detail(), "needs_gnupg: legacy GnuPG package, verified only when you ask");
}

TEST_F(TransferDirectory, PackageForRecipientsHoldsEveryPublishedDevice) {
  const auto me = store_identity("me@example.org", "2026-01-01T00:00:00+00:00");
  const auto laptop = random_identity("bob@example.org");
  // Same address as the laptop but other random keys: two devices of one person, published as two
  // bundles in one array.
  const auto phone = random_identity("bob@example.org");
  const auto carol = random_identity("carol@example.org");
  auto as_json = [](const crypto::TransferIdentity& id) { return Json::parse(records::write_json(kp::public_bundle_of(id))); };
  stand_in.set_published_bundles("bob@example.org", Json::array({as_json(laptop), as_json(phone)}));
  stand_in.set_published_bundles("carol@example.org", Json::array({as_json(carol)}));

  // The sender is named by fingerprint and looked up among the stored identities, which is why
  // "me" is stored above. The recipients are given as typed, with spaces and capitals.
  auto path = run(send_secure_transfer(*app_, {"  Bob@Example.org ", "carol@example.org"},
                                       {file("a.txt", "alpha").string(), file("b.txt", "beta").string()},
                                       crypto::identity_fingerprint(me), "files.kvpf"));
  ASSERT_TRUE(path) << path.error().text();
  // The address is normalised and its '@' written as %40 in the path. One request brings the keys
  // of both devices.
  EXPECT_EQ(stand_in.directory.hits("/v1/keys/bob%40example.org"), 1u);
  const std::filesystem::path written(*path);
  EXPECT_EQ(written.filename(), "files.kvpf");
  // The package lies one level down, as tmp/kelv-.../files.kvpf, so two steps up lead to the
  // test's TMPDIR.
  EXPECT_EQ(written.parent_path().parent_path(), dir.path() / "tmp");
  EXPECT_TRUE(written.parent_path().filename().string().starts_with("kelv-"));
  // The mask keeps the nine ordinary permission bits. Equal to owner_all, they let only the user
  // enter the folder.
  EXPECT_EQ(std::filesystem::status(written.parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  std::ifstream in(written, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each identity is tried alone, so each device must be able to open the package without the
  // others.
  for (const auto* id : {&laptop, &phone, &carol}) {
    auto opened = kp::open_package(bytes, {*id}, {});
    ASSERT_TRUE(opened) << id->email << ": " << opened.error().text();
    // Two devices of Bob and one of Carol make three: devices are counted, not addresses.
    EXPECT_EQ(opened->recipient_count, 3u);
    EXPECT_EQ(opened->signer->fingerprint, crypto::identity_fingerprint(me));
    EXPECT_TRUE(opened->signer->valid);
  }
}

TEST_F(TransferDirectory, PackageForRecipientsStopsBeforeAnyFolderOnTheFirstFailure) {
  const auto me = store_identity("me@example.org", "2026-01-01T00:00:00+00:00");
  const auto ok = random_identity("ok@example.org");
  auto forged = Json::parse(records::write_json(kp::public_bundle_of(random_identity("eve@example.org"))));
  // Eve's bundle carries the fingerprint of another real bundle. It is well formed, so only
  // comparing it with Eve's own keys reveals the mismatch.
  forged["fingerprint"] = Json::parse(records::write_json(kp::public_bundle_of(ok)))["fingerprint"];
  stand_in.set_published_bundles("ok@example.org", Json::array({Json::parse(records::write_json(kp::public_bundle_of(ok)))}));
  stand_in.set_published_bundles("eve@example.org", Json::array({forged}));
  // A null answer stands for an address the directory does not know, an empty array for a known
  // address without keys. The two give different errors below.
  stand_in.set_published_bundles("gone@example.org", nullptr);
  stand_in.set_published_bundles("empty@example.org", Json::array());
  const auto files = std::vector<std::string>{file("a.txt", "alpha").string()};
  const auto fp = crypto::identity_fingerprint(me);

  struct Case {
    std::vector<std::string> recipients;
    std::vector<std::string> files;
    std::string fingerprint, error;
  };
  // In the first two cases the failing recipient comes second, so a good first one must not have
  // left anything behind. The last case passes the lookups and fails only when the file is read.
  const std::vector<Case> cases{
      {{"ok@example.org", "eve@example.org"}, files, fp,
       "invalid directory bundle (eve@example.org): inconsistent bundle fingerprint"},
      {{"ok@example.org", "gone@example.org"}, files, fp, "recipient not found in the directory: gone@example.org"},
      {{"empty@example.org"}, files, fp, "no published key for empty@example.org"},
      {{"ok@example.org"}, {}, fp, "no files to transfer"},
      // The recipients are looked up first: theirs is the first failure.
      {{"gone@example.org"}, {}, fp, "recipient not found in the directory: gone@example.org"},
      {{}, files, fp, "no recipients"},
      {{"ok@example.org"}, files, "KVPF-NONE", "identity KVPF-NONE not found"},
      {{"ok@example.org"}, {(dir.path() / "missing.txt").string()}, fp, "Failed to read "},
  };
  for (const auto& c : cases) {
    auto r = run(send_secure_transfer(*app_, c.recipients, c.files, c.fingerprint, "p.kvpf"));
    ASSERT_FALSE(r) << c.error;
    // The text the panel shows: the failure's words alone.
    EXPECT_TRUE(r.error().text().starts_with(c.error)) << r.error().text();
    // Checked after each case, so a folder left by one failure is not blamed on a later one.
    EXPECT_TRUE(temp_entries().empty()) << c.error;
  }
}

// What the dialog asks as recipients are listed: every recipient's keys in
// the recipients' order, or the first one that cannot receive, named by its
// address as the directory does not name it; a refusal that concerns every
// recipient (a session to renew) is told as the directory words it.
TEST_F(TransferDirectory, RecipientKeysAreFetchedInOrderOrTheFirstRecipientThatCannotReceiveIsNamed) {
  const auto bob = random_identity("bob@example.org");
  const auto carol = random_identity("carol@example.org");
  auto as_json = [](const crypto::TransferIdentity& id) { return Json::parse(records::write_json(kp::public_bundle_of(id))); };
  stand_in.set_published_bundles("bob@example.org", Json::array({as_json(bob)}));
  stand_in.set_published_bundles("carol@example.org", Json::array({as_json(carol)}));
  stand_in.set_published_bundles("gone@example.org", nullptr);
  stand_in.set_published_bundles("empty@example.org", Json::array());

  // Carol is asked for first although Bob was published first, so the result has to follow the
  // order of the request.
  auto fetched = run(fetch_recipient_bundles(*app_, {"Carol@Example.org", " bob@example.org"}));
  ASSERT_TRUE(fetched) << fetched.error().text();
  ASSERT_EQ(fetched->size(), 2u);
  EXPECT_EQ((*fetched)[0].email, "carol@example.org");
  EXPECT_EQ((*fetched)[1].email, "bob@example.org");
  // An empty list succeeds here with an empty result, whereas send_secure_transfer refuses it with
  // "no recipients".
  EXPECT_TRUE(run(fetch_recipient_bundles(*app_, {}))->empty());

  struct Case {
    std::vector<std::string> recipients;
    std::string error;
  };
  // Both cases hold the same two failing recipients in opposite order; the earlier one is named,
  // in its normalised spelling.
  const std::vector<Case> cases{
      {{"bob@example.org", "GONE@example.org", "empty@example.org"}, "recipient not found in the directory: gone@example.org"},
      {{"bob@example.org", "empty@example.org", "gone@example.org"}, "no published key for empty@example.org"},
  };
  for (const auto& c : cases) {
    auto r = run(fetch_recipient_bundles(*app_, c.recipients));
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().text(), c.error);
  }
  // Without a valid session, the directory's own words and no address.
  ASSERT_TRUE(storage::kv_setting_set(*db, "directory_session_token", "expired"));
  // With a valid session this address would be named as not found. Its absence from the text shows
  // that the refused session is reported first.
  auto refused = run(fetch_recipient_bundles(*app_, {"gone@example.org"}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text().find("gone@example.org"), std::string::npos) << refused.error().text();
}

}  // namespace
}  // namespace kelv::core::commands::kelvpass
