// Figures of the maker-account client:
//   auth_derivation_ms          goal <= 400 ms
//   openssl_scrypt_ms           the same scrypt (N 65,536, r 8, p 1) straight through OpenSSL
//   auth_derivation_vs_openssl  goal <= 1.3
//   sign_in_round_trip_ms       auth parameters and login, derivation excluded; goal <= 50 ms
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "core/api/directory/account_auth.h"
#include "core/api/directory/account_endpoints.h"
#include "core/api/directory/directory_request.h"
#include "shim/runtime.h"
#include "support/bench_print.h"
#include "support/directory_stand_in.h"

namespace dir = kelv::core::api::directory;

namespace {

void bench_derivation() {
  const std::string password = "correct horse battery";
  const std::string salt = "0123456789abcdef0123456789abcdef";
  const double ours = kelv::bench::median_ms(5, [&] {
    auto r = dir::compute_account_auth(password, salt);
    if (!r) {
      std::fprintf(stderr, "derivation failed: %s\n", r.error().c_str());
      std::exit(1);
    }
    kelv::bench::keep(*r);
  });
  const std::string full = std::string(dir::kAccountAuthLabel) + salt;
  const double theirs = kelv::bench::median_ms(5, [&] {
    unsigned char out[32];
    EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(full.data()), full.size(),
                   65536, 8, 1, 80ull * 1024 * 1024, out, sizeof out);
    kelv::bench::keep(out[0]);
  });
  kelv::bench::print("auth_derivation_ms", ours, "ms");
  kelv::bench::print("openssl_scrypt_ms", theirs, "ms");
  kelv::bench::print("auth_derivation_vs_openssl", ours / theirs, "ratio");
}

void bench_sign_in_round_trip() {
  kelv::test::DirectoryStandIn stand_in;
  const std::string account = stand_in.add_account("alice@example.com", "correct horse");
  stand_in.set_auth_value(account, std::string(64, 'a'));
  kelv::core::api::DirectoryConfig config;
  config.base_url = stand_in.directory_url();
  config.api_base_url = stand_in.api_url();
  const std::string login_url = stand_in.api_url() + "/v1/account/login";
  auto round_trip = [&] {
    auto r = kelv::shim::block_on([&]() -> boost::asio::awaitable<bool> {
      auto params = dir::email_post_request(stand_in.api_url() + "/v1/account/auth-params", "alice@example.com",
                                            dir::Json::object());
      auto p = co_await dir::send_directory_request(std::move(params));
      if (!p || p->status != 200) co_return false;
      auto login = dir::email_post_request(login_url, "alice@example.com", dir::Json{{"auth", std::string(64, 'a')}});
      auto l = co_await dir::send_directory_request(std::move(login));
      co_return l && l->status == 200;
    });
    if (!r || !*r) {
      std::fprintf(stderr, "sign-in round trip failed\n");
      std::exit(1);
    }
  };
  round_trip();  // warm up
  kelv::bench::print("sign_in_round_trip_ms", kelv::bench::median_ms(21, round_trip), "ms");
}

}  // namespace

int main() {
  bench_derivation();
  bench_sign_in_round_trip();
  return 0;
}
