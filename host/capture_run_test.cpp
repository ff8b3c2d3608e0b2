#include "host/capture_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/capture_outcome_fixture.h"
#include "host/host_services.h"
#include "pellmora/testing/test_files.h"

namespace pellmora {
namespace {

using testing::fullOutcome;

TEST(CaptureOutcome, FailsWhenNothingUsefulCameOfIt) {
  CaptureOutcome o = fullOutcome("take.htr", 1);
  EXPECT_TRUE(outcomeFailed(o));  // result 3
  o.result = 0;
  EXPECT_FALSE(outcomeFailed(o));  // a warning alone does not fail a conversion
  o.created.clear();
  o.replaced.clear();
  EXPECT_TRUE(outcomeFailed(o));  // no motion file at all
  o.converting = false;
  EXPECT_TRUE(outcomeFailed(o));  // a check with a warning
  o.report.findings.erase(o.report.findings.begin());
  EXPECT_FALSE(outcomeFailed(o));  // notes alone never fail
}

}  // namespace
}  // namespace pellmora
