/*
 * Opens TCP sockets under a timer and runs an OpenSSL client handshake over them, in which a
 * pinned fingerprint can replace the usual certificate check. A MailStream is built on a socket
 * and uses it plainly until tls_connect succeeds and sets tls_; after that the same read and write
 * calls go through TLS. During the handshake verify_cb notes what it sees in the VerifyState
 * attached to the SSL object, and tls_connect turns those notes into the error's text and cause.
 * refused_certificate later reads both back, so the two must agree on the text's format.
 */
#include "core/net/tls_stream.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include <boost/asio/connect.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "base/text/fingerprint.h"
#include "core/net/mail_error.h"
#include "base/texts/coded_text.h"

namespace kelv::core::net {

using boost::system::error_code;

std::optional<RefusedCertificate> refused_certificate(const CoreError& error) {
  // A mail session's outcome (Classified) carries a MailCause only.
  const auto cause = error.classification.as<TlsCause>();
  if (!cause || error.kind == ErrorKind::Classified) return std::nullopt;
  // The handshake ends its text with " (SHA-256 <fingerprint>)"; sessions
  // only put prefixes in front of it.
  static constexpr std::string_view kMark = " (SHA-256 ";
  const std::string detail = error.detail();
  // The last mark is taken, since a prefix could hold the same words, and the text must end with
  // the ")" that closes it.
  const auto at = detail.rfind(kMark);
  if (at == std::string::npos || !detail.ends_with(')')) return std::nullopt;
  const auto start = at + kMark.size();
  auto fp = base::text::normalize_fingerprint(std::string_view(detail).substr(start, detail.size() - 1 - start));
  // 32 bytes make 64 hex digits and 31 colons, so 95 characters; any other length is not a whole
  // fingerprint.
  if (fp.size() != 32 * 3 - 1) return std::nullopt;
  RefusedCertificate out;
  out.fingerprint = std::move(fp);
  out.pin_mismatch = *cause == TlsCause::PinMismatch;
  return out;
}

std::expected<void, std::string> check_server_name(std::string_view host) {
  // An IP address passes at once; the rules below are for DNS names.
  error_code ec;
  (void)asio::ip::make_address(std::string(host), ec);
  if (!ec) return {};
  if (host.empty() || host.size() > 253) return std::unexpected(std::string("empty or too long"));
  // Characters since the last dot, so "a..b" fails at its second dot.
  std::size_t label = 0;
  for (char c : host) {
    if (c == '.') {
      if (label == 0) return std::unexpected(std::string("empty label"));
      label = 0;
      continue;
    }
    // The underscore is accepted as well. The cast keeps isalnum defined for bytes of 0x80 and
    // above.
    bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    if (!ok) return std::unexpected(std::string("not a valid DNS name"));
    if (++label > 63) return std::unexpected(std::string("label too long"));
  }
  return {};
}

namespace {

using SslStream = asio::ssl::stream<asio::ip::tcp::socket>;

// What the verification callback saw, read after the handshake.
struct VerifyState {
  // Stored in normalised form, because verify_cb compares it with leaf_fingerprint as plain text;
  // unset means ordinary verification.
  std::optional<std::string> pin;
  std::string leaf_fingerprint;
  std::string failure;  // the first verification failure, with its depth
  bool pin_mismatch = false;  // the failure is the pin's
};

// One slot number for the whole process, reserved on first use. No free callback is registered, so
// the SSL object does not own the VerifyState put there.
int verify_state_index() {
  static int idx = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return idx;
}

// OpenSSL calls this while it verifies the chain, possibly several times, with its own verdict in
// preverify_ok. The returned value replaces that verdict: 1 carries on, 0 makes the handshake
// fail.
int verify_cb(int preverify_ok, X509_STORE_CTX* ctx) {
  SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* st = ssl ? static_cast<VerifyState*>(SSL_get_ex_data(ssl, verify_state_index())) : nullptr;
  if (!st) return preverify_ok;
  // This is the server's own certificate whichever one in the chain the call is about, so a pin is
  // compared with the leaf each time.
  X509* leaf = X509_STORE_CTX_get0_cert(ctx);
  if (leaf && st->leaf_fingerprint.empty()) {
    unsigned char* der = nullptr;
    // With der null, i2d_X509 allocates the buffer, hence the OPENSSL_free. If it fails, the
    // fingerprint stays empty and the test below lets no pin match it.
    int len = i2d_X509(leaf, &der);
    if (len > 0) st->leaf_fingerprint = base::text::sha256_fingerprint(der, static_cast<std::size_t>(len));
    OPENSSL_free(der);
  }
  if (st->pin) {
    // A pinned certificate is trusted as itself, whatever its chain, dates
    // or names; every other certificate is refused, even a valid one, so a
    // pin can never be bypassed by another certificate.
    if (!st->leaf_fingerprint.empty() && st->leaf_fingerprint == *st->pin) return 1;
    if (st->failure.empty()) {
      st->failure = "certificate does not match the pinned fingerprint";
      st->pin_mismatch = true;
    }
    return 0;
  }
  // Only the first failure is kept, so a later call cannot replace the reason that is reported.
  if (!preverify_ok && st->failure.empty()) {
    int err = X509_STORE_CTX_get_error(ctx);
    st->failure = std::string("certificate verify failed: ") + X509_verify_cert_error_string(err);
  }
  return preverify_ok;
}

std::string ssl_error_text(const error_code& ec) {
  std::string msg = ec.message();
  if (ec.category() == asio::error::get_ssl_category()) {
    // "sslv3 alert handshake failure (SSL routines)" etc.; nothing of ours
    // goes in here.
    return msg;
  }
  // Both codes mean that the server hung up, so they share one text.
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) return "connection closed during the handshake";
  return msg;
}

// The files of the system trust store as OpenSSL's default paths name them
// (the environment's SSL_CERT_FILE and SSL_CERT_DIR first): the bundle's
// digest and the folder's last change. Parsing the bundle anew cost a mail
// connection more than the rest of its handshake; reading and hashing it
// costs a hundredth of that, so it is parsed again only when this moves.
struct TrustFiles {
  std::string file, dir;
  std::string file_digest;  // empty when the file cannot be read
  struct stat dir_stat {};
  bool dir_found = false;

