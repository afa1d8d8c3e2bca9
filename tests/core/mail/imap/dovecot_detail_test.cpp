// Details against a real Dovecot: messages made by the MIME writer are
// appended, fetched back whole and must come out as what was built.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <fstream>
#include <set>

#include "core/mail/imap/collections.h"
#include "support/closed_port.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/imap/dovecot_session.h"
#include "core/mail/imap/protocol/sequence_set.h"
#include "core/mail/mime/writer.h"
#include "core/mail/openpgp/mime_structure.h"
#include "base/text/base64.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "core/mail/openpgp/gpg_fixture.h"

namespace kelv::core::mail::imap {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::DovecotServer;

// Attachments are compared by their digests, so a mismatch prints two short strings instead of up
// to 70,000 bytes of binary data.
std::string sha256(std::string_view bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  return base::text::base64_encode(std::string_view(reinterpret_cast<const char*>(d), sizeof d));
}

// Line ends as LF and without the final one, to compare texts.
std::string plain(std::string_view s) {
  // Each CR is dropped, also one that stands alone, and all line ends at the tail go, not just the
  // last. Texts that differ only in these points compare equal.
  std::string out;
  for (char c : s)
    if (c != '\r') out.push_back(c);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The bytes depend only on the length and the seed, so a failing run can be repeated. Unsigned
// arithmetic wraps by definition, and the shift by 16 takes higher bits, as the lowest bits of
// such a generator repeat after short periods.
std::string noise(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

struct File {
  std::string name, mime, bytes;
};

// What was put in is kept beside the message made from it, so that the fetched details can be
// compared field by field. The flags are an IMAP list with its parentheses, passed to APPEND as it
// stands.
struct Built {
  records::NewEmail email;
  std::vector<File> files;
  const char* flags;
  mime::BuiltMessage message;
};

class DovecotDetail : public ::testing::Test {
 protected:
  // A fatal failure in here makes gtest skip the test body, so the tests can use server_ without a
  // check of their own.
  void SetUp() override {
    std::string why;
    server_ = DovecotServer::start(why);
    ASSERT_TRUE(server_) << why;
    // OpenSSL reads this variable for its default trust store. It is set before a connection is
    // made, so that the TLS handshake accepts the test server's own certificate.
    env_.set("SSL_CERT_FILE", server_->cert_file().string());
    target_ = ImapTarget{"localhost", server_->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
    account_.id = "acc";
    account_.email = "alice@example.test";
    account_.displayName = "Alice Émile";
  }

  // The writer takes attachments as paths, so the bytes are first put on disk under the file's
  // name. All files of a test share one directory, so their names must differ between messages.
  Built build(records::NewEmail email, std::vector<File> files, const char* flags) {
    for (const auto& f : files) {
      auto path = dir_.path() / f.name;
      // The stream is a temporary that is flushed and closed at the end of this statement. The
      // file is therefore complete when the message is built below.
      std::ofstream(path, std::ios::binary) << f.bytes;
      email.attachments.push_back({f.name, f.mime, path.string()});
    }
    // The result is the complete message, its bytes as well as its id. If building fails, the
    // failure is recorded here and an empty message takes its place in the list.
    auto m = mime::generate_message_id(account_, email, nullptr, {});
    EXPECT_TRUE(m) << (m ? "" : m.error().text());
    return {std::move(email), std::move(files), flags, m ? std::move(*m) : mime::BuiltMessage{}};
  }

  template <class F>
  void session(F body) {
    test::with_imap_session(target_, cred_, std::move(body));
  }

  std::unique_ptr<DovecotServer> server_;
  test::EnvGuard env_;
  test::TempDir dir_;
  ImapTarget target_;
  records::Account account_;
  const SessionCredential cred_{SessionCredential::Password{DovecotServer::password}};
};

// Each message is followed along two paths: fetched whole and parsed as for the reader, and
// downloaded through fetch_full_bodies as for the cache. The loop further down holds both results
// against what was built.
TEST_F(DovecotDetail, WrittenMessagesComeBackAsBuilt) {
  std::vector<Built> built;
  {
    records::NewEmail e;
    e.to = {"Bob Marchand <bob@example.org>", "carl@example.org"};
    // The comma belongs to the display name. Only the quotes keep the header from being read as
    // two addresses.
    e.cc = {"\"Dora, Ltd\" <dora@example.org>"};
    e.subject = "Réunion : ordre du jour";
    e.bodyText = "Bonjour à tous,\n\nvoici l'ordre du jour et le plan.\n";
    e.bodyHtml = "<p>Bonjour à <b>tous</b>,</p><p>voici l'ordre du jour.</p>";
    e.inReplyTo = "<root-1@example.org>";
    e.references = {"<root-0@example.org>", "<root-1@example.org>"};
    e.requestReadReceipt = true;
    built.push_back(build(std::move(e),
                          {{"ordre du jour.pdf", "application/pdf", "%PDF-1.4\n" + noise(70000, 1)},
                           {"plan.png", "image/png", "\x89PNG\r\n\x1a\n" + noise(5000, 2)}},
                          "(\\Seen $MDNSent)"));
  }
  {
    records::NewEmail e;
    e.to = {"bob@example.org"};
    e.subject = "Texte seul";
    // A line of 300 characters is far beyond the 78 recommended for mail, and the accents are not
    // ASCII. The text can only match after the transfer encoding has been undone.
    e.bodyText = std::string(300, 'x') + "\nligne deux avec accents : éàü\n";
    built.push_back(build(std::move(e), {}, "(\\Flagged \\Answered $Forwarded)"));
  }
  {
    records::NewEmail e;
    e.to = {"bob@example.org"};
    e.subject = "Fichiers";
    e.bodyText = "Les fichiers.\n";
    // The accent in the first file name has to survive the encoding of header parameters, and the
    // empty flag list checks that no mark appears by itself.
    built.push_back(build(std::move(e),
                          {{"données.bin", "application/octet-stream", noise(4096, 3)},
                           {"photo.jpg", "image/jpeg", "\xff\xd8\xff\xe0" + noise(3000, 4)}},
                          "()"));
  }

  std::vector<std::uint32_t> uids;
  std::vector<std::string> raws;
  // Checks inside the coroutine use EXPECT and an explicit co_return. The ASSERT macros contain a
  // plain return, which a coroutine may not have.
  session([&](ImapClient& c) -> asio::awaitable<void> {
    for (const auto& b : built) {
      // The messages are appended one after the other, and the server gives out rising UIDs. That
      // is what lets uids[i], raws[i] and built[i] be taken as the same message later.
      auto a = co_await c.append("INBOX", b.flags, std::nullopt, b.message.bytes, 5s);
      EXPECT_TRUE(a) << (a ? "" : a.error().text());
    }
    EXPECT_TRUE(co_await c.select("INBOX", 5s));
    auto found = co_await c.uid_search("ALL", 5s);
    EXPECT_TRUE(found && found->size() == built.size());
    if (!found) co_return;
    uids = *found;
    // The reader's own fetch: the whole message, every attachment's content.
    auto whole = co_await c.fetch(join_uids(uids), "(UID BODY.PEEK[])", true, 10s);
    EXPECT_TRUE(whole);
    if (!whole) co_return;
    auto items = collect_fetch_stream(std::move(*whole));
    EXPECT_TRUE(items);
    if (!items) co_return;
    for (auto& raw : fetched_bodies(*items)) raws.push_back(std::move(raw));
  });
  // The lists are filled in the coroutine, which can stop early. Their sizes are checked before
  // the loop below indexes them in parallel.
  ASSERT_EQ(uids.size(), built.size());
  ASSERT_EQ(raws.size(), built.size());

  // A UID nobody has is simply absent from the answer.
  auto asked = uids;
  // One more UID is asked for than there are messages. The download must still succeed and return
  // just the ones that exist.
  asked.push_back(uids.back() + 100);
  auto cached = shim::block_on([&] { return fetch_full_bodies(target_, cred_, "INBOX", asked); });
  // There are two layers of results: the outer one comes from running the coroutine, the inner one
  // from the download itself. Both are checked before the list is read.
  ASSERT_TRUE(cached.has_value()) << cached.error().text();
  ASSERT_TRUE(cached->has_value()) << cached->error().text();
  ASSERT_EQ((*cached)->size(), built.size());

  for (std::size_t i = 0; i < built.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& b = built[i];
    auto reader = parse_email_detail(uids[i], "INBOX", raws[i], false, false);
    ASSERT_TRUE(reader) << reader.error().text();
    const auto& cache = (**cached)[i];
    // The same checks run over both forms. The pointer's address tells which one is at hand, so
    // only the points where they differ need a branch.
    for (const records::MailDetail* d : std::initializer_list<const records::MailDetail*>{&*reader, &cache}) {
      const bool for_cache = d == &cache;
      SCOPED_TRACE(for_cache ? "cache" : "reader");
      EXPECT_EQ(d->uid, uids[i]);
      EXPECT_EQ(d->folder, "INBOX");
      EXPECT_EQ(d->subject, b.email.subject);
      ASSERT_TRUE(d->from);
      EXPECT_EQ(d->from->addr, account_.email);
      EXPECT_EQ(d->from->name, account_.displayName);
      // The detail holds the id without angle brackets and the writer's record has them, so they
      // are put back here. A missing id becomes "<>" and fails the comparison.
      EXPECT_EQ("<" + d->messageId.value_or("") + ">", b.message.message_id);
      std::vector<std::string> refs;
      for (const auto& r : b.email.references) refs.push_back(r.substr(1, r.size() - 2));
      EXPECT_EQ(d->references, refs);
      // A requested receipt goes to the sender, so the account's own address is expected, and no
      // address at all where none was requested.
      EXPECT_EQ(d->receiptTo, b.email.requestReadReceipt ? std::optional<std::string>(account_.email) : std::nullopt);
      ASSERT_EQ(d->to.size(), b.email.to.size());
      if (i == 0) {
        EXPECT_EQ(d->to[0], (records::EmailAddress{"Bob Marchand", "bob@example.org"}));
        EXPECT_EQ(d->to[1], (records::EmailAddress{std::nullopt, "carl@example.org"}));
        ASSERT_EQ(d->cc.size(), 1u);
        EXPECT_EQ(d->cc[0], (records::EmailAddress{"Dora, Ltd", "dora@example.org"}));
      } else {
        EXPECT_TRUE(d->cc.empty());
      }
      ASSERT_TRUE(d->bodyText);
      EXPECT_EQ(plain(*d->bodyText), plain(b.email.bodyText));
      EXPECT_EQ(d->bodyHtml.has_value(), b.email.bodyHtml.has_value());
      if (d->bodyHtml && b.email.bodyHtml) {
        // The HTML is searched for rather than compared whole, so markup around the fragment does
        // not matter.
        EXPECT_NE(d->bodyHtml->find(*b.email.bodyHtml), std::string::npos);
      }
      ASSERT_EQ(d->attachments.size(), b.files.size());
      for (std::size_t k = 0; k < b.files.size(); ++k) {
        const auto& a = d->attachments[k];
        const auto& f = b.files[k];
        EXPECT_EQ(a.name, f.name);
        EXPECT_EQ(a.mime, f.mime);
        EXPECT_EQ(a.size, f.bytes.size());
        const bool carried = !for_cache || f.mime.starts_with("image/");
        // The assertion fixes whether content is present before it is dereferenced below. For the
        // cache form that means images only, while the reader form carries each file.
        ASSERT_EQ(a.contentBase64.has_value(), carried) << f.name;
        if (carried) {
          // Content that cannot be decoded becomes the empty string, whose digest differs from
          // that of the files here, none of which is empty.
          EXPECT_EQ(sha256(base::text::base64_decode_padded(*a.contentBase64).value_or("")), sha256(f.bytes));
        }
      }
    }
    // Flag marks: the reader's detail takes seen and flagged from its
    // caller; the cache's from the server's flags.
    const std::string flags = b.flags;
    EXPECT_EQ(cache.seen, flags.find("\\Seen") != std::string::npos);
    EXPECT_EQ(cache.flagged, flags.find("\\Flagged") != std::string::npos);
    EXPECT_EQ(cache.mdnSent, flags.find("$MDNSent") != std::string::npos);
    EXPECT_EQ(cache.meta.answered, flags.find("\\Answered") != std::string::npos);
    EXPECT_EQ(cache.meta.forwarded, flags.find("$Forwarded") != std::string::npos);
    // The reader's form was made from raw bytes with both marks given as false. The marks that
    // only the server's flags can tell must therefore be unset, even for messages appended with
    // them.
    EXPECT_FALSE(reader->mdnSent || reader->meta.answered || reader->meta.forwarded);
  }

  // The download for the cache never marks a message read.
  session([&](ImapClient& c) -> asio::awaitable<void> {
    // EXAMINE opens the mailbox read-only, so looking at the flags cannot change them.
    EXPECT_TRUE(co_await c.examine("INBOX", 5s));
    auto flags = co_await c.fetch(join_uids(uids), "(UID FLAGS)", true, 5s);
    EXPECT_TRUE(flags);
    if (!flags) co_return;
    for (const auto& f : *flags) {
      EXPECT_TRUE(f);
      // The first message was appended with \Seen and is left out. The other two were appended
      // without it and would carry it now if a download had set it.
      if (f && f->uid != uids[0]) {
        EXPECT_FALSE(f->has_flag("\\Seen")) << *f->uid;
      }
    }
  });
}

TEST_F(DovecotDetail, FullBodyFetchFailuresAndNothingAsked) {
  // Nothing asked: no connection at all (the port is closed).
  const ImapTarget closed{"127.0.0.1", test::closed_loopback_port(), "ssl", std::nullopt, "x"};
  // An empty UID list is a success with an empty result. An attempt to connect to the closed port
  // would turn it into an error.
  auto none = shim::block_on([&] { return fetch_full_bodies(closed, cred_, "INBOX", {}); });
  ASSERT_TRUE(none.has_value());
  ASSERT_TRUE(none->has_value());
  EXPECT_TRUE((*none)->empty());

  auto missing = shim::block_on([&] { return fetch_full_bodies(target_, cred_, "Nope", {1}); });
  // Failures of the download arrive in the inner result; the outer one still says that the
  // coroutine ran to its end.
  ASSERT_TRUE(missing.has_value());
  ASSERT_FALSE(missing->has_value());
  EXPECT_TRUE(missing->error().text().starts_with("IMAP: no response: ")) << missing->error().text();

  const SessionCredential wrong{SessionCredential::Password{"wrong"}};
  auto refused = shim::block_on([&] { return fetch_full_bodies(target_, wrong, "INBOX", {1}); });
  ASSERT_TRUE(refused.has_value());
  ASSERT_FALSE(refused->has_value());
  // The server's own response code must reach the user's text, so that a wrong password can be
  // told from a connection problem.
  EXPECT_NE(refused->error().text().find("AUTHENTICATIONFAILED"), std::string::npos) << refused->error().text();
}

// An opaque S/MIME signature (made by openssl here): bodies and attachments
// come from the signed inner entity, everything else from the outer message.
TEST(DetailSecurity, InnerEntityGivesBodiesOuterGivesTheRest) {
  // The inner entity has no subject, sender or date, so these can only come from the outer
  // headers, while the text and the PDF exist only inside the signature.
  test::TempDir dir;
  const auto d = dir.path().string();
  const std::string inner =
      "Content-Type: multipart/mixed; boundary=in\r\n\r\n--in\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
      "Inner text\r\n--in\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
      "filename=inner.pdf\r\n\r\n%PDF-inner\r\n--in--\r\n";
  std::ofstream(dir.path() / "inner.eml", std::ios::binary) << inner;
  // With -nodetach the content is wrapped inside the signature instead of standing beside it in
  // clear, and -binary keeps openssl from translating line ends. If a step of the chain fails, the
  // test is skipped.
  const std::string cmd = "cd '" + d +
                          "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem -days 2 "
                          "-subj '/CN=Zoe/emailAddress=zoe@example.org' >/dev/null 2>&1 && "
                          "openssl smime -sign -nodetach -binary -in inner.eml -signer c.pem -inkey k.pem "
                          "-outform SMIME > signed.eml 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl is missing";
  std::ifstream in(dir.path() / "signed.eml", std::ios::binary);
  std::string signed_part((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(signed_part.empty());
  // A CR is added only where a line feed lacks one, so the result is the same whether openssl
  // wrote LF, CRLF or a mixture. The test for i == 0 keeps the look at the previous character
  // inside the string.
  std::string lf_fixed;
  for (std::size_t i = 0; i < signed_part.size(); ++i) {
    if (signed_part[i] == '\n' && (i == 0 || signed_part[i - 1] != '\r')) lf_fixed += '\r';
    lf_fixed += signed_part[i];
  }
  // The output of openssl begins with its own MIME headers. The outer fields are put straight in
  // front without an empty line, so both form one header block.
  const std::string raw = "From: Zoe <zoe@example.org>\r\nTo: bob@example.org\r\nSubject: Outer subject\r\n"
                          "Date: Mon, 30 Jun 2025 09:15:00 +0200\r\nMessage-ID: <outer@example.org>\r\n"
                          "References: <root@example.org>\r\n" +
                          lf_fixed;
  auto detail = parse_email_detail(9, "INBOX", raw, false, false);
  ASSERT_TRUE(detail) << detail.error().text();
  EXPECT_EQ(detail->subject, "Outer subject");
  ASSERT_TRUE(detail->from);
  EXPECT_EQ(detail->from->addr, "zoe@example.org");
  EXPECT_EQ(detail->messageId, "outer@example.org");
  EXPECT_EQ(detail->references, std::vector<std::string>{"root@example.org"});
  EXPECT_EQ(detail->date, 1751267700);
  ASSERT_TRUE(detail->bodyText);
  EXPECT_EQ(plain(*detail->bodyText), "Inner text");
  ASSERT_EQ(detail->attachments.size(), 1u);
  EXPECT_EQ(detail->attachments[0].name, "inner.pdf");
  EXPECT_EQ(base::text::base64_decode_padded(detail->attachments[0].contentBase64.value_or("")), "%PDF-inner");
  // Only the presence of a signature record is checked, not its verdict; the certificate is
  // self-signed and made for this test.
  EXPECT_TRUE(detail->security.signature.has_value());

  // The cache's form keeps the same split and takes the flag marks.
  FetchItem item;
  item.uid = 9;
  // The keywords are read from the flag list of the item. The body texts must still equal those
  // from parse_email_detail, as both work on the same raw bytes.
  item.flags = {"\\Answered", "$MDNSent", "$Forwarded"};
  item.sections.push_back({"", std::nullopt, raw});
  auto cached = detail_from_fetched("INBOX", item);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->subject, "Outer subject");
  EXPECT_EQ(cached->bodyText, detail->bodyText);
  EXPECT_TRUE(cached->mdnSent && cached->meta.answered && cached->meta.forwarded);
}

// 30,000 messages on the server; 20,000 scattered UIDs asked for go out as
// many commands of ranges and all come back, handed over one by one.
TEST(DovecotLongUidList, TwentyThousandScatteredUidsAllArrive) {
  constexpr std::uint32_t kOnServer = 30000;
  std::string why;
  // The messages are written straight into the Maildir in the start callback, which is much faster
  // than 30,000 APPENDs. Names begin with a rising number so that UIDs follow i, which the subject
  // check relies on; the ending ":2," means no flags.
  auto server = DovecotServer::start(why, [](const std::filesystem::path& md) {
    for (std::uint32_t i = 1; i <= kOnServer; ++i) {
      std::ofstream f(md / "cur" / (std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".t:2,"),
                      std::ios::binary);
      f << "From: s" << i << "@example.org\r\nSubject: Message " << i << "\r\nMessage-ID: <m" << i
        << "@example.org>\r\n\r\nBody " << i << "\r\n";
    }
  });
  ASSERT_TRUE(server) << why;
  test::EnvGuard env;
  env.set("SSL_CERT_FILE", server->cert_file().string());
  const ImapTarget target{"localhost", server->imaps_port(), "ssl", std::nullopt, DovecotServer::user};
  const SessionCredential cred{SessionCredential::Password{DovecotServer::password}};
  std::vector<std::uint32_t> asked;
  // Leaving out each third UID gives 1, 2, 4, 5, 7, 8 and so on, up to 29999. That makes 10,000
  // separate runs of two, which ranges can shorten only a little.
  for (std::uint32_t uid = 1; uid <= kOnServer && asked.size() < 20000; ++uid)
    if (uid % 3 != 0) asked.push_back(uid);
  ASSERT_EQ(asked.size(), 20000u);
  std::size_t count = 0;
  bool in_order = true, subjects_match = true;
  std::uint32_t last = 0;
  FullBodyOptions options;
  options.fetch = 120s;
  auto r = shim::block_on([&] {
    return fetch_full_bodies_each(
        target, cred, "INBOX", asked,
        [&](records::MailDetail&& d) -> Result<void> {
          ++count;
          // Requiring each UID to be greater than the last rules out repeats as well as disorder.
          // Together with the count of 20,000 it shows that the asked messages each came once.
          in_order &= d.uid > last;
          last = d.uid;
          // The subject ties the content to the UID, so a body handed over under another message's
          // UID is noticed. Results are gathered in flags to avoid 20,000 separate assertions.
          subjects_match &= d.subject == "Message " + std::to_string(d.uid) && d.uid % 3 != 0;
          return {};
        },
        options);
  });
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(r->has_value()) << r->error().text();
  EXPECT_EQ(count, 20000u);
  EXPECT_TRUE(in_order);
  EXPECT_TRUE(subjects_match);
}

// Signed mail in a bulk download: the checks run on worker threads, side by
// side, and every message still gets, in the server's order, the verdict
// it gets when opened alone.
TEST_F(DovecotDetail, SignedMailKeepsItsVerdictsInABulkDownload) {
  openpgp::testing::GpgWorld world;
  // gpg finds its keys through this variable, so it has to be set before the first message is
  // parsed and checked.
  env_.set("GNUPGHOME", world.home);
  // A PGP/MIME signature covers the entity with CRLF line ends. The signature is made over that
  // form, while the message is assembled with LF and converted as a whole further down.
  const std::string canonical = openpgp::canonicalize_crlf(openpgp::testing::kSignedEntity);
  const std::string good = openpgp::testing::sign_detached(world.home, world.alice, canonical);
  const std::string tampered_entity = "Content-Type: text/plain; charset=utf-8\n\nHello there!\n";
  auto crlf = [](std::string_view lf) {
    std::string out;
    for (char c : lf) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  };
  std::vector<std::string> messages;
  // Five kinds of message alternate, five of each, so neighbours have different verdicts. A
  // worker's result that ended up at the wrong message would therefore show.
  for (int i = 0; i < 25; ++i) {
    const std::string from = "Alice <alice@example.org>";
    std::string m;
    switch (i % 5) {
      case 0: m = openpgp::testing::multipart_signed(from, openpgp::testing::kSignedEntity, good); break;
      case 1: m = openpgp::testing::multipart_signed(from, openpgp::testing::kSignedEntity, world.eve_signature); break;
      case 2: m = openpgp::testing::multipart_signed(from, openpgp::testing::kSignedEntity, world.rita_signature); break;
      case 3: m = openpgp::testing::multipart_signed(from, tampered_entity, good); break;
      default: m = "From: " + from + "\nSubject: plain\n\nNot signed.\n"; break;
    }
    // The id goes into the outer headers, which the signature does not cover, so it makes the
    // messages distinct without touching the verdicts.
    m.insert(0, "Message-ID: <signed-" + std::to_string(i) + "@example.org>\n");
    messages.push_back(crlf(m));
  }
  std::vector<std::uint32_t> uids;
  session([&](ImapClient& c) -> asio::awaitable<void> {
    for (const auto& m : messages) EXPECT_TRUE(co_await c.append("INBOX", "()", std::nullopt, m, 5s));
    EXPECT_TRUE(co_await c.select("INBOX", 5s));
    auto found = co_await c.uid_search("ALL", 5s);
    EXPECT_TRUE(found);
    if (found) uids = *found;
  });
  ASSERT_EQ(uids.size(), messages.size());

  auto cached = shim::block_on([&] { return fetch_full_bodies(target_, cred_, "INBOX", uids); });
  ASSERT_TRUE(cached.has_value()) << cached.error().text();
  ASSERT_TRUE(cached->has_value()) << cached->error().text();
  ASSERT_EQ((*cached)->size(), messages.size());
  std::set<records::SignatureStatus> seen;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const auto& d = (**cached)[i];
    EXPECT_EQ(d.uid, uids[i]);
    auto alone = parse_email_detail(uids[i], "INBOX", messages[i], false, false);
    ASSERT_TRUE(alone);
    // The complete security records are compared, not just the status. The reference is parsed
    // here one message at a time from the bytes that were appended.
    EXPECT_EQ(d.security, alone->security) << i;
    // The plain messages are those with i % 5 == 4: 4, 9, 14, 19 and 24. They must have no
    // signature record at all, instead of one that says invalid.
    EXPECT_EQ(d.security.signature.has_value(), i % 5 != 4) << i;
    if (d.security.signature) seen.insert(d.security.signature->status);
  }
  // gpg really ran: good, expired, revoked and tampered do not all agree.
  EXPECT_GE(seen.size(), 3u);
}

}  // namespace
}  // namespace kelv::core::mail::imap
