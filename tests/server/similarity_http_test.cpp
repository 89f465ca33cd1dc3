// /v1/similarity and /v1/similar on the sample database, through the router:
// the documents of the command, the statuses and the parameter errors; and
// the costly searches (/v1/similar, /v1/search) given up at their stop flag.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "lexora/render.h"
#include "lexora/similarity.h"
#include "router.h"
#include "support/test_support.h"

namespace {

using lexora::server::Router;

// Database, metrics and router are built once and shared by the whole suite, so a request here
// meets a router that has already served others.
class SimilarityHttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    db_ = lexora::Database::Open(testing_support::sample_dict(), &error).release();
    ASSERT_NE(db_, nullptr) << error;
    metrics_ = new lexora::server::Metrics();
    router_ = new Router(*db_, *metrics_);
  }
  static void TearDownTestSuite() {
    // Deleted in reverse order of creation, since the router was built on the other two.
    delete router_;
    delete metrics_;
    delete db_;
  }
  static lexora::server::Reply Get(const std::string& target) {
    return router_->Handle("GET", target);
  }
  static lexora::Database* db_;
  static lexora::server::Metrics* metrics_;
  static Router* router_;
};
lexora::Database* SimilarityHttpTest::db_ = nullptr;
lexora::server::Metrics* SimilarityHttpTest::metrics_ = nullptr;
Router* SimilarityHttpTest::router_ = nullptr;

TEST_F(SimilarityHttpTest, DocumentsAreTheCommandsDocuments) {
  auto r = Get("/v1/similarity?a=dog&b=cat&measure=path");
  EXPECT_EQ(r.status, 200u);
  // The body must match the library's own rendering byte for byte. The request names no part of
  // speech, which corresponds to the 0 passed here, and the document then reports noun.
  EXPECT_EQ(r.body, lexora::render::SimilarityJson(
                        lexora::CompareWords(*db_, "dog", "cat", 0, lexora::Measure::kPath)));
  auto doc = nlohmann::json::parse(r.body);
  EXPECT_EQ(doc["measure"], "path");
  EXPECT_EQ(doc["pos"], "noun");
  EXPECT_EQ(doc["first"]["word"], "dog");
  EXPECT_FALSE(doc["lcs"].empty());

  r = Get("/v1/similarity?a=dog&b=cat&measure=all&pos=noun");
  EXPECT_EQ(r.status, 200u);
  // With measure=all the document has six top-level entries.
  EXPECT_EQ(nlohmann::json::parse(r.body).size(), 6u);

  r = Get("/v1/similar?word=dog&limit=3&measure=jcn");
  EXPECT_EQ(r.status, 200u);
  // The arguments mirror the request: limit 3 is passed as is, and the sense left out of the query
  // is 1 here, as the document confirms below.
  auto near = lexora::FindSimilar(*db_, "dog", 0, 1, lexora::Measure::kJcn, 3);
  ASSERT_TRUE(near.has_value());
  EXPECT_EQ(r.body, lexora::render::SimilarJson(*near));
  doc = nlohmann::json::parse(r.body);
  EXPECT_EQ(doc["results"].size(), 3u);
  EXPECT_EQ(doc["sense"], 1);
  EXPECT_EQ(doc["word"], "dog");
}

TEST_F(SimilarityHttpTest, StatusesAndParameterErrors) {
  // Unknown words and senses give 404, while missing, empty or unusable parameters give 400. So
  // sense=999 is a valid number that finds nothing, but sense=x is no number at all. The limits 0
  // and 1001 are both refused, and measure=all, which /v1/similarity takes, is refused by
  // /v1/similar.
  const struct {
    const char* target;
    unsigned status;
  } cases[] = {
      {"/v1/similarity?a=dog&b=nosuchword", 404},
      {"/v1/similarity?a=dog", 400},
      {"/v1/similarity?a=&b=cat", 400},
      {"/v1/similarity?a=dog&b=cat&measure=cosine", 400},
      {"/v1/similarity?a=dog&b=cat&pos=adj", 400},
      {"/v1/similar?word=dog&sense=999", 404},
      {"/v1/similar?word=nosuchword", 404},
      {"/v1/similar?word=dog&limit=0", 400},
      {"/v1/similar?word=dog&limit=1001", 400},
      {"/v1/similar?word=dog&sense=x", 400},
      {"/v1/similar?word=dog&measure=all", 400},
      {"/v1/similar", 400},
  };
  for (const auto& c : cases) {
    auto r = Get(c.target);
    EXPECT_EQ(r.status, c.status) << c.target << " " << r.body;
    // Error answers have to be JSON as well; accept checks the syntax without throwing, so a bad
    // body fails only its own case.
    EXPECT_TRUE(nlohmann::json::accept(r.body)) << c.target;
  }
  // Found, but no measure: a document with a null score, not an error.
  auto r = Get("/v1/similarity?a=dog&b=arid");
  EXPECT_EQ(r.status, 200u);
  EXPECT_TRUE(nlohmann::json::parse(r.body)["score"].is_null()) << r.body;
}

TEST_F(SimilarityHttpTest, CostlySearchesStoppedAnswer503AndRetryAfter) {
  for (const char* target : {"/v1/similar?word=dog&limit=3", "/v1/search?q=animal+that+barks"}) {
    SCOPED_TRACE(target);
    // The flag is already set before the call, so the outcome doesn't depend on timing or on how
    // fast the search is.
    const std::atomic<bool> stop{true};
    auto r = router_->Handle("GET", target, &stop);
    EXPECT_EQ(r.status, 503u) << r.body;
    EXPECT_TRUE(nlohmann::json::parse(r.body).contains("error")) << r.body;
    bool retry_after = false;
    // Looks through the headers in whatever order they come, and counts Retry-After only when it
    // has a value.
    for (const auto& [name, value] : r.headers)
      retry_after |= name == "Retry-After" && !value.empty();
    EXPECT_TRUE(retry_after);
    // The same request unstopped is answered whole.
    const std::atomic<bool> go{false};
    // Goes through the same router as the stopped request, so it also shows that giving up leaves
    // nothing behind that would spoil a later answer.
    auto whole = router_->Handle("GET", target, &go);
    EXPECT_EQ(whole.status, 200u) << whole.body;
    // Get passes no flag, so equal bodies mean that an unset flag doesn't change the result.
    EXPECT_EQ(whole.body, Get(target).body);
  }
}

}  // namespace
