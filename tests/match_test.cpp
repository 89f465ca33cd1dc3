// The match strategies: a table of strategy and query on a small lexicon with
// accents, collocations and hyphens, lev against a plain scan on a synthetic
// database, and the errors a query can meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../lib/session/osa.h"
#include "lexora/database.h"
#include "lexora/fold.h"
#include "lexora/match.h"
#include "support/test_support.h"

namespace {

using lexora::Database;
using lexora::MatchResult;
using testing_support::RunResult;
using testing_support::TempDir;

// Builds small databases from source text with the lxdb program, opens them, and compares the
// lemmas each match strategy returns with expected lists. Most tests query one shared fixture
// through Matches; the tests about first use and the generated database open their own. Results
// are expected in index order throughout, and the fold of a lemma decides what is equal. The last
// tests cover the folded view and several threads meeting an unused database at the same time.
std::unique_ptr<Database> Build(const TempDir& dir,
                                const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, text] : files) dir.write("src/" + name, text);
  RunResult r = testing_support::run_program(
      {testing_support::lxdb_binary(), "build", dir.file("src"), dir.file("db")});
  // A function that returns a value can't use ASSERT, so a failed build is recorded and the code
  // goes on to Open, which then reports its own error.
  EXPECT_EQ(r.status, 0) << r.err;
  std::string error;
  auto db = Database::Open(dir.file("db"), &error);
  EXPECT_NE(db, nullptr) << error;
  return db;
}

const Database& fixture() {
  // Both statics are made on the first call and shared by the tests that follow. dir has to be
  // declared before db: statics are destroyed in reverse order, so the database goes before the
  // directory that holds its files.
  static TempDir dir;
  static std::unique_ptr<Database> db =
      Build(dir, {{"noun.food",
                   "cafe.n.01: café, coffee shop\n    gloss: a small place that serves drinks\n"
                   "cafe.n.02: cafe\n    gloss: a second spelling kept on purpose\n"
                   "caff.n.01: cafeteria\n    gloss: a room where people serve themselves\n"
                   "dogs.n.01: hot dog, frankfurter bun\n    gloss: a sausage in a roll\n"
                   "caff.n.02: caff\n    gloss: a plain place to eat\n"},
                  {"noun.artifact", "dg.n.01: DG\n    gloss: two letters\n"},
                  {"noun.animal",
                   "dog.n.01: dog\n    gloss: a barking pet\n"
                   "dogma.n.01: dogma\n    gloss: a belief held firmly\n"
                   "dd.n.01: dog days\n    gloss: the hottest weeks\n"
                   "dps.n.01: dog-and-pony show\n    gloss: a show put on to impress\n"
                   "god.n.01: god\n    gloss: a being worshipped\n"
                   "go.n.01: go\n    gloss: a board game\n"},
                  {"noun.person",
                   "rob.n.01: Robert, Rupert\n    gloss: two names that sound alike\n"
                   "ash.n.01: Ashcraft, Tymczak\n    gloss: names for the sound code\n"
                   "nai.n.01: naïve person\n    gloss: one who trusts too readily\n"
                   "pf.n.01: Pfister\n    gloss: a name with two letters of one code\n"}});
  return *db;
}

// Fails the calling test on a status other than kOk. The default limit lies far above the 20
// lemmas of the fixture, so nothing is cut off and total must equal the number of lemmas returned.
std::vector<std::string> Matches(std::string_view strategy, std::string_view query,
                                 std::size_t limit = 1000) {
  MatchResult r = fixture().Match(strategy, query, limit);
  EXPECT_EQ(r.status, MatchResult::Status::kOk) << strategy << " " << query << ": " << r.error;
  EXPECT_EQ(r.total, r.matches.size());
  return r.matches;
}

