// Runs a command to its end on the runtime and gives the command's own
// outcome; a task that does not finish fails the test.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "shim/runtime.h"

namespace kelv::test {

template <class F>
auto run(F make) {
  auto r = shim::block_on(std::move(make));
  if (!r) ADD_FAILURE() << "the task did not finish";
  return std::move(*r);
}

}  // namespace kelv::test
