// Answers of the maker's services, OAuth tokens, transfer records, sync
// records and the device bundle.
#include <gtest/gtest.h>

#include "core/records/directory.h"
#include "core/records/oauth.h"
#include "core/records/service.h"
#include "core/records/sync.h"
#include "core/records/transfer.h"
#include "record_case.h"
#include "shim/clock.h"

namespace kelv::core::records {
namespace {

using testing::from_text;
using testing::from_tree;
using testing::ReadCase;

// A row holds a label, a reader, the input and the outcome as text: "ok" with the record written
// back, or "err" with the message and its position. A missing member is reported at the closing
// brace, so {"email":"e"} without verified fails at column 13. An array is matched by declaration
// order: ["e","t",true] suits AddAddressResult, whose second member is verifyToken, but fails at
// column 8 for ResendResult, where codeSent comes second. Some records let an array end early, as
// ResolvedLink does with ["u",2]; GoogleToken refuses three nulls for its four members.
const ReadCase kReads[] = {
    // Web API answers
    {"counter without unlimited", from_text<Counter>, R"({"used":1,"limit":-5,"resetAt":3})",
     R"(ok {"used":1,"limit":-5,"resetAt":3,"unlimited":false})"},
    {"usage counter without resetAt", from_text<Usage>, R"({"images":{"used":1,"limit":2},"linkResolves":[1,2,3]})",
     "err missing field `resetAt` at line 1 column 30"},
    {"used 3.0", from_text<Counter>, R"({"used":3.0})", "err invalid type: floating point `3.0`, expected i64 at line 1 column 11"},
    {"hops -1", from_text<ResolvedLink>, R"({"url":"u","hops":-1})", "err invalid value: integer `-1`, expected u32 at line 1 column 20"},
    {"phishing null", from_text<ResolvedLink>, R"({"url":"u","hops":0,"phishing":null})",
     R"(ok {"url":"u","hops":0,"phishing":null})"},
    {"resolved link array of two", from_text<ResolvedLink>, R"(["u",2])", R"(ok {"url":"u","hops":2,"phishing":null})"},
    {"pairings null", from_text<Wrap>, R"({"pairings":null})", "err invalid type: null, expected a sequence at line 1 column 16"},
    {"published as text", from_text<Published>, R"({"published":"true"})",
     "err invalid type: string \"true\", expected a boolean at line 1 column 19"},
    {"health one-element array too short", from_text<Health>, "[]",
     "err invalid length 0, expected struct Health with 1 element at line 1 column 2"},
    {"health with extra key", from_text<Health>, R"({"version":"1.2","time":5})", R"(ok {"version":"1.2"})"},
    // Autoconfiguration
    {"config with the three texts", from_text<MailConfig>, R"({"domain":"d","source":"ispdb","status":"ok"})",
     R"(ok {"domain":"d","oidc":null,"imap":[],"pop3":[],"smtp":[],"source":"ispdb","status":"ok","trace":[]})"},
    {"imap null", from_text<MailConfig>, R"({"imap":null})", "err invalid type: null, expected a sequence at line 1 column 12"},
    {"port 70000", from_text<MailConfig>,
     R"({"imap":[{"protocol":"imap","host":"h","port":70000,"security":"ssl","auth":"x"}]})",
     "err invalid value: integer `70000`, expected u16 at line 1 column 51"},
    {"scopes as array", from_text<AcOidc>, R"({"issuer":"i","scopes":[]})",
     "err invalid type: sequence, expected a string at line 1 column 23"},
    {"server without auth", from_text<MailConfig>,
     R"({"smtp":[{"protocol":"smtp","host":"h","port":25,"security":"none"}]})",
     "err missing field `auth` at line 1 column 67"},
    {"config array with the domain only", from_text<MailConfig>, R"(["d"])",
     "err invalid length 5, expected struct MailConfig with 8 elements at line 1 column 5"},
    {"config followed by text", from_text<MailConfig>, "{\"domain\":\"d\",\"source\":\"s\",\"status\":\"s\"} \n x",
     "err trailing characters at line 2 column 2"},
    // Update offers
    {"update without nolv", from_text<UpdateResponse>, R"({"version":"1","url":"u","signature":"s"})",
     "err missing field `nolv` at line 1 column 41"},
    {"update nolv null", from_text<UpdateResponse>, R"({"nolv":null})",
     "err invalid type: null, expected struct NolvExtension at line 1 column 12"},
    {"nolv without mandatory", from_text<NolvExtension>, R"({"schema":"1","sha256":"x"})",
     "err missing field `mandatory` at line 1 column 27"},
    {"size -1", from_text<Download>, R"({"url":"u","size":-1})", "err invalid value: integer `-1`, expected u64 at line 1 column 20"},
    {"size 1024.0", from_text<Download>, R"({"url":"u","size":1024.0})",
     "err invalid type: floating point `1024.0`, expected u64 at line 1 column 24"},
    {"update array of one", from_text<UpdateResponse>, R"(["1.0"])",
     "err invalid length 3, expected struct UpdateResponse with 6 elements at line 1 column 7"},
    // OAuth
    {"tokens in another order", from_text<OAuthTokens>, R"({"expiresAt":5,"accessToken":"a","refreshToken":"r","provider":"google"})",
     R"(ok {"provider":"google","refreshToken":"r","accessToken":"a","expiresAt":5})"},
    {"tokens without expiresAt", from_text<OAuthTokens>, R"({"provider":"g","refreshToken":"r","accessToken":"a"})",
     "err missing field `expiresAt` at line 1 column 53"},
    {"tokens as array of four", from_text<OAuthTokens>, R"(["microsoft","r","a",-1])",
     R"(ok {"provider":"microsoft","refreshToken":"r","accessToken":"a","expiresAt":-1})"},
    {"tokens as array of three", from_text<OAuthTokens>, R"(["microsoft","r","a"])",
     "err invalid length 3, expected struct OAuthTokens with 4 elements at line 1 column 21"},
    {"google expires_in 3599.0", from_text<GoogleToken>, R"({"expires_in":3599.0})",
     "err invalid type: floating point `3599.0`, expected i64 at line 1 column 20"},
    {"google expires_in as text", from_text<GoogleToken>, R"({"expires_in":"3599"})",
     "err invalid type: string \"3599\", expected i64 at line 1 column 20"},
    {"google array of three", from_text<GoogleToken>, R"([null,null,null])",
     "err invalid length 3, expected struct GoogleToken with 4 elements at line 1 column 16"},
    {"microsoft array of two", from_text<MsToken>, R"([null,null])",
     "err invalid length 3, expected struct MsToken with 4 elements at line 1 column 11"},
    {"source without optional members", from_text<Source>, R"({"id":"1","label":"l","url":"u","username":"n","books":[],"x":1})",
     R"(ok {"id":"1","label":"l","url":"u","username":"n","accountId":null,"books":[],"lastSync":null,"lastCount":null,"lastError":null})"},
    {"source without books", from_text<Source>, R"({"id":"1","label":"l","url":"u","username":"n"})",
     "err missing field `books` at line 1 column 47"},
    {"source array of eight", from_text<Source>, R"(["1","l","u","n",null,[],null,null])",
     "err invalid length 8, expected struct Source with 10 elements at line 1 column 35"},
    {"source negative lastCount", from_text<Source>, R"({"lastCount":-1})",
     "err invalid value: integer `-1`, expected u64 at line 1 column 15"},
    // Sync records
    {"state with since and items", from_text<sync::State>, R"({"since":5,"items":{}})", R"(ok {"since":5,"keyId":"","items":{}})"},
    {"state with since alone", from_text<sync::State>, R"({"since":5})", "err missing field `items` at line 1 column 11"},
    {"state items as array", from_text<sync::State>, R"({"since":5,"items":[]})",
     "err invalid type: sequence, expected a map at line 1 column 19"},
    {"state array of one", from_text<sync::State>, "[1]", "err invalid length 2, expected struct State with 3 elements at line 1 column 3"},
    {"state items order", from_text<sync::State>,
     R"({"since":0,"items":{"b/1":{"itemId":"1","hash":"h","version":2},"B/1":["1","h",1],"a/1":["1","h",3]}})",
     R"(ok {"since":0,"keyId":"","items":{"B/1":{"itemId":"1","hash":"h","version":1},"a/1":{"itemId":"1","hash":"h","version":3},"b/1":{"itemId":"1","hash":"h","version":2}}})"},
    {"state empty array", from_text<sync::State>, "[]", "err invalid length 0, expected struct State with 3 elements at line 1 column 2"},
    {"state entry as a number", from_text<sync::State>, R"({"since":0,"items":{"a/1":7}})",
     "err invalid type: integer `7`, expected struct Known at line 1 column 27"},
    {"known version 1.0", from_text<sync::Known>, R"(["i","h",1.0])",
     "err invalid type: floating point `1.0`, expected i64 at line 1 column 12"},
    {"known array of two", from_text<sync::Known>, R"(["i","h"])",
     "err invalid length 2, expected struct Known with 3 elements at line 1 column 9"},
    {"plain as a string", from_text<sync::Plain>, R"("x")", "err invalid type: string \"x\", expected struct Plain at line 1 column 3"},
    {"plain with null data", from_text<sync::Plain>, R"({"collection":"prefs","id":"p","data":null})",
     R"(ok {"collection":"prefs","id":"p","data":null})"},
    {"plain without data", from_text<sync::Plain>, R"({"collection":"prefs","id":"p"})",
     "err missing field `data` at line 1 column 31"},
    {"key info negative batchMax", from_text<proxy::KeyInfo>, R"({"weekStart":-1,"publicKey":"k","batchMax":-1})",
     "err invalid value: integer `-1`, expected u64 at line 1 column 45"},
    {"pending without tried", from_text<autoverify::PendingMap>,
     R"({"a@b":{"email":"a@b","sender":"s","baseUrl":"u","requestedAt":1,"nonce":null}})",
     R"(ok {"a@b":{"email":"a@b","sender":"s","baseUrl":"u","requestedAt":1,"nonce":null,"tried":[]}})"},
    {"pending tried null", from_text<autoverify::Pending>, R"({"tried":null})",
     "err invalid type: null, expected a sequence at line 1 column 13"},
    {"pending without email and sender", from_text<autoverify::Pending>, R"({"baseUrl":"u","requestedAt":1})",
     "err missing field `email` at line 1 column 31"},
    {"sync item without content", from_text<sync::SyncItemOut>, R"(["prefs","p",3])",
     R"(ok {"collection":"prefs","itemId":"p","version":3,"ciphertext":null,"deleted":false})"},
    {"sync item deleted null", from_text<sync::SyncItemOut>, R"({"collection":"c","itemId":"i","version":1,"deleted":null})",
     "err invalid type: null, expected a boolean at line 1 column 57"},
    {"sync item of two", from_text<sync::SyncItemOut>, R"(["prefs","p"])",
     "err invalid length 2, expected struct SyncItemOut with 5 elements at line 1 column 13"},
    {"page without version", from_text<sync::SyncPage>, R"({"items":[]})", "err missing field `version` at line 1 column 12"},
    {"page version as text", from_text<sync::SyncPage>, R"({"version":"12","items":[]})",
     "err invalid type: string \"12\", expected i64 at line 1 column 15"},
    // Transfer keys and package header
    {"eph pub as array", from_text<EphPub>, R"(["A","B"])", R"(ok {"x25519":"A","mlkem768":"B"})"},
    {"eph pub as one-element array", from_text<EphPub>, R"(["A"])",
     "err invalid length 1, expected struct EphPub with 2 elements at line 1 column 5"},
    {"envelope fingerprint null", from_text<Envelope>, R"({"ephX25519":"","mlkemCt":"","nonce":"","ciphertext":"","fingerprint":null})",
     "err invalid type: null, expected a string at line 1 column 74"},
    {"envelope nonce twice", from_text<Envelope>, R"({"nonce":"a","nonce":"b"})", "err duplicate field `nonce` at line 1 column 20"},
    {"bundle without mlkem768", from_text<PublicBundle>,
     R"({"email":"e","fingerprint":"f","encryption":{"x25519":"x"},"signing":["e","m"],"selfSig":"s"})",
     "err missing field `mlkem768` at line 1 column 58"},
    {"link status ephPub as number", from_text<LinkStatus>, R"({"status":"joined","ephPub":5})",
     "err invalid type: integer `5`, expected struct EphPub at line 1 column 29"},
    {"link result delivered alone", from_text<LinkResult>, R"(["delivered"])",
     R"(ok {"status":"delivered","sealed":null,"sessionToken":null,"accountId":null})"},
    {"pairing state of two", from_text<PairingState>, R"([["x","m"],null])",
     "err invalid length 2, expected struct PairingState with 3 elements at line 1 column 16"},
    {"pairing state without createdAt", from_text<PairingState>, R"({"ephPub":["x","m"],"sealed":null})",
     "err missing field `createdAt` at line 1 column 34"},
    {"link result without status", from_text<LinkResult>, R"({"sessionToken":"t"})",
     "err missing field `status` at line 1 column 20"},
    {"key outcome restored", from_text<KeyBackupOutcome>, R"({"status":"restored","restored":3})",
     R"(ok {"status":"restored","message":null,"restored":3})"},
    {"key outcome error with its text", from_text<KeyBackupOutcome>, R"({"status":"error","message":"x"})",
     R"(ok {"status":"error","message":"x","restored":0})"},
    {"key outcome unknown status", from_text<KeyBackupOutcome>, R"({"status":"kept"})",
     "err unknown variant `kept`, expected one of `none`, `saved`, `restored`, `error` at line 1 column 16"},
    {"login token null", from_text<LoginResult>, R"({"token":null,"accountId":"a"})",
     "err invalid type: null, expected a string at line 1 column 13"},
    {"signup minimal", from_text<SignupResult>, R"({"accountId":"a","email":"e"})",
     R"(ok {"accountId":"a","email":"e","verifyToken":null,"codeSent":false,"sender":null,"autoVerify":false})"},
    {"codeSent as 1", from_text<ResendResult>, R"({"email":"e","codeSent":1})",
     "err invalid type: integer `1`, expected a boolean at line 1 column 25"},
    {"resend from text,text,true", from_text<ResendResult>, R"(["e","t",true])",
     "err invalid type: string \"t\", expected a boolean at line 1 column 8"},
    {"add address from text,text,true", from_text<AddAddressResult>, R"(["e","t",true])",
     R"(ok {"email":"e","verifyToken":"t","codeSent":true,"sender":null,"autoVerify":false})"},
    {"signup array before verifyToken", from_text<SignupResult>, R"(["a","e"])",
     "err invalid length 2, expected struct SignupResult with 6 elements at line 1 column 9"},
    {"lookup without devices", from_text<LookupResult>, R"({"email":"e","bundles":[]})",
     "err missing field `devices` at line 1 column 26"},
    {"lookup with nothing published", from_text<LookupResult>, R"({"email":"e","bundles":[],"devices":[]})",
     R"(ok {"email":"e","bundles":[],"devices":[]})"},
    {"lookup with keys of its own at every level", from_text<LookupResult>,
     R"({"email":"e","v":2,"bundles":[{"email":"e","fingerprint":"f","encryption":{"x25519":"x","mlkem768":"m","n":1},)"
     R"("signing":{"ed25519":"s","mldsa65":"d"},"selfSig":"g","extra":[1]}],"devices":[{"fingerprint":"F","label":"L","seen":null}]})",
     R"(ok {"email":"e","bundles":[{"email":"e","fingerprint":"f","encryption":{"x25519":"x","mlkem768":"m"},)"
     R"("signing":{"ed25519":"s","mldsa65":"d"},"selfSig":"g"}],"devices":[{"fingerprint":"F","label":"L"}]})"},
    {"login without token", from_text<LoginResult>, R"({"accountId":"a"})",
     "err missing field `token` at line 1 column 17"},
    {"login token twice", from_text<LoginResult>, R"({"token":"t","token":"u","accountId":"a"})",
     "err duplicate field `token` at line 1 column 20"},
    {"verify without verified", from_text<VerifyResult>, R"({"email":"e"})",
     "err missing field `verified` at line 1 column 13"},
    {"verify refused", from_text<VerifyResult>, R"({"email":"e","verified":false})",
     R"(ok {"email":"e","verified":false})"},
    {"codeSent as a text", from_text<AddAddressResult>, R"({"email":"e","codeSent":"true"})",
     "err invalid type: string \"true\", expected a boolean at line 1 column 30"},
    {"signup with keys of its own", from_text<SignupResult>,
     R"({"accountId":"a","plan":{"x":1},"email":"e","codeSent":true,"sender":"s@x"})",
     R"(ok {"accountId":"a","email":"e","verifyToken":null,"codeSent":true,"sender":"s@x","autoVerify":false})"},
};

TEST(ServiceRecordsRead, Table) {
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run shows the full set
  // of rows that changed, named by their labels.
  for (const auto& c : kReads) EXPECT_EQ(c.run(c.input), c.expected) << c.what;
}

TEST(PackageHeader, SigAndManifestRules) {
  const std::string bundle =
      R"({"email":"e","fingerprint":"f","encryption":{"x25519":"x","mlkem768":"m"},"signing":{"ed25519":"e","mldsa65":"d"},"selfSig":"s"})";
  // The checksum name "a" is given twice on purpose, and the check on the parsed map below shows
  // which value wins.
  const std::string manifest = R"({"version":1,"created_at":"t","payload":{"filename":"f","is_archive":false,"checksums":{"b":"2","a":"1","a":"3"}}})";
  // The tail lands after the manifest and before the closing brace, so a tail that adds a member
  // has to begin with its own comma.
  auto header = [&](const std::string& tail) {
    return R"({"version":2,"createdAt":"c","sender":)" + bundle +
           R"(,"recipients":[],"payloadNonce":"n","payloadSha256":"h","manifest":)" + manifest + tail + "}";
  };
  // The span views the string's own bytes without copying them, so the string has to stay alive
  // while the span is in use.
  auto bytes = [](const std::string& s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  const auto h1 = header("");
  auto without = parse_header_v2(bytes(h1));
  ASSERT_TRUE(without) << without.error().text();
  EXPECT_FALSE(without->sig);
  // In a map a repeated name is no error and the later value replaces the earlier one, so "a" ends
  // as "3". A repeated record member is refused instead, as the two sig members below show.
  EXPECT_EQ(without->manifest.payload.checksums, (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));
  EXPECT_FALSE(without->manifest.payload.original_files);
  // An explicit null reads the same as a member that is left out.
  const auto h2 = header(R"(,"sig":null)");
  EXPECT_FALSE(parse_header_v2(bytes(h2))->sig);
  // Names are matched by exact case. "Sig" is an unknown member and is skipped together with its
  // value, which would not do as a signature pair anyway.
  const auto h3 = header(R"(,"Sig":{"ed25519":1})");
  EXPECT_FALSE(parse_header_v2(bytes(h3))->sig);
  // The null counts as the first occurrence, so the second sig is a duplicate even though no
  // signature had been stored yet.
  const auto h4 = header(R"(,"sig":null,"sig":["a","b"])");
  auto twice = parse_header_v2(bytes(h4));
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message, "duplicate field `sig`");
  std::string bad_utf8 = h1;
  // The three characters of the value "c", quotes included, are replaced. 0xC3 opens a two-byte
  // UTF-8 sequence that 0x28 cannot continue, so the text fails at the encoding, not at a member.
  bad_utf8.replace(bad_utf8.find("\"c\""), 3, "\"\xC3\x28\"");
  auto invalid = parse_header_v2(bytes(bad_utf8));
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().message, "invalid unicode code point");
  // The manifest spells this member created_at while the header around it uses createdAt. The
  // other spelling is skipped as unknown, and the member is then reported as missing.
  auto renamed = parse_manifest(R"({"version":1,"createdAt":"t","payload":{"filename":"f","is_archive":true,"checksums":{}}})");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().message, "missing field `created_at`");
  // The reader must reach the end of the text: a second value after a complete manifest is an
  // error, even if it is valid JSON itself.
  EXPECT_EQ(parse_manifest(manifest + " {}").error().message, "trailing characters");
  // 4294967295 is the largest u32, so the version sits right at its limit. In the array form of
  // payload the third place is original_files, between is_archive and checksums.
  auto files = parse_manifest(R"({"version":4294967295,"created_at":"t","payload":["f",true,[],{}]})");
  ASSERT_TRUE(files) << files.error().text();
  // An empty list that was given is kept as an empty list, distinct from the absent value seen
  // earlier when the member was left out.
  EXPECT_EQ(files->payload.original_files, std::vector<std::string>{});
  // A value of the wrong type stops the read at once, so this is reported ahead of the created_at
  // and payload members that the text also lacks.
  EXPECT_EQ(parse_manifest(R"({"version":"2"})").error().message, "invalid type: string \"2\", expected u32");
  EXPECT_EQ(parse_manifest(R"({"payload":{"is_archive":1}})").error().message, "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(parse_manifest(R"({"payload":{"checksums":{"a":5}}})").error().message, "invalid type: integer `5`, expected a string");
  // The array form needs its eighth place for sig, though the object form may leave sig out. Seven
  // elements are refused here, where the same content as an object was accepted.
  std::string seven = "[2,\"c\"," + bundle + ",[],\"n\",\"h\"," + manifest + "]";
  EXPECT_EQ(parse_header_v2(bytes(seven)).error().message, "invalid length 7, expected struct HeaderV2 with 8 elements");
  // The eight members are read first, with null as sig, and the ninth element is then left over.
  // Too many elements therefore give "trailing characters" and not "invalid length".
  std::string nine = "[2,\"c\"," + bundle + ",[],\"n\",\"h\"," + manifest + ",null,1]";
  EXPECT_EQ(parse_header_v2(bytes(nine)).error().message, "trailing characters");
}

TEST(PackageHeader, PublicBundleBytesInDeclarationAndNameOrder) {
  // The braces fill the members in declaration order: the two key pairs are encryption, with
  // x25519 before mlkem768, and signing, with ed25519 before mldsa65.
  PublicBundle b{"e", "F", {"X", "M"}, {"E", "D"}, "S"};
  EXPECT_EQ(write_json(b),
            R"({"email":"e","fingerprint":"F","encryption":{"x25519":"X","mlkem768":"M"},"signing":{"ed25519":"E","mldsa65":"D"},"selfSig":"S"})");
  // Sorting reaches the nested objects too, so mlkem768 moves ahead of x25519, and selfSig comes
  // before signing because "e" sorts before "i". Anything computed over these bytes depends on
  // which of the two writers made them.
  EXPECT_EQ(write_json_tree(b),
            R"({"email":"e","encryption":{"mlkem768":"M","x25519":"X"},"fingerprint":"F","selfSig":"S","signing":{"ed25519":"E","mldsa65":"D"}})");
  // An empty fingerprint is still written as a member with empty text. Leaving it out would change
  // the bytes and make the result unreadable as an Envelope.
  EXPECT_EQ(write_json_tree(Envelope{"a", "b", "c", "d", ""}),
            R"({"ciphertext":"d","ephX25519":"a","fingerprint":"","mlkemCt":"b","nonce":"c"})");
}

TEST(KeyBackup, EnvelopeAndPayload) {
  // The extra "version" member is unknown to the envelope and is skipped; the format number is
  // read from "v".
  const std::string full = R"({"v":1,"kdf":"scrypt","logN":16,"r":8,"p":1,"salt":"s","nonce":"n","ct":"c","version":9})";
  EXPECT_TRUE(key_backup::parse_key_backup_envelope(full));
  // Both v and ct are absent here. The error names the one declared first.
  EXPECT_EQ(key_backup::parse_key_backup_envelope(R"({"kdf":"scrypt","logN":16,"r":8,"p":1,"salt":"s","nonce":"n"})").error().message,
            "missing field `v`");
  // "logn" is not "logN", so it is skipped as unknown. The message still names v, because missing
  // members are reported in declaration order.
  EXPECT_EQ(key_backup::parse_key_backup_envelope(R"({"logn":16})").error().message, "missing field `v`");
  // A whole number outside the range is an "invalid value": logN is a u8 and ends at 255. A text
  // or a fraction in the place of a number is an "invalid type", as the next two checks show.
  EXPECT_EQ(key_backup::parse_key_backup_envelope(R"({"logN":300})").error().message, "invalid value: integer `300`, expected u8");
  EXPECT_EQ(key_backup::parse_key_backup_envelope(R"({"r":"8"})").error().message, "invalid type: string \"8\", expected u32");
  EXPECT_EQ(key_backup::parse_key_backup_envelope(R"({"p":1.5})").error().message, "invalid type: floating point `1.5`, expected u32");
  // The array order is v, kdf, logN, r, p, salt, nonce, ct. The shorter array after this one stops
  // at the nonce and so has no ciphertext.
  EXPECT_TRUE(key_backup::parse_key_backup_envelope(R"([1,"scrypt",16,8,1,"s","n","c"])"));
  EXPECT_EQ(key_backup::parse_key_backup_envelope(R"([1,"scrypt",16,8,1,"s","n"])").error().message,
            "invalid length 7, expected struct Envelope with 8 elements");
  auto payload = [](std::string_view s) {
    return key_backup::parse_backup_payload(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  };
  // A backup with no identities is a valid payload, but the list itself has to be present, as the
  // next check shows.
  EXPECT_TRUE(payload(R"({"identities":[]})"));
  EXPECT_EQ(payload("{}").error().message, "missing field `identities`");
  // Key material is carried as arrays of byte values, so a text is refused whatever it holds.
  EXPECT_EQ(payload(R"({"identities":[{"email":"e","createdAt":"t","x25519":"AAAA","mlkem":[],"ed25519":[],"mldsa":[]}]})").error().message,
            "invalid type: string \"AAAA\", expected a sequence");
  // The elements are u8, so 255 is the largest accepted. The read stops at 256 and does not get as
  // far as the key members that are missing here.
  EXPECT_EQ(payload(R"({"identities":[{"email":"e","createdAt":"t","x25519":[256]}]})").error().message,
            "invalid value: integer `256`, expected u8");
  // An identity uses createdAt, the opposite of the package manifest, which uses created_at.
  // Mixing up the two spellings makes the member count as missing.
  EXPECT_EQ(payload(R"({"identities":[{"email":"e","created_at":"t","x25519":[],"mlkem":[],"ed25519":[],"mldsa":[]}]})").error().message,
            "missing field `createdAt`");
}

TEST(DeviceBundle, ReadWriteAndOpen) {
  auto open = [](std::string_view s) {
    return open_device_bundle_text(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  };
  const std::string empty = R"({"version":1,"directoryBaseUrl":"","identities":[],"accounts":[],"signatures":[]})";
  auto b = open(empty);
  ASSERT_TRUE(b) << b.error().text();
  // prefs may be left out of the object. It is then absent in the record and comes back as an
  // explicit null when the bundle is written, so reading and writing do not reproduce the input
  // bytes.
  EXPECT_FALSE(b->prefs);
  EXPECT_EQ(write_json(*b), R"({"version":1,"directoryBaseUrl":"","identities":[],"accounts":[],"signatures":[],"prefs":null})");
  // The content is read first and the version judged afterwards. A well-formed bundle with version
  // 2 therefore gets the request to update, without the "link content" prefix that read errors
  // carry.
  EXPECT_EQ(open(R"({"version":2,"directoryBaseUrl":"","identities":[],"accounts":[],"signatures":[]})").error().text(1),
            "link version 2 not supported: update Kelvaran");
  // 256 does not fit the u8 version, so this fails as a read error before the version can be
  // judged. The column is that of the last digit: {"version":256 is 14 characters long.
  EXPECT_EQ(open(R"({"version":256})").error().text(0),
            "contenu de liaison : invalid value: integer `256`, expected u8 at line 1 column 14");
  // In the array form prefs needs its place, unlike in the object form: five elements are refused
  // and the six of the next check are accepted.
  EXPECT_EQ(open(R"([1,"",[],[],[]])").error().text(1),
            "link content: invalid length 5, expected struct DeviceBundle with 6 elements at line 1 column 15");
  EXPECT_TRUE(open(R"([1,"",[],[],[],"p"])"));
  // The bundle text is 81 characters long, so after one space the stray x stands at column 83.
  EXPECT_EQ(open(empty + " x").error().text(2), "Inhalt der Verknüpfung: trailing characters at line 1 column 83");
  // pop3 may be left out of an account, as the account in the next check does, but a null in its
  // place is refused. A writer must therefore omit the member when there are no such options.
  EXPECT_EQ(open(R"({"accounts":[{"account":{"pop3":null}}]})").error().text(1),
            "link content: invalid type: null, expected struct Pop3Options at line 1 column 36");
  // The comparison stops after "ok ", so this check shows that the short account is accepted
  // without fixing how its defaults are written.
  EXPECT_EQ(from_text<BundledAccount>(
                R"({"account":{"id":"a","email":"e","imapHost":"i","imapPort":1,"imapSecurity":"ssl","smtpHost":"s","smtpPort":2,"smtpSecurity":"ssl","createdAt":0},"password":""})")
                .substr(0, 3),
            "ok ");
  // The byte lists are x25519, mlkem, ed25519 and mldsa in that order. They are written as plain
  // numbers, and an empty list still appears as [].
  IdentitySeeds seeds{"e", "t", {0, 17, 255}, {}, {}, {}};
  EXPECT_EQ(write_json(seeds), R"({"email":"e","createdAt":"t","x25519":[0,17,255],"mlkem":[],"ed25519":[],"mldsa":[]})");
  // None of the four seeds has a valid size at this point, yet the X25519 one is named: it is
  // checked before the others and the first failure ends the check.
  EXPECT_EQ(check_identity_seeds(seeds).error().text(1), "X25519 seed has an invalid size");
  // The sizes accepted at the end are 32, 64, 32 and 32 bytes. The ML-DSA seed is first made one
  // byte too long, so it alone is wrong, and then cut back to pass.
  seeds.x25519.assign(32, 1);
  seeds.mlkem.assign(64, 2);
  seeds.ed25519.assign(32, 3);
  seeds.mldsa.assign(33, 4);
  EXPECT_EQ(check_identity_seeds(seeds).error().text(0), "graine ML-DSA de taille invalide");
  seeds.mldsa.resize(32);
  EXPECT_TRUE(check_identity_seeds(seeds));
}

TEST(Services, ErrorCodeAutoconfigAndIssuers) {
  EXPECT_EQ(api_error_code(429, R"({"error":"rate_limited"})"), "rate_limited");
  // A body that is not JSON, or whose error is not a text, falls back to "http_" and the status
  // number. Callers thus get a code to compare even from a proxy's HTML page.
  EXPECT_EQ(api_error_code(502, "<html>"), "http_502");
  EXPECT_EQ(api_error_code(500, R"({"error":5})"), "http_500");
  // An empty text is still a text, so it is returned as it stands and the fallback to http_400
  // does not apply.
  EXPECT_EQ(api_error_code(400, R"({"error":""})"), "");

  // "TLS" is another word for Security::Ssl, not a value of its own.
  EXPECT_EQ(parse_security("TLS"), Security::Ssl);
  EXPECT_EQ(parse_security("StartTLS"), Security::Starttls);
  EXPECT_EQ(parse_security("none"), Security::None);
  // An unknown word gives no value rather than Security::None, which keeps it apart from a server
  // that really says "none".
  EXPECT_EQ(parse_security(""), std::nullopt);
  EXPECT_EQ(parse_security("plain"), std::nullopt);
  // Matching does not ignore case throughout: "none" is known but "NONE" is not, although
  // "StartTLS" and "TLS" are accepted as written above.
  EXPECT_EQ(parse_security("NONE"), std::nullopt);

  // The imap list, third in the braces, is empty while pop3 and smtp have one server each. The
  // choice must therefore fall to POP3 and read "SSL" in capitals.
  MailConfig c{"d", std::nullopt, {}, {{"pop3", "p", 995, "SSL", "x"}}, {{"smtp", "s", 587, "starttls", "x"}}, "ispdb", "ok", {}};
  auto choice = choose_autoconfig_servers(c);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->protocol, IncomingProtocol::Pop3);
  EXPECT_EQ(choice->outgoingSecurity, Security::Starttls);
  // With the one outgoing server unreadable there is no choice at all, even though the incoming
  // server is still usable.
  c.smtp[0].security = "weird";
  EXPECT_FALSE(choose_autoconfig_servers(c));
  // parse_security knows this word, so the outgoing security is readable again before the status
  // is changed for the last check.
  c.smtp[0].security = "none";
  c.status = "not_found";
  EXPECT_FALSE(choose_autoconfig_servers(c));

  EXPECT_EQ(provider_from_issuer("https://accounts.google.com"), "google");
  // The host is compared without regard to case, and the path after it does not matter.
  EXPECT_EQ(provider_from_issuer("https://LOGIN.microsoftonline.com/common/v2.0"), "microsoft");
  // An issuer without a scheme and with extra slashes at the end is still recognised.
  EXPECT_EQ(provider_from_issuer("login.live.com//"), "microsoft");
  // The host has to match as a whole. This one merely begins with the known name and goes on with
  // further labels, so it belongs to no provider.
  EXPECT_EQ(provider_from_issuer("https://accounts.google.com.evil.example/"), std::nullopt);
}

// The kept record against the process clock: refreshed once no more than
// the margin remains, and updated by a token answer.
TEST(OAuth, RefreshRuleAndTokenAnswers) {
  // The test does not move the manual clock, so times such as now + 60 can be compared exactly,
  // however long the test takes.
  shim::ScopedManualClock clock;
  // expiresAt counts seconds, so the clock's milliseconds are divided down before they are added
  // to lifetimes.
  const std::int64_t now = clock->unix_millis() / 1000;
  struct Due {
    std::int64_t expires_in;
    bool refresh;
  };
  // The rule is "remaining time at most the margin". With the default margin 120 seconds left
  // means refresh and 121 does not, and a token that expired 5 seconds ago is due as well.
  for (const Due& d : {Due{100, true}, Due{120, true}, Due{121, false}, Due{-5, true}, Due{3600, false}})
    EXPECT_EQ(token_needs_refresh(OAuthTokens{"google", "r", "a", now + d.expires_in}, kTokenRefreshMargin), d.refresh)
        << d.expires_in;
  // The same 100 seconds that called for a refresh above are enough when the caller passes a
  // margin of 60.
  EXPECT_FALSE(token_needs_refresh(OAuthTokens{"google", "r", "a", now + 100}, 60));

  struct Answer {
    const char* what;
    TokenAnswer answer;
    OAuthTokens after;
  };
  // The old expiry of 1000 differs from the expected times below, so a row would fail if the
  // expiry were left untouched.
  const OAuthTokens kept{"microsoft", "r0", "a0", 1000};
  const Answer answers[] = {
      {"empty refresh token keeps the old one", {"a1", "", std::nullopt, 60}, {"microsoft", "r0", "a1", now + 60}},
      {"no refresh token keeps the old one", {"a1", std::nullopt, std::nullopt, 3600},
       {"microsoft", "r0", "a1", now + 3600}},
      {"a new refresh token replaces it", {"a2", "r1", std::nullopt, 10}, {"microsoft", "r1", "a2", now + 10}},
  };
  for (const auto& c : answers) {
    // Rows work on their own copy, because apply_token_answer changes the record in place.
    OAuthTokens t = kept;
    auto r = apply_token_answer(t, c.answer);
    ASSERT_TRUE(r) << c.what;
    // The call hands back the access token it has just stored, so a caller can use it without
    // reading the record again.
    EXPECT_EQ(*r, c.after.accessToken) << c.what;
    // The whole record is compared, which also shows that the provider stays and that the lifetime
    // is stored as a point in time: 60 seconds become now + 60.
    EXPECT_EQ(t, c.after) << c.what;
  }
  // The number selects the language of the message: 0 is French, 1 English and 2 German.
  const std::pair<int, const char*> no_access[] = {
      {0, "rafraîchissement: aucun access token"}, {1, "refresh: no access token"},
      {2, "Aktualisierung: kein Zugriffstoken"}};
  for (const auto& [lang, text] : no_access) {
    OAuthTokens t = kept;
    // The answer brings a new refresh token but no access token. It is refused as a whole, and
    // "r9" must not be stored either.
    auto r = apply_token_answer(t, TokenAnswer{std::nullopt, "r9", std::nullopt, 60});
    ASSERT_FALSE(r) << lang;
    EXPECT_EQ(r.error().kind, ErrorKind::Message);
    EXPECT_EQ(r.error().text(lang), text);
    EXPECT_EQ(t, kept) << "the record is left as it was";
  }
  const std::pair<int, const char*> no_code[] = {
      {0, "code d'autorisation manquant"}, {1, "authorization code missing"}, {2, "Autorisierungscode fehlt"}};
  for (const auto& [lang, text] : no_code) {
    const CoreError e = missing_authorization_code_error();
    EXPECT_EQ(e.kind, ErrorKind::Message);
    EXPECT_EQ(e.text(lang), text);
  }
}

TEST(OAuth, LifetimesExpiryAndRefresh) {
  // An answer that names no lifetime counts as one hour, 3600 seconds, for both providers.
  EXPECT_EQ(token_answer(GoogleToken{}).lifetime, 3600);
  EXPECT_EQ(token_answer(MsToken{}).lifetime, 3600);

  // The provider name picks the reader for the body. A member such as scope, which the token
  // answer has no use for, does not disturb the read.
  EXPECT_EQ(read_token_answer("microsoft", R"({"access_token":"a","expires_in":3599,"scope":"x"})")->lifetime, 3599);
  // The lifetime must be a number. The message names the provider but drops the reader's detail
  // about the text "3599".
  EXPECT_EQ(read_token_answer("google", R"({"expires_in":"3599"})").error().text(0),
            "réponse Google illisible : error decoding response body");
  // No stored entry and an unreadable one are different errors: this one names the account, while
  // the unreadable entry further down reports what the reader found and where.
  const CoreError missing = oauth_tokens_from_entry(std::nullopt, "acc").error();
  EXPECT_EQ(missing.text(1), "OAuth tokens missing for acc");
  // The kind the sessions take for credentials to sign in again (tokens missing).
  EXPECT_EQ(missing.kind, ErrorKind::Classified);
  // The number is part of what the test fixes along with the kind; the sentence shown to the user
  // is not enough to tell this case from others.
  EXPECT_EQ(missing.classification, 2);
  EXPECT_EQ(oauth_tokens_from_entry(std::string(R"({"provider":"g","refreshToken":"r","accessToken":"a","expiresAt":"1"})"), "acc")
                .error()
                .text(1),
            "unreadable tokens: invalid type: string \"1\", expected i64 at line 1 column 68");
  // A first sign-in has no older refresh token to fall back on, so its absence is an error here,
  // whereas apply_token_answer keeps the one it already has.
  EXPECT_EQ(tokens_from_signin("google", TokenAnswer{"a", std::nullopt, std::nullopt, 1}, 0).error().text(1),
            "no refresh token received (try again and grant offline access)");
  // A token record may hold any text as its provider. Whether that provider can be refreshed is
  // decided by check_refresh_provider, which refuses a name it does not know.
  OAuthTokens kept{"yahoo", "r0", "a0", 1000};
  EXPECT_EQ(check_refresh_provider(kept).error().text(1), "unknown OAuth provider: yahoo");
}

TEST(DirectoryLinks, DeliveryDecisions) {
  // The status alone is not enough: "joined" without an ephemeral key leaves nothing to seal the
  // bundle to, so it gives the same error as a link nobody waits on.
  LinkStatus s{"joined", std::nullopt};
  EXPECT_EQ(link_waiting_key(s).error().text(1), "no device is waiting on this link (expired or already used)");
  s.ephPub = EphPub{"x", "m"};
  EXPECT_TRUE(link_waiting_key(s));
  // The key is still present, so the capital letter alone causes the refusal: the status is
  // compared exactly.
  s.status = "Joined";
  EXPECT_FALSE(link_waiting_key(s));

  // The trailing space makes this a different status. The result is then a success that holds no
  // value, meaning not delivered yet, and a caller can tell that from an error.
  LinkResult r{"delivered ", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_FALSE(delivered_link(r)->has_value());
  r.status = "delivered";
  // Once the status says delivered, the sealed envelope and the session token have to be there.
  // Their absence is an error and not a reason to go on waiting.
  EXPECT_EQ(delivered_link(r).error().text(1), "delivered link incomplete");
  // An envelope with empty members is enough at this step, because delivered_link looks at
  // presence and leaves the contents to later steps.
  r.sealed = Envelope{};
  r.sessionToken = "t";
  auto d = delivered_link(r);
  // There are two layers to test: the outer one for an error, the inner one for a delivery. Both
  // must hold before the link can be used.
  ASSERT_TRUE(d && *d);
  // A missing account id does not make the delivery incomplete; it comes through as empty text.
  EXPECT_EQ((*d)->accountId, "");
}

TEST(SyncPull, OrderAndFreshState) {
  // The collections are listed out of their pull order, and the versions 7, 5, 3, 3 are chosen so
  // that sorting by version would give a different result.
  std::vector<sync::SyncItemOut> items{{"prefs", "a", 7, {}, false}, {"accounts", "b", 5, {}, false},
                                       {"signatures", "c", 3, {}, false}, {"senders", "d", 3, {}, false}};
  const auto ordered = sync::pull_order(items);
  std::string ids;
  for (const auto& i : ordered) ids += i.itemId;
  // The order is by collection: accounts, signatures, senders, then prefs. Sorting by version
  // would put "b" with its 5 after "c" and "d", and sorting by collection name would put prefs
  // second.
  EXPECT_EQ(ids, "bcda");
  EXPECT_EQ(sync::pushed_version(sync::SyncPushed{items}, "c"), 3);
  // An id that is not among the pushed items gives version 0 rather than an error, so a caller
  // cannot tell it from an item whose version is 0.
  EXPECT_EQ(sync::pushed_version(sync::SyncPushed{items}, "zz"), 0);
  // A stored state that cannot be read is treated like none at all: the result is an empty state
  // starting from since 0, and the damage is not reported.
  EXPECT_EQ(sync::load_state(std::string("{broken")), sync::State{});
  EXPECT_EQ(sync::load_state(std::nullopt), sync::State{});
  sync::State st;
  st.items["b"] = {"1", "h", 1};
  st.items["B"] = {"2", "h", -2};
  // Items are written in byte order of their names, whatever order they were added in, so "B"
  // (0x42) comes before "b" (0x62). A negative version is written unchanged.
  EXPECT_EQ(write_json(st),
            R"({"since":0,"keyId":"","items":{"B":{"itemId":"2","hash":"h","version":-2},"b":{"itemId":"1","hash":"h","version":1}}})");
}

}  // namespace
}  // namespace kelv::core::records
