// A device link and a key transfer between two devices through the
// service stand-in: equal check codes, the bundle opens and everything is
// restored; a key swapped by the service gets nothing; typed codes are
// folded before they are compared.
#include <gtest/gtest.h>

#include "../settings_sync/sync_devices.h"
#include "core/api/devices/key_transfer.h"
#include "core/api/directory/account_endpoints.h"
#include "core/api/devices/link_text.h"
#include "core/api/devices/links.h"
#include "core/crypto/pairing.h"
#include "core/records/directory.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/signatures.h"

namespace kelv::test::sync {
namespace {

namespace dv = core::api::devices;
namespace storage = core::storage;

// Runs one task as the given device and returns what the task returned. Both devices live in one
// process, so the device's own credential store is selected before each task; without that, a
// secret would be read from or written to the store of whichever device ran last.
template <class F>
auto on(Device& d, F make) {
  d.use_keyring();
  auto r = shim::block_on(std::move(make));
  EXPECT_TRUE(r) << "task interrupted";
  return std::move(*r);
}

// A success becomes a visible text, so a test that expects a certain refusal fails with "(no
// error)" in its output instead of reading an error that does not exist.
std::string error_of(const auto& r) { return r ? std::string("(no error)") : r.error().detail(); }

// Both ends of a link or a pairing run in one test, with the steps taken in turn, so the tests
// decide exactly when a code is shown, a key is swapped or an envelope arrives.
class DeviceLinkTest : public SyncDevicesTest {
 protected:
  // The giving device: signed in, holding the key, with one account.
  std::unique_ptr<Device> giver() {
    auto a = device();
    core::records::Account acc;
    acc.id = "acc-1";
    acc.email = "ana@example.org";
    acc.imapHost = acc.smtpHost = "mail.example.org";
    EXPECT_TRUE(storage::account_insert(*a->db, acc));
    core::records::Signature sig;
    sig.id = "sig-1";
    sig.accountId = "acc-1";
    sig.body = "Ana";
    EXPECT_TRUE(storage::signature_save(*a->db, sig));
    EXPECT_TRUE(storage::kv_setting_set(*a->db, "prefs", R"({"theme":"dark"})"));
    // Must come before the secret is set, since secret_set takes no device and writes to the store
    // selected at that moment.
    a->use_keyring();
    EXPECT_TRUE(core::keyring::secret_set("acc-1", "mot de passe"));
    return a;
  }
  // Works out the check code the giving device would show: it asks the service for the link and
  // derives the code from the public key waiting there. A key replaced on the way therefore gives
  // another code than the one on the joining device.
  std::string waiting_code(Device& a, const std::string& link_id) {
    auto status = on(a, [db = a.db, link_id]() -> boost::asio::awaitable<core::Result<core::records::LinkStatus>> {
      auto config = core::api::load_directory_config(*db);
      auto s = co_await core::api::directory::fetch_link_status(*config, link_id);
      if (!s) co_return core::fail(s.error());
      co_return *s;
    });
    EXPECT_TRUE(status) << error_of(status);
    // No key is waiting until a device has joined; the empty result then differs from a real code
    // and fails the comparison.
    if (!status || !status->ephPub) return {};
    return core::crypto::pairing_check_code({status->ephPub->x25519, status->ephPub->mlkem768}).value_or("");
  }
};

// Follows one link from start to end: offer, join, a poll that comes too early, delivery, and the
// poll that restores. The order matters, because delivery needs the code that joining produced.
TEST_F(DeviceLinkTest, ANewDeviceJoinsAndIsRestored) {
  auto a = giver();
  // This device starts without a session and without the account key, so what it holds at the end
  // came through the link.
  auto b = device(false, false);
  auto offer = on(*a, [db = a->db] { return dv::create_device_link(db); });
  ASSERT_TRUE(offer) << error_of(offer);
  EXPECT_EQ(offer->code, service.link_code(offer->linkId));
  EXPECT_EQ(offer->qr.rfind("data:image/png;base64,", 0), 0u);

  auto joined = on(*b, [db = b->db, code = offer->code] { return dv::join_device_link(db, code); });
  ASSERT_TRUE(joined) << error_of(joined);
  const std::string code = std::get<std::string>(*joined);
  EXPECT_EQ(waiting_code(*a, offer->linkId), code) << "both screens show the same code";

  auto early = on(*b, [db = b->db] { return dv::poll_device_link_result(db); });
  ASSERT_TRUE(early) << error_of(early);
  // A link still waiting is a success without a value and not an error, so the caller can simply
  // poll again.
  EXPECT_FALSE(*early) << "not delivered yet";

  // The code passed here is the one the user compared on both screens; delivery checks it against
  // the key waiting at that moment.
  auto sent = on(*a, [db = a->db, id = offer->linkId, code] { return dv::deliver_device_link(db, id, code); });
  ASSERT_TRUE(sent) << error_of(sent);
  EXPECT_TRUE(sent->without_credentials.empty());

  std::vector<std::string> restarted;
  std::vector<core::api::settings_sync::SyncSummary> events;
  dv::LinkHooks hooks;
  // The hooks keep references to the two vectors above, which outlive the poll because on() blocks
  // until the task is done.
  hooks.restart_watcher = [&](core::records::Account acc) -> boost::asio::awaitable<void> {
    restarted.push_back(acc.id);
    co_return;
  };
  hooks.changed = [&](const core::api::settings_sync::SyncSummary& s) { events.push_back(s); };
  auto restored = on(*b, [db = b->db, hooks] { return dv::poll_device_link_result(db, hooks); });
  ASSERT_TRUE(restored) << error_of(restored);
  ASSERT_TRUE(*restored);
  // One account, one signature and one identity, which is all the giving device held.
  EXPECT_EQ(**restored, (dv::RestoreCounts{1, 1, 1}));
  EXPECT_EQ(storage::account_get(*b->db, "acc-1")->email, "ana@example.org");
  EXPECT_EQ(core::keyring::secret_get("acc-1").value(), "mot de passe");
  EXPECT_EQ(storage::signatures_list(*b->db, "acc-1")->size(), 1u);
  EXPECT_EQ(storage::transfer_identities_load(*b->db)->front().fingerprint, key.fingerprint);
  EXPECT_EQ(storage::kv_setting_get(*b->db, "prefs").value(), R"({"theme":"dark"})");
  EXPECT_EQ(storage::kv_setting_get(*b->db, "directory_account_id").value(), account_id);
  EXPECT_TRUE(storage::kv_setting_get(*b->db, "directory_session_token").value());
  EXPECT_EQ(restarted, std::vector<std::string>{"acc-1"});
  // One event covers the whole restore, and it names the accounts that changed.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].accountsChanged, std::vector<std::string>{"acc-1"});

  auto again = on(*b, [db = b->db] { return dv::poll_device_link_result(db); });
  // The successful restore also cleared the pending link, so the bundle cannot be applied a second
  // time by a late poll.
  EXPECT_EQ(error_of(again), "no link in progress on this device");
  // The new device now synchronises with the session it was handed.
  EXPECT_TRUE(b->run().value());
}

// The session the link hands over is written last: a restore that cannot
// store the service's address leaves no token pointed at another service.
TEST_F(DeviceLinkTest, ARestoreThatCannotStoreTheServiceAddressKeepsNoSession) {
  auto a = giver();
  auto b = device(false, false);
  auto offer = on(*a, [db = a->db] { return dv::create_device_link(db); });
  ASSERT_TRUE(offer) << error_of(offer);
  auto joined = on(*b, [db = b->db, code = offer->code] { return dv::join_device_link(db, code); });
  ASSERT_TRUE(joined) << error_of(joined);
  auto sent = on(*a, [db = a->db, id = offer->linkId, code = std::get<std::string>(*joined)] {
    return dv::deliver_device_link(db, id, code);
  });
  ASSERT_TRUE(sent) << error_of(sent);
  // Taken before the poll, so the check below compares with what the device held and does not
  // assume that it held nothing.
  const auto token_before = storage::kv_setting_get(*b->db, "directory_session_token").value();
  {
    // The guard has its own block so that the database is unlocked again before the poll needs it.
    auto g = b->db->lock();
    // Refuses a single setting and lets the others through, so the restore fails partway. The
    // message of RAISE is what the test later looks for, to be sure that this failure, and no
    // earlier one, ended the restore.
    ASSERT_TRUE(g->exec("CREATE TRIGGER refuse_api BEFORE INSERT ON kvpf_settings WHEN NEW.key = 'api_base_url' "
                        "BEGIN SELECT RAISE(ABORT, 'api address refused'); END"));
  }
  auto restored = on(*b, [db = b->db] { return dv::poll_device_link_result(db); });
  EXPECT_NE(error_of(restored).find("api address refused"), std::string::npos) << error_of(restored);
  EXPECT_EQ(storage::kv_setting_get(*b->db, "directory_session_token").value(), token_before);
  EXPECT_EQ(storage::kv_setting_get(*b->db, "directory_account_id").value(), std::nullopt);
}

// Covers two defences in turn: a link that names another host waits for the user's consent, and a
// key replaced after joining is noticed by the giving device before it sends anything.
TEST_F(DeviceLinkTest, AKeySwappedByTheServiceGetsNothing) {
  auto a = giver();
  auto b = device(false, false);
  auto offer = on(*a, [db = a->db] { return dv::create_device_link(db); });
  ASSERT_TRUE(offer);
  // The scanned link names the stand-in's address: the user accepts it first.
  const std::string text = dv::device_link_url(offer->linkId, stand_in.api_url());
  // Counted before the join, so that a single request sent too early would show.
  const auto before = stand_in.api.requests().size();
  auto asked = on(*b, [db = b->db, text] { return dv::join_device_link(db, text); });
  ASSERT_TRUE(asked) << error_of(asked);
  ASSERT_TRUE(std::holds_alternative<dv::HostToConfirm>(*asked));
  EXPECT_EQ(std::get<dv::HostToConfirm>(*asked).base, stand_in.api_url());
  EXPECT_EQ(stand_in.api.requests().size(), before) << "nothing sent before the user accepted the host";
  // The third argument is the base the user accepted; with it the same link text now joins and
  // yields a check code.
  auto joined = on(*b, [db = b->db, text, base = stand_in.api_url()] { return dv::join_device_link(db, text, base); });
  ASSERT_TRUE(joined) << error_of(joined);
  const std::string code = std::get<std::string>(*joined);

  // Plays a service that puts its own key in place of the joining device's. The code shown on that
  // device still comes from its real key, so the giving device derives a different one from the
  // swapped key and refuses.
  auto other = core::crypto::generate_encryption_keys();
  service.replace_link_key(offer->linkId, nlohmann::json::parse(core::crypto::to_json(core::crypto::eph_pub_of(other.pub)).dump()));
  auto sent = on(*a, [db = a->db, id = offer->linkId, code] { return dv::deliver_device_link(db, id, code); });
  EXPECT_EQ(error_of(sent), "the waiting device's code has changed: compare the codes again");
  EXPECT_EQ(service.link(offer->linkId)->at("status"), "joined") << "nothing delivered";
}

// The steps build on each other with one offer: refused while throttled, then joined, then refused
// as used, then expired. Moving one would change the message the next one gets.
TEST_F(DeviceLinkTest, JoinRefusals) {
  auto a = giver();
  auto b = device(false, false);
  auto offer = on(*a, [db = a->db] { return dv::create_device_link(db); });
  ASSERT_TRUE(offer);
  auto join = [&](const std::string& text) {
    return error_of(on(*b, [db = b->db, text] { return dv::join_device_link(db, text); }));
  };
  const auto before = stand_in.api.requests().size();
  // Plain http to a public host. The wording is left open here; what counts is the refusal and the
  // unchanged number of requests.
  EXPECT_NE(join("kelvaran://link/x?a=http%3A%2F%2Fexample.org"), "(no error)");
  EXPECT_EQ(stand_in.api.requests().size(), before) << "an unusable base is refused before any request";
  // Blanks are trimmed first, so a code made of spaces alone is reported as empty and is not
  // looked up.
  EXPECT_EQ(join("   "), "empty code");
  EXPECT_EQ(join("ZZZZ-ZZZZ"), "unknown or expired code: display a new one on the other device");
  // Holds for one lookup: the next join is refused and the one after it succeeds, which also shows
  // that a throttled attempt does not use up the code.
  service.throttle_resolve();
  EXPECT_EQ(join(offer->code), "too many attempts: wait a few minutes");
  EXPECT_EQ(join(offer->code), "(no error)");
  EXPECT_EQ(join(offer->code), "this link has already been used: display a new one on the other device");
  service.expire_link(offer->linkId);
  // Joined by link id this time, so the message speaks of a link where the typed code above was
  // told of a code.
  EXPECT_EQ(join("kelvaran://link/" + offer->linkId), "unknown or expired link: start again from the other device");
}

// The typed code as a user might type it: lower case, spaces, I or L for 1
// and O for 0.
std::string as_typed(const std::string& code) {
  // "AB1C0DE2F3" becomes " aBlcO - De2F3 ": the 1 at even index 2 turns into 'l', the 0 into 'O',
  // the letters at indexes 0, 3 and 6 are lowered, and a dash follows the fifth character.
  std::string out;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '1') c = (i % 2) ? 'I' : 'l';
    else if (c == '0') c = 'O';
    // Runs after the replacement, so an 'I' or 'O' just put in can be lowered as well; 32 is the
    // distance between the ASCII cases.
    if (c >= 'A' && c <= 'Z' && i % 3 == 0) c = static_cast<char>(c + 32);
    out += c;
    if (i == 4) out += " - ";
  }
  return " " + out + " ";
}

