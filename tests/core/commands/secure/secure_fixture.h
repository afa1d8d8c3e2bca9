// The cache database of the secure-command tests published to an AppState
// (account "a1"), English texts, and a helper that runs one command.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/features/features_fixture.h"
#include "shim/runtime.h"

namespace kelv::test::secure {

class SecureCommandTest : public features::FeaturesTest {
 protected:
  void SetUp() override {
    FeaturesTest::SetUp();
    app_ = std::make_shared<core::state::AppState>(dir.path() / "app");
    ASSERT_TRUE(app_->db->publish(db));
    core::lang::set_ui_lang(1);
  }
  void TearDown() override { core::lang::set_ui_lang(0); }

  template <class T>
  T run(boost::asio::awaitable<T> task) {
    auto r = shim::block_on([&]() -> boost::asio::awaitable<T> { co_return co_await std::move(task); });
    EXPECT_TRUE(r.has_value());
    return std::move(*r);
  }

  std::shared_ptr<core::state::AppState> app_;
};

}  // namespace kelv::test::secure
