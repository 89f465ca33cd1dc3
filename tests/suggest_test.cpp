// Suggest and Complete: misspellings and prefixes on the sample database, and
// both checked against a plain scan of every lemma on a synthetic database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../lib/session/osa.h"
#include "lexora/database.h"
#include "lexora/match.h"
#include "session/access.h"
#include "support/test_support.h"

namespace {

using lexora::Database;
using lexora::Suggestion;
using testing_support::open_session;
using testing_support::RunResult;
using testing_support::TempDir;

const Database& sample() {
  static std::unique_ptr<Database> db = open_session(testing_support::sample_dict());
  return *db;
}

const std::string& synth_dict() {
  static TempDir dir;
  static std::string path = [] {
    std::string out = dir.file("db");
    RunResult r = testing_support::run_program(
        {testing_support::lxdb_binary(), "synth", out, "--synsets", "3000"});
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
  }();
  return path;
}

// Every lemma as shown, with its parts of speech and total senses, read the
// plain way.
struct Lemma {
  std::vector<int> pos;
  int senses = 0;
};
std::map<std::string, Lemma> AllLemmas(const Database& db) {
  std::map<std::string, Lemma> all;
  for (int pos = 1; pos <= 4; ++pos) {
    std::string_view bytes = lexora::detail::DatabaseAccess::index_bytes(db, pos);
    std::size_t at = 0;
    while (at < bytes.size()) {
      std::size_t end = bytes.find('\n', at);
      std::string line(bytes.substr(at, end - at));
      at = end + 1;
      if (line.empty() || line[0] == ' ') continue;
      std::string lemma = line.substr(0, line.find(' '));
      std::replace(lemma.begin(), lemma.end(), '_', ' ');
      Lemma& l = all[lemma];
      l.pos.push_back(pos);
      l.senses += std::stoi(line.substr(line.find(' ', line.find(' ') + 1) + 1));
    }
  }
  return all;
}

std::vector<std::string> Lemmas(const std::vector<Suggestion>& s) {
  std::vector<std::string> out;
  for (const auto& x : s) out.push_back(x.lemma);
  return out;
}

TEST(OsaDistance, AdjacentTranspositionsCountOnceAndOnlyOnce) {
  struct Case {
    const char* a;
    const char* b;
    int d;
  };
  const Case cases[] = {
      {"dog", "dog", 0},   {"dog", "dgo", 1},      {"dog", "do", 1}, {"dog", "dogs", 1},
      {"dog", "dig", 1},   {"dog", "god", 2},      {"", "abc", 3},   {"ca", "abc", 3},
      {"abcd", "badc", 2}, {"mammal", "mamel", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lexora::OsaDistance(c.a, c.b), c.d) << c.a << " " << c.b;
    EXPECT_EQ(lexora::OsaDistance(c.b, c.a), c.d) << c.b << " " << c.a;
  }
}

TEST(Suggest, MisspellingsFindTheWord) {
  struct Case {
    const char* typed;
    const char* wanted;
    int distance;
  };
  const Case cases[] = {
      {"mamml", "mammal", 1},                            // deletion
      {"mammmal", "mammal", 1},                          // insertion
      {"mammel", "mammal", 1},                           // substitution
      {"mmamal", "mammal", 1},                           // transposition
      {"mamel", "mammal", 2},                            // two edits
      {"vertbrat", "vertebrate", 2}, {"dgo", "dog", 1},  // short words: one edit
      {"dgos", "dogs", -1},                              // dogs is no lemma: nothing for it
      {"Mammel", "mammal", 1},                           // converted as lx converts it
      {"hot dgo", "hot dog", 1},                         // collocations, blanks as typed
      {"hot_dgo", "hot dog", 1},
  };
  for (const Case& c : cases) {
    std::vector<Suggestion> s = sample().Suggest(c.typed, 100);
    auto it =
        std::find_if(s.begin(), s.end(), [&](const Suggestion& x) { return x.lemma == c.wanted; });
    if (c.distance < 0) {
      EXPECT_EQ(it, s.end()) << c.typed;
      continue;
    }
    ASSERT_NE(it, s.end()) << c.typed;
    EXPECT_EQ(it->distance, c.distance) << c.typed;
  }
}

TEST(Suggest, ShortWordsGetOneEditLongerTwo) {
  // "dgoo" is two edits from "dog" but has only four bytes.
  for (const Suggestion& s : sample().Suggest("dgoo", 100)) EXPECT_LE(s.distance, 1) << s.lemma;
  auto all = AllLemmas(sample());
  EXPECT_EQ(static_cast<long>(sample().Suggest("dgoo", 100).size()),
            std::count_if(all.begin(), all.end(),
                          [](const auto& l) { return lexora::OsaDistance(l.first, "dgoo") <= 1; }));
  std::vector<std::string> five = Lemmas(sample().Suggest("ddogo", 100));
  EXPECT_NE(std::find(five.begin(), five.end(), "dog"), five.end());  // two edits, five bytes
}

TEST(Suggest, OrderDistanceThenLengthThenSensesThenBytes) {
  std::vector<Suggestion> s = sample().Suggest("dgo");
  ASSERT_GE(s.size(), 2u);
  // Both one edit away: dog (a swap, as long as the query, 8 senses) before
  // go (a dropped letter, 11 senses).
  EXPECT_EQ(s[0].lemma, "dog");
  EXPECT_EQ(s[0].senses, 8);
  EXPECT_EQ(s[1].lemma, "go");
  EXPECT_EQ(s[1].pos, (std::vector<int>{NOUN, VERB}));
  EXPECT_TRUE(Lemmas(sample().Suggest("dog")) != std::vector<std::string>{});
  for (const Suggestion& x : sample().Suggest("dog", 1000)) EXPECT_NE(x.lemma, "dog");
  EXPECT_TRUE(sample().Suggest("dog", 0).empty());
  EXPECT_EQ(sample().Suggest("mammal", 3).size(),
            std::min<std::size_t>(3, sample().Suggest("mammal", 100).size()));
  EXPECT_TRUE(sample().Suggest(std::string(400, 'x')).empty());
}

// Every answer equals a scan of all lemmas with the plain distance.
TEST(Suggest, SameAsComparingWithEveryLemma) {
  auto db = open_session(synth_dict());
  ASSERT_NE(db, nullptr);
  auto all = AllLemmas(*db);
  std::vector<std::string> queries;
  std::size_t k = 0;
  for (const auto& [lemma, info] : all) {
    if (k++ % 97 != 0) continue;
    std::string q = lemma;
    if (q.size() > 3) std::swap(q[1], q[2]);
    if (q.size() > 6) q.erase(4, 1);
    queries.push_back(q);
    queries.push_back(lemma.substr(0, 3));
  }
  for (const std::string& q : queries) {
    std::vector<Suggestion> want;
    const int max = q.size() <= 4 ? 1 : 2;
    for (const auto& [lemma, info] : all) {
      int d = lexora::OsaDistance(lemma, q);
      if (d <= max && lemma != q) want.push_back({lemma, d, info.pos, info.senses});
    }
    auto gap = [&](const Suggestion& x) {
      return x.lemma.size() > q.size() ? x.lemma.size() - q.size() : q.size() - x.lemma.size();
    };
    std::sort(want.begin(), want.end(), [&](const Suggestion& a, const Suggestion& b) {
      if (a.distance != b.distance) return a.distance < b.distance;
      if (gap(a) != gap(b)) return gap(a) < gap(b);
      if (a.senses != b.senses) return a.senses > b.senses;
      return a.lemma < b.lemma;
    });
    std::vector<Suggestion> got = db->Suggest(q, 10000);
    ASSERT_EQ(Lemmas(got), Lemmas(want)) << q;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].distance, want[i].distance) << q;
      EXPECT_EQ(got[i].pos, want[i].pos) << q;
      EXPECT_EQ(got[i].senses, want[i].senses) << q;
    }
  }
}

