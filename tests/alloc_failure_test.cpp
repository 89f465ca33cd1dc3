// A failed allocation: the classic report and end, or, inside a session call
// with no handler of the program's, an exception to the session's caller.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lexora/database.h"
#include "lexora/lxassert.h"
#include "search/context.h"
#include "session/access.h"
#include "session/database_impl.h"
#include "support/test_support.h"

namespace {

struct HandlerCalled {};

TEST(AllocationFailure, ClassicCodeReportsAndEnds) {
  EXPECT_DEATH(LX_ASSERT(false, "search"), "^Assertion failed: false, file search, line [0-9]+\n$");
}

TEST(AllocationFailure, SessionContextThrowsToItsCaller) {
  std::string error;
  auto db = lexora::Database::Open(testing_support::sample_dict(), &error);
  ASSERT_NE(db, nullptr) << error;
  {
    lexora::detail::Ctx c(lexora::detail::DatabaseAccess::impl(*db).source);
    try {
      LX_ASSERT(false, "search");
      FAIL() << "no exception";
    } catch (const lexora::AllocationFailure& e) {
      EXPECT_STREQ(e.module, "search");
      EXPECT_STREQ(e.expr, "false");
    }
  }
  // Once the context is gone the classic rule holds again.
  EXPECT_DEATH(LX_ASSERT(false, "search"), "Assertion failed");
  // The session still answers.
  EXPECT_FALSE(db->Describe("dog").empty());
}

TEST(AllocationFailure, TheProgramsHandlerComesFirst) {
  lx_assert_handler previous =
      lx_set_assert_handler([](const char*, const char*, int) { throw HandlerCalled{}; });
  lexora::detail::ThrowingAsserts scope;
  EXPECT_THROW(LX_ASSERT(false, "search"), HandlerCalled);
  lx_set_assert_handler(previous);
}

}  // namespace