TEST(Match, StrategyTable) {
  using V = std::vector<std::string>;
  struct Case {
    const char* strategy;
    // Queries are folded like lemmas: case and accents don't count, and an underscore stands for a
    // blank, so "Dog_Days" finds "dog days".
    const char* query;
    // Listed in index order, not by closeness to the query. Bytes decide, with a blank ranking as
    // an underscore, so "café" comes after "caff": the first UTF-8 byte of é is greater than any
    // ASCII letter.
    V expect;
  };
  const Case cases[] = {
      {"exact", "dog", {"dog"}},
      {"exact", "CAFÉ", {"cafe", "café"}},  // both fold alike; index order
      {"exact", "Dog_Days", {"dog days"}},
      {"exact", "do", {}},
      {"prefix", "do", {"dog", "dog-and-pony show", "dog days", "dogma"}},  // '-' < '_' < 'm'
      {"prefix", "CAF", {"cafe", "cafeteria", "caff", "café"}},
      {"suffix", "dog", {"dog", "hot dog"}},
      {"suffix", "FÉ", {"cafe", "café"}},
      {"substring", "og", {"dog", "dog-and-pony show", "dog days", "dogma", "hot dog"}},
      {"substring", "ive pers", {"naïve person"}},
      {"re", "^dog.*s$", {"dog days"}},  // read from the range of "dog" only
      {"re", "^DOG(-| )", {"dog-and-pony show", "dog days"}},
      {"re", "^caf.$", {"cafe", "caff", "café"}},  // '.' is a character, not a byte
      {"re", "^do?g$", {"dg", "dog"}},             // the letter repeated is no part of the prefix
      {"re", "^c\\.?a", {"cafe", "cafeteria", "caff", "café"}},
      {"re", "o[gn]", {"dog", "dog-and-pony show", "dog days", "dogma", "hot dog", "naïve person"}},
      {"re", "^na[^a-z]ve", {"naïve person"}},
      {"lev", "dgo", {"dg", "dog", "go"}},  // a swap, two deletions; "god" is two away
      {"lev", "dog", {"dg", "dog"}},
      {"lev", "cafe", {"cafe", "caff", "café"}},
      {"lev", "cafè", {"cafe", "caff", "café"}},
      {"lev", "caf", {"cafe", "caff", "café"}},
      {"lev", "gd", {"dg", "go", "god"}},
      {"soundex", "Rupert", {"robert", "rupert"}},
      {"soundex", "Ashcroft", {"ashcraft"}},  // h between two codes of 2
      {"soundex", "Tymczak", {"tymczak"}},
      {"soundex", "Pfister", {"pfister"}},
      {"soundex", "123", {}},
      {"word", "dog", {"dog", "dog-and-pony show", "dog days", "hot dog"}},
      {"word", "pony", {"dog-and-pony show"}},
      {"word", "NAIVE", {"naïve person"}},
      {"first", "dog", {"dog", "dog-and-pony show", "dog days"}},
      {"last", "dog", {"dog", "hot dog"}},
      {"last", "shop", {"coffee shop"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Matches(c.strategy, c.query), c.expect) << c.strategy << " " << c.query;
}

TEST(Match, LimitKeepsTheFirstInIndexOrderAndCountsAll) {
  // An empty prefix matches every lemma. The fixture has 20 different ones, so a limit of 3
  // shortens matches while total still counts them all.
  MatchResult r = fixture().Match("prefix", "", 3);
  ASSERT_EQ(r.status, MatchResult::Status::kOk);
  EXPECT_EQ(r.matches, (std::vector<std::string>{"ashcraft", "cafe", "cafeteria"}));
  EXPECT_EQ(r.total, 20u);
}

TEST(Match, Soundex) {
  // In Robert, b, r and t give 1, 6 and 3. Pfister drops its f, which has the code of the P before
  // it, leaving 2, 3 and 6. Tymczak takes c and z as a single 2, but the k after the vowel counts
  // again. Short codes are filled with zeros, as in Lee; É counts as E, and a word without letters
  // gives an empty code.
  const std::pair<const char*, const char*> cases[] = {
      {"Robert", "R163"},  {"Rupert", "R163"},  {"Rubin", "R150"},    {"Ashcraft", "A261"},
      {"Tymczak", "T522"}, {"Pfister", "P236"}, {"Honeyman", "H555"}, {"Lee", "L000"},
      {"Éclair", "E246"},  {"-", ""},
  };
  for (const auto& [word, code] : cases) EXPECT_EQ(lexora::Soundex(word), code) << word;
}

TEST(Match, BadQueries) {
  // One query for each way to fail: a pattern with an open group, a byte that is not valid UTF-8,
  // nested repeats that multiply to 1000 to the fourth power copies, and a text one byte over the
  // allowed length.
  const std::pair<const char*, std::string> cases[] = {
      {"re", "("},
      {"re", "a\xff"},
      {"re", "((((a{1,1000}){1,1000}){1,1000}){1,1000})"},
      {"prefix", std::string(lexora::kMaxMatchQuery + 1, 'a')},
  };
  for (const auto& [strategy, query] : cases) {
    MatchResult r = fixture().Match(strategy, query, 10);
    EXPECT_EQ(r.status, MatchResult::Status::kBadQuery) << query;
    // A bad query must come with a message and without partial matches.
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(r.matches.empty());
  }
  EXPECT_EQ(fixture().Match("nosuch", "dog", 10).status, MatchResult::Status::kUnknownStrategy);
  // The same database still answers a good pattern after the failed ones.
  EXPECT_EQ(Matches("re", "^(dog|god)$"), (std::vector<std::string>{"dog", "god"}));
}

// lev finds what a plain scan of every folded lemma finds, on a generated
// database, for lemmas and for queries one edit from them.
TEST(Match, LevAgainstScan) {
  TempDir dir;
  RunResult r = testing_support::run_program(
      {testing_support::lxdb_binary(), "synth", dir.file("db"), "--synsets", "3000"});
  // Without a database the rest of the test has no meaning, so it ends here.
  ASSERT_EQ(r.status, 0) << r.err;
  std::string error;
  auto db = Database::Open(dir.file("db"), &error);
  ASSERT_NE(db, nullptr) << error;
  // The empty prefix with the largest possible limit lists every lemma, which gives the scan below
  // its input.
  const std::vector<std::string> all = db->Match("prefix", "", SIZE_MAX).matches;
  // Makes sure the comparison covers something; with more than 1000 lemmas, the step of 97 picks
  // at least 11 of them.
  ASSERT_GT(all.size(), 1000u);
  std::vector<std::string> queries;
  for (std::size_t i = 0; i < all.size(); i += 97) {
    const std::string& w = all[i];
    queries.push_back(w);
    // substr(3) below throws for a word of two bytes; for one of three it gives an empty rest.
    if (w.size() > 2) {
      queries.push_back(w.substr(1));                                                     // dropped
      // Swaps the second and third bytes: "dogma" becomes "dgoma". The insertion below turns it
      // into "doxgma".
      queries.push_back(w.substr(0, 1) + w.substr(2, 1) + w.substr(1, 1) + w.substr(3));  // swapped
      queries.push_back(w.substr(0, 2) + "x" + w.substr(2));  // inserted
    }
  }
  for (const std::string& q : queries) {
    std::vector<std::string> expect;
    // The query is folded once, before the loop. Both sides of the distance have to be folded, or
    // an accent or a capital would count as an edit.
    const std::string fq = lexora::Fold(q);
    for (const std::string& lemma : all)  // `all` is in index order
      if (lexora::OsaDistance(lexora::Fold(lemma), fq) <= 1) expect.push_back(lemma);
    // Compares whole lists, so a missed lemma, an extra one and a wrong order all fail.
    EXPECT_EQ(db->Match("lev", q, SIZE_MAX).matches, expect) << q;
  }
}

// Threads that meet a session's first match share one table, built once.
TEST(Match, ThreadsShareOneTableBuiltOnFirstUse) {
  TempDir dir;
  // A database of its own, because earlier tests may already have caused the fixture's table to be
  // built.
  auto db = Build(dir, {{"noun.animal",
                         "dog.n.01: dog\n    gloss: a pet\ngod.n.01: god\n    gloss: a being\n"}});
  // Sized before the threads start: each thread writes its own element, and the vector is never
  // resized while they run.
  std::vector<std::vector<std::string>> results(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i)
    threads.emplace_back(
        [&, i] { results[i] = db->Match(i % 2 ? "lev" : "soundex", "dgo", 10).matches; });
  // All threads must be done before results is read, and before the locals they refer to go out of
  // scope.
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < results.size(); ++i)
    EXPECT_EQ(results[i], std::vector<std::string>{"dog"}) << i;  // a swap; the same sound
}

// The folded view: every lemma once, by folded form, lemmas that fold alike
// in index order, and lower_bound finding the first at or past a key.
TEST(FoldedLemmas, EveryLemmaOnceByFoldedFormThenIndexOrder) {
  const lexora::FoldedLemmaView view = fixture().FoldedLemmas();
  // The empty prefix counts every lemma, so an equal size means the view leaves none out, once the
  // check for duplicates below has passed too.
  ASSERT_EQ(view.size(), fixture().Match("prefix", "", 1000).total);
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < view.size(); ++i) {
    EXPECT_EQ(view.folded(i), lexora::Fold(view.shown(i))) << view.shown(i);
    if (i > 0) {
      // Equal neighbours are allowed, since "cafe" and "café" have the same folded form.
      EXPECT_LE(view.folded(i - 1), view.folded(i)) << i;
    }
    shown.emplace_back(view.shown(i));
  }
  // Sorting puts equal lemmas side by side, which is what adjacent_find needs to notice a
  // duplicate.
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end());

  // lower_bound gives the first of the lemmas that fold alike, so this index and the next one must
  // show the same pair, in the same order, as the exact match.
  const std::size_t cafe = view.lower_bound("cafe");
  ASSERT_LT(cafe + 1, view.size());
  EXPECT_EQ(
      std::vector<std::string>({std::string(view.shown(cafe)), std::string(view.shown(cafe + 1))}),
      Matches("exact", "CAFÉ"));
  // No lemma folds to "caf" itself, so the first one past it is found.
  EXPECT_EQ(view.folded(view.lower_bound("caf")), "cafe");
  // The byte 0xff sorts after all valid UTF-8 text, so nothing is at or past it and the size comes
  // back as the end.
  EXPECT_EQ(view.lower_bound("\xff"), view.size());
  EXPECT_EQ(view.lower_bound(""), 0u);
}

