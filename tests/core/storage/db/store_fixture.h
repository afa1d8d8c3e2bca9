// Shared helpers of the store tests: a fixed key, the sqlcipher command-line
// tool run on a file, and an opened database in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/storage/db/cache_db.h"
#include "support/temp_dir.h"

namespace kelv::test::store {

inline const std::string kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
inline const std::string kOtherKey = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

struct CliResult {
  int rc = -1;
  std::string out;
  std::string err;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Runs the sqlcipher CLI on `db` with `script` on its standard input; with a
// key, the script is preceded by the raw-key pragma.
inline CliResult sqlcipher_cli(const std::filesystem::path& db, const std::string& script,
                               const std::string& key = {}) {
  static int n = 0;
  auto dir = db.parent_path();
  auto in = dir / ("cli-" + std::to_string(++n) + ".sql");
  auto out = dir / ("cli-" + std::to_string(n) + ".out");
  auto err = dir / ("cli-" + std::to_string(n) + ".err");
  {
    std::ofstream f(in);
    f << ".bail on\n";
    if (!key.empty()) f << "PRAGMA key = \"x'" << key << "'\";\n";
    f << script << "\n";
  }
  std::string cmd = "sqlcipher -batch " + shell_quote(db.string()) + " < " + shell_quote(in.string()) + " > " +
                    shell_quote(out.string()) + " 2> " + shell_quote(err.string());
  CliResult r;
  int status = std::system(cmd.c_str());
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(out);
  // The key pragma answers "ok".
  if (!key.empty() && r.out.starts_with("ok\n")) r.out.erase(0, 3);
  r.err = read_file(err);
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

inline std::shared_ptr<core::storage::CacheDb> open_db(const std::filesystem::path& p, const std::string& key = kKey,
                                                       core::storage::OpenOptions o = {}) {
  auto r = core::storage::db_open(p, key, {}, o);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
  return r ? *r : nullptr;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_path = dir.path() / "kelv-mails.sqlite";
    db = open_db(db_path);
    ASSERT_TRUE(db);
  }
  // Runs one statement on the open connection.
  void exec(const std::string& sql) {
    auto g = db->lock();
    auto r = g->exec(sql);
    ASSERT_TRUE(r) << r.error().text();
  }
  std::int64_t scalar(const std::string& sql) {
    auto g = db->lock();
    auto r = core::storage::query_int64(g.conn(), sql);
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    return r ? *r : -1;
  }

  TempDir dir;
  std::filesystem::path db_path;
  std::shared_ptr<core::storage::CacheDb> db;
};

}  // namespace kelv::test::store
