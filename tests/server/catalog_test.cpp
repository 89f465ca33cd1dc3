// The catalog of served databases: names, republication swapped in, damaged
// versions refused, old versions released with their last holder; and the
// HTTP conventions (content coding, validators) as plain functions.
#include "catalog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "conventions.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using lexora::server::Catalog;
using lexora::server::NamedDirectory;
using lexora::server::ParseNamedDirectory;
using lexora::server::VersionRef;

// A copy of the sample database at `dir`.
void CopySample(const std::string& dir) {
  // Accepts a directory that already exists; together with overwrite_existing below, a copy may go
  // over an earlier one.
  fs::create_directories(dir);
  // The iterator does not descend, so the sample has to be a flat directory of files.
  for (const auto& e : fs::directory_iterator(testing_support::sample_dict())) {
    fs::copy_file(e.path(), fs::path(dir) / e.path().filename(),
                  fs::copy_options::overwrite_existing);
  }
}

// Puts `fresh` in place of `dir` in one step, as lxdb build publishes.
void Exchange(const std::string& fresh, const std::string& dir) {
  // Both paths must exist on one file system. The old contents end up at `fresh`, so a second call
  // with the same arguments undoes the first. A failed ASSERT leaves only this helper, and the
  // calling test goes on.
  ASSERT_EQ(renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE), 0);
}