// Match, Suggest and the folded view reached first from several threads at
// once share the lemmas read once, and answer as one thread would.
TEST(Match, FirstUsesFromEveryQueryShareTheLemmas) {
  TempDir dir;
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"noun.animal", "dog.n.01: dog\n    gloss: a pet\ngod.n.01: god\n    gloss: a being\n"},
           {"verb.motion", "dig.v.01: dig\n    gloss: to turn the ground\n"}})
    dir.write("src/" + name, text);
  RunResult r = testing_support::run_program(
      {testing_support::lxdb_binary(), "build", dir.file("src"), dir.file("db")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Has to happen after the build, which would write the file again, and before Open.
  std::filesystem::remove(dir.file("db/") +
                          lexora::kSuggestIndexFileName);  // the trie built here too
  std::string error;
  auto db = Database::Open(dir.file("db"), &error);
  ASSERT_NE(db, nullptr) << error;
  // Nine slots give three threads to each kind of query. As above, each thread writes only its own
  // slot.
  std::vector<std::vector<std::string>> results(9);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] {
      if (i % 3 == 0) {
        results[i] = db->Match("lev", "dgo", 10).matches;
      } else if (i % 3 == 1) {
        for (const lexora::Suggestion& s : db->Suggest("dgo", 10)) results[i].push_back(s.lemma);
      } else {
        const lexora::FoldedLemmaView view = db->FoldedLemmas();
        for (std::size_t k = 0; k < view.size(); ++k) results[i].emplace_back(view.shown(k));
      }
    });
  for (auto& t : threads) t.join();
  // Indexed by i % 3, like the branches above. "dog" is one swap away from "dgo", while "dig" and
  // "god" are two edits away. The view lists nouns and verbs together, by folded form.
  const std::vector<std::string> want[] = {{"dog"}, {"dog"}, {"dig", "dog", "god"}};
  for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], want[i % 3]) << i;
}

}  // namespace
