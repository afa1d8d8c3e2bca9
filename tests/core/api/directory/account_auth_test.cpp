/*
 * Checks the login value derived from a password and the service's answer that supplies its salt.
 * The derivation is compared with the openssl program, which gets the same label and salt text, so
 * both sides must agree on the exact bytes. The answer is then judged through a table: first its
 * version, then its salt. Error texts are compared in language 0, which is set for that test and
 * put back after it.
 */
#include "core/api/directory/account_auth.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "core/lang/ui_lang.h"
#include "shim/runtime.h"

namespace kelv::core::api::directory {
namespace {

// The derivation as the openssl command computes it, in lower-case hex.
std::string openssl_kdf(const std::string& password, const std::string& salt) {
  // The salt is the label followed by the salt's hex digits as plain characters, not the bytes
  // they stand for. n = 65536 with r = 8 needs 64 MiB (67108864 bytes), which fits the memory
  // limit given.
  const std::string cmd = "openssl kdf -keylen 32 -kdfopt 'pass:" + password + "' -kdfopt 'salt:" +
                          std::string(kAccountAuthLabel) + salt +
                          "' -kdfopt n:65536 -kdfopt r:8 -kdfopt p:1 -kdfopt maxmem_bytes:100000000 SCRYPT";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  std::string hex;
  for (char c : out) {
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return hex;
}

TEST(AccountAuth, MatchesOpensslScryptOverTheSaltText) {
  const std::string salt = "0123456789abcdef0123456789abcdef";
  // Accents and outer spaces must reach scrypt unchanged: trimming " padded " would give another
  // key.
  for (const std::string password : {"correct horse", "mot de passé ü", " padded "}) {
    auto mine = shim::block_on([&] { return derive_account_auth(password, salt); });
    ASSERT_TRUE(mine);
    ASSERT_TRUE(*mine) << mine->error().detail(0);
    EXPECT_EQ(**mine, openssl_kdf(password, salt)) << password;
    // 32 key bytes written as hex.
    EXPECT_EQ((*mine)->size(), 64u);
  }
}

TEST(AccountAuth, AuthParamsAndSaltTable) {
  const auto saved = lang::ui_lang();
  lang::set_ui_lang(0);
  const std::string version = "version de connexion non prise en charge : mettez Kelvaran à jour";
  const std::string rejected = "paramètres de connexion refusés";
  const std::string good(32, 'a');
  struct Case {
    Json answer;
    std::string want;  // the salt, or the error text
    bool ok;
  };
  // The version must be the integer 1, so 1.0 and "1" are refused like 2. The salt must be exactly
  // 32 lower-case hex digits: 31, 33, capitals and 'g' all fail. An array has no version and gets
  // the version error.
  const Case cases[] = {
      {Json{{"v", 1}, {"salt", good}}, good, true},
      {Json{{"v", 1}, {"salt", "0123456789abcdef0123456789abcdef"}}, "0123456789abcdef0123456789abcdef", true},
      {Json{{"v", 2}, {"salt", good}}, version, false},
      {Json{{"v", 1.0}, {"salt", good}}, version, false},
      {Json{{"v", "1"}, {"salt", good}}, version, false},
      {Json{{"salt", good}}, version, false},
      {Json{{"v", 2}, {"salt", "x"}}, version, false},  // the version is judged first
      {Json{{"v", 1}, {"salt", std::string(32, 'A')}}, rejected, false},
      {Json{{"v", 1}, {"salt", std::string(31, 'a')}}, rejected, false},
      {Json{{"v", 1}, {"salt", std::string(33, 'a')}}, rejected, false},
      {Json{{"v", 1}, {"salt", std::string(32, 'g')}}, rejected, false},
      {Json{{"v", 1}, {"salt", 12}}, rejected, false},
      {Json{{"v", 1}}, rejected, false},
      {Json::array(), version, false},
  };
  for (const auto& c : cases) {
    auto r = parse_auth_params(c.answer);
    ASSERT_EQ(r.has_value(), c.ok) << c.answer.dump();
    EXPECT_EQ(c.ok ? *r : r.error().detail(0), c.want) << c.answer.dump();
  }
  // The derivation checks the salt itself as well, so a caller that skips parse_auth_params gets
  // the same refusal.
  auto bad = compute_account_auth("pw", std::string(32, 'A'));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().detail(0), rejected);
  lang::set_ui_lang(saved);
}

}  // namespace
}  // namespace kelv::core::api::directory
