// The long run of the accumulated ML-DSA-65 check (10,000 key pairs and
// signatures); labelled slow, so it stays out of `make test`.
#include <gtest/gtest.h>

#include "accumulated.h"

TEST(MlDsa65Slow, Accumulated10000) {
  EXPECT_EQ(kelv::test::mldsa65_accumulated(10000), kelv::test::mldsa65_expected_accumulated(10000));
}