TEST(CatalogTest, DatabaseSpecsNameTheirDatabase) {
  struct Case {
    const char* text;
    bool valid;
    const char* name;
    const char* dir;
  };
  // A bare path gets the name "lexora". Before an equals sign the name must not be empty or hold a
  // blank, while dots, hyphens, underscores and digits pass; the directory after it must not be
  // empty.
  const std::vector<Case> cases = {
      {"/srv/db", true, "lexora", "/srv/db"},
      {"other=/srv/db", true, "other", "/srv/db"},
      {"a.b-c_1=rel/dir", true, "a.b-c_1", "rel/dir"},
      {"=/srv/db", false, "", ""},
      {"bad name=/srv", false, "", ""},
      {"x=", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    std::optional<NamedDirectory> named = ParseNamedDirectory(c.text);
    ASSERT_EQ(named.has_value(), c.valid) << c.text;
    if (!named) continue;
    EXPECT_EQ(named->name, c.name) << c.text;
    EXPECT_EQ(named->directory, c.dir) << c.text;
  }
}

TEST(CatalogTest, OpensEveryDatabaseAndRefusesDuplicatesAndMissingOnes) {
  testing_support::TempDir tmp;
  CopySample(tmp.file("a"));
  std::string error;
  auto catalog = Catalog::Open(
      {{"lexora", tmp.file("a")}, {"other", testing_support::sample_dict()}}, true, &error);
  ASSERT_TRUE(catalog) << error;
  ASSERT_EQ(catalog->size(), 2u);
  // The empty name gives "lexora", which is also the first in the list.
  EXPECT_EQ(catalog->Get("")->name, "lexora");
  EXPECT_EQ(catalog->Get("other")->name, "other");
  EXPECT_EQ(catalog->Get("nope"), nullptr);
  EXPECT_EQ(catalog->Get("")->version.size(), 16u);
  // The lemmas are expected here, where Open got true as its second argument.
  ASSERT_TRUE(catalog->Get("other")->lemmas);

  // The name alone is the duplicate that counts: the directory given twice is good and opened
  // above.
  EXPECT_FALSE(Catalog::Open({{"a", tmp.file("a")}, {"a", tmp.file("a")}}, false, &error));
  EXPECT_NE(error.find("named twice"), std::string::npos) << error;
  EXPECT_FALSE(Catalog::Open({{"gone", tmp.file("missing")}}, false, &error));
  // The message has to carry the database's name, "gone", which does not occur in the directory
  // name "missing".
  EXPECT_NE(error.find("gone"), std::string::npos) << error;
}

TEST(CatalogTest, RepublishedDirectoryIsSwappedInAndTheOldVersionGoesWithItsLastHolder) {
  testing_support::TempDir tmp;
  const std::string dir = tmp.file("db");
  CopySample(dir);
  std::string error;
  auto catalog = Catalog::Open({{"lexora", dir}}, false, &error);
  ASSERT_TRUE(catalog) << error;
  // Refresh returns how many databases it swapped, so 0 means that each kept its version.
  EXPECT_EQ(catalog->Refresh(), 0u);  // nothing changed

  VersionRef old = catalog->Get("");
  // A weak pointer watches the database without keeping it alive; a shared one here would make the
  // expiry check below fail.
  std::weak_ptr<const lexora::Database> old_db = old->db;
  CopySample(tmp.file("fresh"));
  { std::ofstream(tmp.file("fresh") + "/extra.txt") << "a new file gives a new version\n"; }
  // The stream above sits in a block of its own, so the file is closed and written out before the
  // directory goes live.
  Exchange(tmp.file("fresh"), dir);
  EXPECT_EQ(catalog->Refresh(), 1u);
  VersionRef now = catalog->Get("");
  EXPECT_NE(now->version, old->version);
  // The old directory still exists under the name "fresh", so its inode number cannot have been
  // reused for the new one.
  EXPECT_NE(now->ino, old->ino);
  // A request under way keeps its version, and can still read it.
  EXPECT_FALSE(old->db->Describe("dog").empty());
  EXPECT_FALSE(old_db.expired());
  // The catalog let go of this version at the swap, so dropping `old` removes the last reference
  // and the database goes at once.
  old.reset();
  EXPECT_TRUE(old_db.expired());
  EXPECT_EQ(catalog->Refresh(), 0u);
}

TEST(CatalogTest, DamagedNewVersionIsRefusedAndTheOldOneKept) {
  testing_support::TempDir tmp;
  const std::string dir = tmp.file("db");
  CopySample(dir);
  std::string error;
  auto catalog = Catalog::Open({{"lexora", dir}}, false, &error);
  ASSERT_TRUE(catalog) << error;
  const std::string before = catalog->Get("")->version;

  // One without its noun data, one whose index holds no entry that reads.
  CopySample(tmp.file("no_data"));
  // The index files stay, so the damage shows only when the data is missed.
  fs::remove(tmp.file("no_data") + "/noun.dat");
  CopySample(tmp.file("garbage"));
  for (const char* f : {"noun.idx", "verb.idx", "adj.idx", "adv.idx"}) {
    std::ofstream(tmp.file("garbage") + "/" + f, std::ios::trunc) << "zzz n 1 0 1 0 99999999\n";
  }
  for (const char* damaged : {"no_data", "garbage"}) {
    Exchange(tmp.file(damaged), dir);
    EXPECT_EQ(catalog->Refresh(), 0u) << damaged;
    EXPECT_EQ(catalog->Get("")->version, before) << damaged;
    EXPECT_FALSE(catalog->Get("")->db->Describe("dog").empty()) << damaged;
    EXPECT_EQ(catalog->Refresh(), 0u) << damaged;  // refused once, not tried again
    // Exchanging again also returns the damaged copy to its own name, so the next round starts
    // with the good version in place.
    Exchange(tmp.file(damaged), dir);              // back to the good one
  }
}

TEST(ConventionsTest, CodingFollowsAcceptEncoding) {
  using lexora::server::ChooseCoding;
  using lexora::server::Coding;
  // Brotli may be missing from a build, so the rows where it would win expect gzip in that case.
  const Coding best = lexora::server::BrotliAvailable() ? Coding::kBrotli : Coding::kGzip;
  // Names match in any case, q=0 rules a coding out, and the higher q wins: 0.9 for gzip beats 0.4
  // for br. A coding named outright goes before the star, so "*;q=0, gzip" still gives gzip.
  const std::vector<std::pair<const char*, Coding>> cases = {
      {"", Coding::kIdentity},
      {"identity", Coding::kIdentity},
      {"gzip", Coding::kGzip},
      {"GZip;q=0.5", Coding::kGzip},
      {"gzip;q=0", Coding::kIdentity},
      {"gzip;q=0.000, br;q=0", Coding::kIdentity},
      {"gzip, deflate, br", best},
      {"br;q=0.4, gzip;q=0.9", Coding::kGzip},
      {"*", best},
      {"*;q=0, gzip", Coding::kGzip},
      {"gzip;q=2", Coding::kIdentity},  // not a q-value
      {"deflate", Coding::kIdentity},
  };
  for (const auto& [header, coding] : cases) EXPECT_EQ(ChooseCoding(header), coding) << header;
}

TEST(ConventionsTest, CompressedBodiesComeBackAndValidatorsMatch) {
  using namespace lexora::server;
  std::string body;
  // Two hundred equal lines compress far below the quarter asked for below.
  for (int i = 0; i < 200; ++i) body += "{\"lemma\": \"dog\", \"gloss\": \"a domestic animal\"}\n";
  std::optional<std::string> gz = Compress(body, Coding::kGzip);
  ASSERT_TRUE(gz);
  EXPECT_LT(gz->size(), body.size() / 4);
  // The two bytes that open every gzip stream.
  EXPECT_EQ(gz->substr(0, 2), std::string("\x1f\x8b", 2));
  // The gzip header and trailer alone are longer than this one byte, so no compressed body is
  // returned.
  EXPECT_FALSE(Compress("x", Coding::kGzip));  // gains nothing

  std::string tag = EntityTag("0123456789abcdef", "/v1/define?word=dog", Coding::kGzip);
  // Each of the three comparisons changes one input, the coding, the last digit of the version or
  // the query, and each must give another tag.
  EXPECT_NE(tag, EntityTag("0123456789abcdef", "/v1/define?word=dog", Coding::kIdentity));
  EXPECT_NE(tag, EntityTag("0123456789abcdee", "/v1/define?word=dog", Coding::kGzip));
  EXPECT_NE(tag, EntityTag("0123456789abcdef", "/v1/define?word=cat", Coding::kGzip));
  EXPECT_EQ(tag.front(), '"');
  EXPECT_TRUE(NoneMatch(tag, tag));
  // The header may list several tags, and the weak prefix W/ does not keep one from matching.
  EXPECT_TRUE(NoneMatch("\"x\", W/" + tag, tag));
  EXPECT_TRUE(NoneMatch("*", tag));
  EXPECT_FALSE(NoneMatch("\"x\"", tag));
  EXPECT_FALSE(NoneMatch("", tag));
}

}  // namespace