// The suggestion index file lxdb leaves is optional: absent, damaged, from
// another version or made from other index files, it is passed over and the
// answers are those of the table built in memory.
TEST(Suggest, IndexFileOnlyWhenWholeAndCurrent) {
  TempDir dir;
  const std::string db_dir = dir.file("db");
  RunResult r = testing_support::run_program(
      {testing_support::lxdb_binary(), "synth", db_dir, "--synsets", "2000"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string file = db_dir + "/" + lexora::kSuggestIndexFileName;
  const std::string original = testing_support::read_file(file);
  ASSERT_GT(original.size(), 1000u);
  std::vector<std::string> queries;
  {
    auto db = open_session(db_dir);
    std::size_t k = 0;
    for (const auto& [lemma, info] : AllLemmas(*db))
      if (k++ % 151 == 0)
        queries.push_back(lemma.size() > 3 ? lemma.substr(0, 2) + lemma.substr(3) : lemma + "e");
  }
  auto answers = [&] {
    auto db = open_session(db_dir);
    std::vector<std::vector<std::string>> out;
    for (const std::string& q : queries) out.push_back(Lemmas(db->Suggest(q, 50)));
    return out;
  };
  const auto want = answers();
  auto write = [&](const std::string& bytes) {
    std::filesystem::remove(file);
    dir.write("db/" + std::string(lexora::kSuggestIndexFileName), bytes);
  };
  std::filesystem::remove(file);
  EXPECT_EQ(answers(), want) << "absent";
  write(original.substr(0, original.size() - 1));
  EXPECT_EQ(answers(), want) << "cut short";
  std::string other_version = original;
  other_version[8] ^= 0x7f;
  write(other_version);
  EXPECT_EQ(answers(), want) << "another version";
  std::string damaged = original;
  for (std::size_t i = damaged.size() / 3; i < damaged.size() * 2 / 3; ++i) damaged[i] = '\xff';
  write(damaged);
  EXPECT_EQ(answers(), want) << "damaged nodes";
  write(original);
  EXPECT_EQ(answers(), want) << "whole again";

  // A copy of the directory (other inodes and times) keeps using the file:
  // its lemma bytes, altered here, are what Suggest then answers with.
  std::string last;
  {
    auto db = open_session(db_dir);
    last = AllLemmas(*db).rbegin()->first;
  }
  const std::string copy = dir.file("copy");
  std::filesystem::copy(db_dir, copy);
  std::string altered = original;
  for (std::size_t i = altered.size() - last.size(); i < altered.size(); ++i)
    if (altered[i] >= 'a' && altered[i] <= 'z')
      altered[i] = static_cast<char>(altered[i] - 'a' + 'A');
  std::filesystem::remove(copy + "/" + lexora::kSuggestIndexFileName);
  dir.write("copy/" + std::string(lexora::kSuggestIndexFileName), altered);
  {
    auto db = open_session(copy);
    std::string shouted = last;
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto got = Lemmas(db->Suggest(last + "q", 5));
    EXPECT_NE(std::find(got.begin(), got.end(), shouted), got.end()) << last;
  }

  // A noun left out of noun.idx after the file was made: the file is stale,
  // and the noun is suggested no more.
  auto db = open_session(db_dir);
  std::string gone;
  for (const auto& [lemma, info] : AllLemmas(*db))
    if (info.pos == std::vector<int>{1} && lemma.size() > 5 && lemma.find(' ') == std::string::npos)
      gone = lemma;
  db.reset();
  ASSERT_FALSE(gone.empty());
  std::string noun = testing_support::read_file(db_dir + "/noun.idx");
  const std::size_t at = noun.find("\n" + gone + " ");
  ASSERT_NE(at, std::string::npos);
  noun.erase(at + 1, noun.find('\n', at + 1) - at);
  std::filesystem::remove(db_dir + "/noun.idx");
  dir.write("db/noun.idx", noun);
  auto suggested = [&] {
    auto again = open_session(db_dir);
    return Lemmas(again->Suggest(gone + "q", 100));
  };
  auto now = suggested();
  EXPECT_EQ(std::find(now.begin(), now.end(), gone), now.end()) << gone << " (stale file used)";
  r = testing_support::run_program({testing_support::lxdb_binary(), "index", db_dir});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(testing_support::read_file(file), original);
  EXPECT_EQ(suggested(), now);
}

TEST(Suggest, ThreadsShareOneTableBuiltOnFirstUse) {
  auto db = open_session(synth_dict());
  ASSERT_NE(db, nullptr);
  std::string word = AllLemmas(*db).begin()->first + "x";
  std::vector<std::vector<std::string>> results(8);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&] { r = Lemmas(db->Suggest(word)); });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(results[0].empty());
  for (const auto& r : results) EXPECT_EQ(r, results[0]);
}