// The roles are the reverse of a device link: the device that lacks the key opens the pairing and
// shows the code, and the one that holds the key types it in.
TEST_F(DeviceLinkTest, AccountKeyTransferWithTheTypedCode) {
  auto a = giver();
  auto b = device(true, false);
  auto offer = on(*b, [db = b->db] { return dv::create_key_pairing(db); });
  ASSERT_TRUE(offer) << error_of(offer);
  EXPECT_EQ(offer->code.size(), 10u);
  auto nothing_yet = on(*b, [db = b->db, id = offer->pairingId] { return dv::receive_paired_key(db, id); });
  ASSERT_TRUE(nothing_yet) << error_of(nothing_yet);
  EXPECT_FALSE(*nothing_yet);

  EXPECT_TRUE(dv::codes_match(as_typed(offer->code), offer->code)) << as_typed(offer->code);
  std::string wrong = offer->code;
  // Changes the last of the ten characters to one it surely is not: 'Z', or 'Y' if it was 'Z'
  // already.
  wrong[9] = wrong[9] == 'Z' ? 'Y' : 'Z';
  auto refused = on(*a, [db = a->db, wrong, fp = key.fingerprint] { return dv::deliver_key_to_pairing(db, wrong, fp); });
  EXPECT_EQ(error_of(refused), "pairing code not found or expired");
  auto sent = on(*a, [db = a->db, typed = as_typed(offer->code), fp = key.fingerprint] {
    return dv::deliver_key_to_pairing(db, typed, fp);
  });
  ASSERT_TRUE(sent) << error_of(sent);

  auto got = on(*b, [db = b->db, id = offer->pairingId] { return dv::receive_paired_key(db, id); });
  ASSERT_TRUE(got) << error_of(got);
  ASSERT_TRUE(*got);
  EXPECT_EQ((*got)->fingerprint, key.fingerprint);
  EXPECT_EQ(storage::transfer_identities_load(*b->db)->size(), 1u);
  // Receiving the key ends the pairing on both sides: it is deleted once at the service, and its
  // secret is no longer pending here.
  EXPECT_EQ(service.pairing_deletes(), 1u);
  EXPECT_FALSE(dv::key_pairing_pending(offer->pairingId));
  // The device now holds the account key and synchronises.
  EXPECT_TRUE(b->run().value());
}

