// An opened cache database with an in-memory credential store, for the
// online-service tests.
#pragma once

#include <gtest/gtest.h>

#include "core/keyring/keyring.h"
#include "core/storage/db/cache_db.h"
#include "support/temp_dir.h"

namespace kelv::test::api {

// 64 hex digits, which make a 32-byte key.
inline const std::string kDbKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::keyring::set_keyring_backend(secrets);
    auto opened = core::storage::db_open(dir.path() / "kelv-mails.sqlite", kDbKey, {}, {});
    ASSERT_TRUE(opened) << opened.error().text();
    db = *opened;
  }
  // The backend is global, so it is taken out again and the next test does not inherit this one's
  // secrets.
  void TearDown() override { core::keyring::set_keyring_backend(nullptr); }

  // Declared before db: members are destroyed in reverse order, so the fixture lets go of the
  // database before its directory.
  TempDir dir;
  std::shared_ptr<core::keyring::MemorySecretBackend> secrets = std::make_shared<core::keyring::MemorySecretBackend>();
  std::shared_ptr<core::storage::CacheDb> db;
};

}  // namespace kelv::test::api