  static TrustFiles now() {
    TrustFiles t;
    const char* file = std::getenv(X509_get_default_cert_file_env());
    const char* dir = std::getenv(X509_get_default_cert_dir_env());
    t.file = file ? file : X509_get_default_cert_file();
    t.dir = dir ? dir : X509_get_default_cert_dir();
    if (std::ifstream in(t.file, std::ios::binary); in) {
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A read that breaks off leaves the digest empty rather than giving that of half a file.
      if (!in.bad())
        t.file_digest = base::text::sha256_fingerprint(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    // Adding, removing or renaming a file in the folder changes the folder's own times, which
    // `same` compares.
    t.dir_found = ::stat(t.dir.c_str(), &t.dir_stat) == 0;
    return t;
  }
  bool same(const TrustFiles& o) const {
    if (file != o.file || dir != o.dir || file_digest != o.file_digest || dir_found != o.dir_found) return false;
    const struct stat &a = dir_stat, &b = o.dir_stat;
    // dir_found is equal on both sides by now; when there is no folder, the stat fields mean
    // nothing and are passed over.
    return !dir_found || (a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
                          a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
                          a.st_ctim.tv_nsec == b.st_ctim.tv_nsec);
  }
};

// The trust store of the default paths, shared by the connections (a new
// reference for the caller), or null when it cannot be made.
X509_STORE* system_trust_store() {
  static std::mutex mutex;
  static X509_STORE* store = nullptr;
  static TrustFiles loaded;
  // Taken before the store is loaded, so files that change during the loading differ from `loaded`
  // at the next call and are read again.
  const TrustFiles current = TrustFiles::now();
  std::lock_guard g(mutex);
  if (!store || !current.same(loaded)) {
    // The new store is built completely before it takes the old one's place; on failure this call
    // returns null, and the old store and `loaded` stay as they were.
    X509_STORE* fresh = X509_STORE_new();
    if (!fresh) return nullptr;
    if (X509_STORE_set_default_paths(fresh) != 1) {
      X509_STORE_free(fresh);
      return nullptr;
    }
    // Gives up the cache's own reference only; connections still using the old store hold theirs.
    if (store) X509_STORE_free(store);
    store = fresh;
    loaded = current;
  }
  if (X509_STORE_up_ref(store) != 1) return nullptr;
  return store;
}

}  // namespace

// ctx stands before stream because stream is built from it, and members are built in the order
// declared. The struct lives on the heap, so the address of verify handed to OpenSSL stays the
// same when a MailStream is moved.
struct MailStream::Impl {
  asio::ssl::context ctx{asio::ssl::context::tls_client};
  SslStream stream;
  VerifyState verify;
  explicit Impl(asio::ip::tcp::socket s) : stream(std::move(s), ctx) {}
};

MailStream::MailStream(asio::ip::tcp::socket socket) : impl_(std::make_unique<Impl>(std::move(socket))) {}
MailStream::MailStream(MailStream&&) noexcept = default;
MailStream& MailStream::operator=(MailStream&&) noexcept = default;
MailStream::~MailStream() = default;

asio::ip::tcp::socket& MailStream::socket() { return impl_->stream.next_layer(); }
const std::string& MailStream::peer_fingerprint() const { return impl_->verify.leaf_fingerprint; }

void MailStream::close() {
  // Errors are dropped, so closing a socket that is already closed is simply ignored. No TLS
  // closing message is sent.
  error_code ec;
  impl_->stream.next_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  impl_->stream.next_layer().close(ec);
}

asio::awaitable<Result<void>> MailStream::tls_connect(std::string host, std::uint16_t port, TlsOptions options) {
  const std::string where = host + ":" + std::to_string(port);
  // Each failure in this method closes the socket before returning, so a session cannot go on in
  // plain text after a failed handshake.
  if (auto ok = check_server_name(host); !ok) {
    close();
    co_return fail(CoreError::tls(base::texts::coded(base::texts::CoreText::Net_invalid_server_name, host, ok.error())));
  }
  SSL_CTX* ctx = impl_->ctx.native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  X509_STORE* trust = system_trust_store();
  if (!trust) {
    close();
    co_return fail(CoreError::tls("could not load the system trust store"));
  }
  SSL_CTX_set_cert_store(ctx, trust);  // the context takes the reference
  SSL* ssl = impl_->stream.native_handle();
  // Starts from empty notes: verify_cb fills the fingerprint and the failure only while they are
  // empty, so those of an earlier attempt would stay.
  impl_->verify = VerifyState{};
  if (options.pinned_sha256) impl_->verify.pin = base::text::normalize_fingerprint(*options.pinned_sha256);
  SSL_set_ex_data(ssl, verify_state_index(), &impl_->verify);
  SSL_set_verify(ssl, SSL_VERIFY_PEER, verify_cb);
  error_code ec;
  // `ec` now tells the two cases apart: an address is checked against the certificate's IP
  // entries, a name against its host names.
  auto ip = asio::ip::make_address(host, ec);
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  // A wildcard must be a whole label: "*.example.com" can match, "www*.example.com" cannot.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (!ec) {
    X509_VERIFY_PARAM_set1_ip_asc(param, ip.to_string().c_str());
  } else {
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    // SNI carries host names only, so the branch for addresses sends none.
    SSL_set_tlsext_host_name(ssl, host.c_str());
  }

