// korvan-db counters: each client's hit counter, as a table.
#include "tests/tools/korvan_db_fixture.h"

#include <gtest/gtest.h>

namespace korvan_db_test {
namespace {

TEST_P(KorvanDbTest, PrintsTheHitCounters) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  ASSERT_EQ(Tool({"client", "Brightwater Motors"}).exit_code, 0);
  Value("UPDATE kv_Client SET HitCount = 41 WHERE Name = 'Brightwater Motors'");
  ToolResult result = Tool({"counters"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "    ID  Name                Hits\n"
            "     1  Acme                0\n"
            "     2  Brightwater Motors  41\n");
}

}  // namespace
}  // namespace korvan_db_test