// The lemmas a plain scan finds for a prefix, sorted as shown.
std::vector<std::string> PrefixScan(const std::map<std::string, Lemma>& all, std::string prefix,
                                    std::size_t limit) {
  std::replace(prefix.begin(), prefix.end(), '_', ' ');
  std::vector<std::string> out;
  for (const auto& [lemma, info] : all)  // std::map: bytewise order
    if (lemma.compare(0, prefix.size(), prefix) == 0 && out.size() < limit) out.push_back(lemma);
  return out;
}

TEST(Complete, PrefixesAcrossPartsOfSpeechAndAtTheEndsOfTheFiles) {
  auto all = AllLemmas(sample());
  // The first and last lemma of every index file, and prefixes around them.
  std::vector<std::string> prefixes = {"",       "do",   "dog", "dog ", "hot d", "HOT D",
                                       "big(a)", "zzzz", "~",   "\x7f", "a",     "dog-"};
  for (int pos = 1; pos <= 4; ++pos) {
    std::string_view bytes = lexora::detail::DatabaseAccess::index_bytes(sample(), pos);
    std::size_t first = 0;
    while (bytes[first] == ' ') first = bytes.find('\n', first) + 1;
    std::size_t last = bytes.rfind('\n', bytes.size() - 2) + 1;
    for (std::size_t at : {first, last}) {
      std::string lemma(bytes.substr(at, bytes.find(' ', at) - at));
      prefixes.push_back(lemma);
      prefixes.push_back(lemma.substr(0, 1));
      prefixes.push_back(lemma + "a");
    }
  }
  for (const std::string& p : prefixes) {
    std::string typed = p;
    std::transform(typed.begin(), typed.end(), typed.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    typed = typed.substr(0, typed.find('('));
    for (std::size_t limit : {1u, 10u, 1000u})
      EXPECT_EQ(sample().Complete(p, limit), PrefixScan(all, typed, limit)) << p << " " << limit;
  }
  // dog is a noun and a verb, listed once; dog days sorts before dog-and-pony show.
  EXPECT_EQ(sample().Complete("dog", 4),
            (std::vector<std::string>{"dog", "dog days", "dog-and-pony show", "dog-eat-dog"}));
  EXPECT_TRUE(sample().Complete("dog", 0).empty());
}

TEST(Complete, SameAsAPlainScanOnASyntheticDatabase) {
  auto db = open_session(synth_dict());
  ASSERT_NE(db, nullptr);
  auto all = AllLemmas(*db);
  std::size_t k = 0;
  for (const auto& [lemma, info] : all) {
    if (k++ % 61 != 0) continue;
    for (std::size_t n : {std::size_t{1}, std::size_t{2}, lemma.size() / 2, lemma.size()}) {
      std::string p = lemma.substr(0, n);
      std::replace(p.begin(), p.end(), ' ', '_');
      EXPECT_EQ(db->Complete(p, 10), PrefixScan(all, p, 10)) << p;
    }
  }
}

// An index file cut short under an open session (as `cp` over it does) must
// not raise SIGBUS in Complete or Suggest: they answer from what is left, and
// never with a lemma that was not in the files.
TEST(CompleteAndSuggest, IndexFileShrinkingUnderTheMappingGivesNoSignal) {
  auto whole = open_session(synth_dict());
  ASSERT_NE(whole, nullptr);
  const auto all = AllLemmas(*whole);
  const auto noun_size =
      static_cast<off_t>(lexora::detail::DatabaseAccess::index_bytes(*whole, NOUN).size());
  ASSERT_GT(noun_size, 2 * 65536);  // more than one chunk of the table's copy
  // A verb lemma, untouched by the cut, that Suggest must still find.
  std::string verb;
  for (const auto& [lemma, info] : all)
    if (info.pos == std::vector<int>{VERB} && lemma.size() > 5) verb = lemma;
  ASSERT_FALSE(verb.empty());
  std::string misspelt = verb;
  std::swap(misspelt[1], misspelt[2]);

  // Cut to nothing; mid-line, with pages past the end; and at the start of a
  // line in the last page, which then reads as zeros up to the old size.
  std::string_view bytes = lexora::detail::DatabaseAccess::index_bytes(*whole, NOUN);
  const std::size_t last_page = (bytes.size() - 1) / 4096 * 4096;
  const std::size_t in_last_page = bytes.find('\n', last_page) + 1;
  ASSERT_LT(in_last_page, bytes.size());
  for (off_t cut : {off_t{0}, noun_size / 2 + 3, static_cast<off_t>(in_last_page)}) {
    SCOPED_TRACE("noun.idx cut to " + std::to_string(cut));
    TempDir t;
    std::filesystem::copy(synth_dict(), t.file("db"));
    auto db = open_session(t.file("db"));
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(::truncate(t.file("db/noun.idx").c_str(), cut), 0);

    std::vector<std::string> every = db->Complete("", all.size() + 1);
    for (const std::string& lemma : every) EXPECT_EQ(all.count(lemma), 1u) << lemma;
    // The other files' lemmas are all there.
    for (const auto& [lemma, info] : all) {
      if (info.pos.front() == NOUN) continue;
      EXPECT_TRUE(std::binary_search(every.begin(), every.end(), lemma)) << lemma;
    }
    for (const std::string& shown : {verb.substr(0, 1), verb.substr(0, 3), all.rbegin()->first}) {
      std::string typed = shown;
      std::replace(typed.begin(), typed.end(), ' ', '_');
      for (const std::string& lemma : db->Complete(typed, 50)) {
        EXPECT_EQ(all.count(lemma), 1u) << lemma;
        EXPECT_EQ(lemma.compare(0, shown.size(), shown), 0) << lemma;
      }
    }

    std::vector<std::string> near = Lemmas(db->Suggest(misspelt, 1000));
    EXPECT_NE(std::find(near.begin(), near.end(), verb), near.end()) << misspelt;
    for (const std::string& lemma : near) EXPECT_EQ(all.count(lemma), 1u) << lemma;
    for (const std::string& lemma : Lemmas(db->Suggest(all.begin()->first + "x", 1000)))
      EXPECT_EQ(all.count(lemma), 1u) << lemma;
  }
}

// A fault in the middle of an index file (cut short under a session that
// has it mapped) loses only what the file no longer backs: the lemmas read
// for Match and Suggest are those of every whole line before the cut, even
// in the stretch of the file copied with the cut.
TEST(SessionLemmas, FileShrinkingUnderTheMappingLosesOnlyItsUnreadableTail) {
  TempDir t;
  std::filesystem::copy(synth_dict(), t.file("db"));
  std::filesystem::remove(t.file("db/") + lexora::kSuggestIndexFileName);
  const std::string noun = testing_support::read_file(t.file("db/noun.idx"));
  const std::size_t cut = 65536 + 20000 + 3;  // inside the second 64 KiB the lemmas are copied by
  ASSERT_GT(noun.size(), std::size_t{2} * 65536);  // pages of that stretch lie past the cut
  auto db = open_session(t.file("db"));
  ASSERT_NE(db, nullptr);
  const auto all = AllLemmas(*db);  // maps the index files while they are whole
  ASSERT_EQ(::truncate(t.file("db/noun.idx").c_str(), static_cast<off_t>(cut)), 0);

  std::set<std::string> want;  // shown forms
  for (const auto& [lemma, info] : all)
    if (info.pos.front() != NOUN || info.pos.size() > 1) want.insert(lemma);
  std::string last_whole, cut_line;
  for (std::size_t at = 0; at < noun.size();) {
    const std::size_t end = noun.find('\n', at);
    std::string lemma = noun.substr(at, noun.find(' ', at) - at);
    std::replace(lemma.begin(), lemma.end(), '_', ' ');
    if (noun[at] != ' ' && end < cut) {
      want.insert(lemma);
      last_whole = lemma;
    } else if (noun[at] != ' ') {
      cut_line = lemma;
      break;
    }
    at = end + 1;
  }
  ASSERT_GT(last_whole.size(), 4u);

  const lexora::MatchResult every = db->Match("prefix", "", all.size() + 1);
  EXPECT_EQ(std::set<std::string>(every.matches.begin(), every.matches.end()), want);
  EXPECT_EQ(every.matches.size(), want.size());
  if (all.at(cut_line).pos == std::vector<int>{NOUN}) {
    EXPECT_TRUE(db->Match("exact", cut_line, 10).matches.empty()) << cut_line;
  }

  std::string misspelt = last_whole;
  std::swap(misspelt[1], misspelt[2]);
  const std::vector<std::string> near = Lemmas(db->Suggest(misspelt, 1000));
  EXPECT_NE(std::find(near.begin(), near.end(), last_whole), near.end()) << misspelt;
  for (const std::string& lemma : near) EXPECT_EQ(want.count(lemma), 1u) << lemma;
}

}  // namespace