  auto timed_out = std::make_shared<bool>(false);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(options.handshake_timeout);
  // Cancelling the socket's pending operation makes the handshake end with an error; the flag
  // records that the timer was the cause.
  timer.async_wait([this, timed_out](const error_code& e) {
    if (e) return;
    *timed_out = true;
    error_code ignore;
    impl_->stream.next_layer().cancel(ignore);
  });
  co_await impl_->stream.async_handshake(asio::ssl::stream_base::client,
                                         asio::redirect_error(asio::use_awaitable, ec));
  timer.cancel();
  // Tested before `ec`, which after a time-out would only say that the operation was cancelled.
  if (*timed_out) {
    close();
    co_return fail(
        mail_error(MailErrorKind::Timeout, base::texts::coded(base::texts::CoreText::Net_tls_handshake_timed_out, where)));
  }
  if (ec) {
    // The reason noted by verify_cb comes first, as the handshake's own code does not say what was
    // wrong with the certificate.
    std::string text = impl_->verify.failure.empty() ? ssl_error_text(ec) : impl_->verify.failure;
    if (!impl_->verify.failure.empty() && !impl_->verify.leaf_fingerprint.empty())
      text += " (SHA-256 " + impl_->verify.leaf_fingerprint + ")";
    close();
    auto error = CoreError::tls(text);
    // Same condition as for the fingerprint suffix above, because refused_certificate needs both
    // the cause and the suffix. Other handshake failures, such as a dropped connection, get no
    // cause here.
    if (!impl_->verify.failure.empty() && !impl_->verify.leaf_fingerprint.empty())
      error.classification = impl_->verify.pin_mismatch ? TlsCause::PinMismatch : kCertificateRefused;
    co_return fail(std::move(error));
  }
  // Set only after a successful handshake; from here read_some and write_all go through TLS.
  tls_ = true;
  co_return Result<void>{};
}

// May return fewer bytes than the buffer holds. Neither this nor write_all has a time limit of its
// own, so the caller must bound the wait.
asio::awaitable<std::size_t> MailStream::read_some(asio::mutable_buffer buf, error_code& ec) {
  if (tls_) co_return co_await impl_->stream.async_read_some(buf, asio::redirect_error(asio::use_awaitable, ec));
  co_return co_await impl_->stream.next_layer().async_read_some(buf, asio::redirect_error(asio::use_awaitable, ec));
}

// async_write repeats until the whole buffer is sent or an error occurs; the bytes must stay alive
// until the await ends.
asio::awaitable<void> MailStream::write_all(asio::const_buffer buf, error_code& ec) {
  if (tls_) co_await asio::async_write(impl_->stream, buf, asio::redirect_error(asio::use_awaitable, ec));
  else co_await asio::async_write(impl_->stream.next_layer(), buf, asio::redirect_error(asio::use_awaitable, ec));
}

asio::awaitable<Result<asio::ip::tcp::socket>> tcp_connect(std::string host, std::uint16_t port,
                                                           std::chrono::milliseconds timeout, std::string protocol) {
  auto ex = co_await asio::this_coro::executor;
  asio::ip::tcp::resolver resolver(ex);
  asio::ip::tcp::socket socket(ex);
  auto timed_out = std::make_shared<bool>(false);
  asio::steady_timer timer(ex);
  // The time is counted from before the name lookup, not from the first connection attempt.
  timer.expires_after(timeout);
  timer.async_wait([&, timed_out](const error_code& e) {
    if (e) return;
    *timed_out = true;
    resolver.cancel();
    error_code ignore;
    socket.cancel(ignore);
  });
  error_code ec;
  auto results = co_await resolver.async_resolve(host, std::to_string(port), asio::redirect_error(asio::use_awaitable, ec));
  // The lookup may succeed just as the timer fires; the flag then keeps a connection attempt from
  // starting after the timer's cancel.
  if (!ec && !*timed_out) co_await asio::async_connect(socket, results, asio::redirect_error(asio::use_awaitable, ec));
  timer.cancel();
  const std::string where = host + ":" + std::to_string(port);
  // A raised flag counts as a time-out even when the connection came through at the last moment;
  // the socket is then closed as it goes out of scope.
  if (*timed_out) {
    co_return fail(mail_error(MailErrorKind::Timeout, base::texts::coded(base::texts::CoreText::Net_connect_timed_out, protocol, where)));
  }
  if (ec) {
    // The kind carries the protocol's prefix ("IMAP: "); the caller maps it
    // for the other protocols.
    co_return fail(CoreError::imap(base::texts::coded(base::texts::CoreText::Net_connect_failed, where, ec.message())));
  }
  // Sends short command lines at once instead of holding them back to fill a packet. A failure
  // here is ignored, since the connection works without it.
  socket.set_option(asio::ip::tcp::no_delay(true), ec);
  co_return std::move(socket);
}

}  // namespace kelv::core::net
