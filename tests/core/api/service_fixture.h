// The online-service tests' fixture: a database whose API base URL points at
// the maker's stand-in, with an API key in the credential store.
#pragma once

#include "api_fixture.h"
#include "core/api/api_config.h"
#include "core/keyring/keyring.h"
#include "shim/runtime.h"
#include "support/maker_stand_in.h"

namespace kelv::test::api {

class ServiceTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(core::api::set_api_base_url(*db, maker.base_url()));
    ASSERT_TRUE(core::keyring::api_key_store("test-api-key"));
  }

  template <class F>
  auto run(F make) {
    auto r = shim::block_on(std::move(make));
    EXPECT_TRUE(r);
    return std::move(*r);
  }

  MakerStandIn maker;
};

}  // namespace kelv::test::api