// The pending list is read whole: one entry that does not read refuses the
// answer, and the key goes to no pairing, not even the one the code names.
TEST_F(DeviceLinkTest, APendingListWithABrokenEntryDeliversNothing) {
  auto a = giver();
  auto b = device(true, false);
  auto offer = on(*b, [db = b->db] { return dv::create_key_pairing(db); });
  ASSERT_TRUE(offer) << error_of(offer);
  // This entry has no ephPub. It stands beside the good pairing, which the typed code does name,
  // so a reader that skipped bad entries would have delivered.
  service.add_pending_entry({{"pairingId", "pair-old"}, {"createdAt", "2026-01-01T00:00:00Z"}});
  auto sent = on(*a, [db = a->db, code = offer->code, fp = key.fingerprint] {
    return dv::deliver_key_to_pairing(db, code, fp);
  });
  // Compared up to the column number, which depends on the length of the service's answer.
  EXPECT_TRUE(error_of(sent).starts_with("unreadable directory response: missing field `ephPub` at line 1 column "))
      << error_of(sent);
  ASSERT_TRUE(service.pairing(offer->pairingId));
  EXPECT_TRUE((*service.pairing(offer->pairingId))["envelope"].is_null()) << "nothing delivered";
}

// An envelope that does not open leaves the pairing's secret for another
// attempt; a key that is not the account's is refused and the pairing stays.
TEST_F(DeviceLinkTest, ReceivedKeysThatFailAreNotStored) {
  auto a = giver();
  auto b = device(true, false);
  auto offer = on(*b, [db = b->db] { return dv::create_key_pairing(db); });
  ASSERT_TRUE(offer) << error_of(offer);
  // Receives as the device that opened the pairing; it is called once for each envelope put in
  // place below.
  auto receive = [&] { return on(*b, [db = b->db, id = offer->pairingId] { return dv::receive_paired_key(db, id); }); };

  // "AAAA" is valid base64 but decodes to three bytes, far too short for a key, so the envelope
  // cannot open.
  service.set_pairing_envelope(offer->pairingId, {{"ephX25519", "AAAA"}, {"mlkemCt", "AAAA"}, {"nonce", "AAAA"},
                                                  {"ciphertext", "AAAA"}, {"fingerprint", "x"}});
  auto damaged = receive();
  EXPECT_NE(error_of(damaged), "(no error)");
  EXPECT_TRUE(dv::key_pairing_pending(offer->pairingId)) << "kept for the next attempt";

  // Another identity of the giving device, not the account's key.
  auto stranger = account_key(90);
  stranger.email = "other@example.org";
  // Computed from the identity as it stands after the new email, so the stranger is consistent in
  // itself and is refused for not being the account's key.
  stranger.fingerprint = core::crypto::identity_fingerprint(identity_of(stranger));
  ASSERT_TRUE(storage::transfer_identity_save(*a->db, stranger));
  // Takes the damaged envelope away, so the pairing is waiting again and the giving device can
  // deliver to it.
  service.set_pairing_envelope(offer->pairingId, nullptr);
  auto sent = on(*a, [db = a->db, code = offer->code, fp = stranger.fingerprint] {
    return dv::deliver_key_to_pairing(db, code, fp);
  });
  // The giving device sends the identity it was asked to send; it is the receiving one that checks
  // it against the account.
  ASSERT_TRUE(sent) << error_of(sent);
  EXPECT_EQ(error_of(receive()), "received key unknown to the account — transfer rejected");
  EXPECT_TRUE(storage::transfer_identities_load(*b->db)->empty());
  // A refused key does not end the pairing: nothing is deleted at the service, so the right key
  // can still be sent.
  EXPECT_EQ(service.pairing_deletes(), 0u);
  EXPECT_TRUE(service.pairing(offer->pairingId));
}

TEST(TypedCodes, FoldedThenComparedWhole) {
  struct Case {
    const char* typed;
    const char* expected;
    bool match;
  } cases[] = {
      {"ab1c0-de2f3", "AB1C0DE2F3", true},
      {"AB IC O DE2F3", "AB1C0DE2F3", true},
      {"abLcO de2f3", "AB1C0DE2F3", true},
      {"AB1C0DE2F", "AB1C0DE2F3", false},
      {"AB1C0DE2F33", "AB1C0DE2F3", false},
      {"", "", false},
      {"AB1C0DE2F4", "AB1C0DE2F3", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dv::codes_match(c.typed, c.expected), c.match) << c.typed;
}

}  // namespace
}  // namespace kelv::test::sync
