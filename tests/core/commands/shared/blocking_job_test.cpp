// A blocking job of a command that ends without a value: the command's
// error names the task and how it ended.
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "core/commands/shared/blocking_job.h"
#include "shim/runtime.h"

namespace kelv::core::commands {
namespace {

TEST(BlockingJob, AJobThatFailsGivesTheTaskText) {
  struct Case {
    const char* name;
    std::function<int()> job;
    const char* text;  // a pattern; empty for a job that gives its value
  };
  const Case cases[] = {
      {"panic with a text", []() -> int { throw std::runtime_error("disque plein"); },
       "task [0-9]+ panicked with message disque plein"},
      {"panic without a text", []() -> int { throw 7; }, "task [0-9]+ panicked"},
      {"value", [] { return 42; }, ""},
  };
  for (const auto& c : cases) {
    auto r = shim::block_on([job = c.job]() { return on_blocking_pool<int>([job] { return Result<int>(job()); }); });
    ASSERT_TRUE(r) << c.name;
    if (!*c.text) {
      ASSERT_TRUE(*r) << c.name;
      EXPECT_EQ(**r, 42);
      continue;
    }
    ASSERT_FALSE(*r) << c.name;
    EXPECT_EQ(r->error().kind, ErrorKind::Message) << c.name;
    EXPECT_TRUE(std::regex_match(r->error().text(), std::regex(c.text))) << c.name << ": " << r->error().text();
  }
}

}  // namespace
}  // namespace kelv::core::commands
