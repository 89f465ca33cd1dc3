// Full-text search: a small database whose ranking is worked out by hand,
// queries that find nothing, the part-of-speech filter, threads, damaged data
// files, and the pruned evaluation against a plain scoring of every synset of
// a synthetic database.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "lexora/database.h"
#include "lexora/fulltext.h"
#include "support/test_support.h"

namespace {

using lexora::Database;
using lexora::FullTextMatch;
using lexora::FullTextMatches;
using testing_support::open_session;
using testing_support::RunResult;
using testing_support::TempDir;

// Four synsets. Documents and their tokens:
//   noun cur    "cur dog that barks"     4 tokens, terms cur dog that bark
//   noun hound  "hound dog that hunts"   4 tokens
//   noun goose  "goose bird"             2 tokens
//   verb bark   "bark noise of dog"      4 tokens
// N = 4, avgdl = 14 / 4 = 3.5.
const std::string& HandDict() {
  static TempDir dir;
  static std::string path = [] {
    TempDir src;
    src.write("noun.animal",
              "cur.n.01: cur\n    gloss: dog that barks\n"
              "hound.n.01: hound\n    gloss: dog that hunts\n"
              "goose.n.01: goose\n    gloss: bird\n");
    src.write("verb.communication", "bark.v.01: bark\n    gloss: noise of dog\n");
    src.write("noun.exc", "geese goose\n");
    std::string out = dir.file("db");
    RunResult r =
        testing_support::run_program({testing_support::lxdb_binary(), "build", src.path(), out});
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
  }();
  return path;
}

// A generated database of 3,000 synsets (seed 7), made once for the tests
// that only read it.
const std::string& SynthDict() {
  static TempDir dir;
  static std::string path = [] {
    std::string out = dir.file("db");
    RunResult r = testing_support::run_program(
        {testing_support::lxdb_binary(), "synth", out, "--synsets", "3000", "--seed", "7"});
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
  }();
  return path;
}

const Database& Hand() {
  static std::unique_ptr<Database> db = open_session(HandDict());
  return *db;
}

int32_t OffsetOf(const Database& db, const char* lemma, int pos) {
  auto e = db.Lookup(lemma, pos);
  EXPECT_TRUE(e.has_value()) << lemma;
  return e ? e->offsets.at(0) : -1;
}

// The factor f(k1+1)/(f+k1(1-b+b|D|/avgdl)) for f = 1, |D| = 4, avgdl 3.5:
// 2.2 / (1 + 1.2 * (0.25 + 0.75 * 4 / 3.5)) = 0.944785...
const double kFourTokens = 2.2 / (1 + 1.2 * (0.25 + 0.75 * 4 / 3.5));
const double kIdfBark = std::log(2.0);             // n = 2: ln(1 + 2.5 / 2.5)
const double kIdfDog = std::log(1 + 1.5 / 3.5);    // n = 3
const double kIdfGoose = std::log(1 + 3.5 / 1.5);  // n = 1

TEST(FullText, RanksTheHandMadeDatabaseAsWorkedOut) {
  const Database& db = Hand();
  const int32_t cur = OffsetOf(db, "cur", 1), hound = OffsetOf(db, "hound", 1);
  const int32_t goose = OffsetOf(db, "goose", 1), bark = OffsetOf(db, "bark", 2);
  const auto [first, second] = std::minmax(cur, hound);
  using Want = std::vector<std::tuple<int, int32_t, double>>;
  struct Case {
    const char* query;
    Want want;
  };
  const Case cases[] = {
      // "barks" is no lemma; as a verb it reduces to bark. cur and the verb
      // bark tie: noun first.
      {"barks", {{1, cur, 0.6549}, {2, bark, 0.6549}}},
      // dog + bark in cur and in bark (a tie again), dog alone in hound.
      {"Dog's BARKS", {{1, cur, 0.9919}, {2, bark, 0.9919}, {1, hound, 0.3370}}},
      // Three equal scores: part of speech, then offset.
      {"dog dog", {{1, first, 0.3370}, {1, second, 0.3370}, {2, bark, 0.3370}}},
      // The exception list: geese is goose.
      {"geese", {{1, goose, 1.4599}}},
  };
  const double exact[] = {kIdfBark * kFourTokens, (kIdfDog + kIdfBark) * kFourTokens,
                          kIdfDog * kFourTokens,
                          kIdfGoose * 2.2 / (1 + 1.2 * (0.25 + 0.75 * 2 / 3.5))};
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(cases[c].query);
    std::vector<FullTextMatch> got = FullTextMatches(db, cases[c].query);
    ASSERT_EQ(got.size(), cases[c].want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      const auto& [pos, offset, score] = cases[c].want[i];
      EXPECT_EQ(got[i].pos, pos) << i;
      EXPECT_EQ(got[i].offset, offset) << i;
      EXPECT_NEAR(got[i].score, score, 5e-5) << i;
    }
    EXPECT_NEAR(got[0].score, exact[c], 1e-12);
  }
  EXPECT_EQ(lexora::FullTextTerm(db, "barks"), "bark");
  EXPECT_EQ(lexora::FullTextTerm(db, "geese"), "goose");
  EXPECT_EQ(lexora::FullTextTerm(db, "hunts"), "hunts");  // no lemma to reduce to
  EXPECT_EQ(lexora::FullTextTokens("Dog's x-ray_2 caf\xC3\xA9!"),
            (std::vector<std::string>{"dog", "s", "x", "ray", "2", "caf\xC3\xA9"}));
}

TEST(FullText, LimitFilterAndQueriesThatFindNothing) {
  const Database& db = Hand();
  for (const char* none : {"", "  ,;!? ", "zebra quokka", "-"}) {
    EXPECT_TRUE(FullTextMatches(db, none).empty()) << none;
  }
  EXPECT_EQ(FullTextMatches(db, "dog", 2).size(), 2u);
  EXPECT_TRUE(FullTextMatches(db, "dog", 0).empty());
  // The filter keeps the whole database's statistics: the verb's score is the
  // one it has unfiltered.
  std::vector<FullTextMatch> verbs = FullTextMatches(db, "dog barks", 10, 2);
  ASSERT_EQ(verbs.size(), 1u);
  EXPECT_EQ(verbs[0].offset, OffsetOf(db, "bark", 2));
  EXPECT_NEAR(verbs[0].score, (kIdfDog + kIdfBark) * kFourTokens, 1e-12);
  EXPECT_TRUE(FullTextMatches(db, "dog", 10, 3).empty());  // no adjectives
  EXPECT_TRUE(FullTextMatches(db, "dog", 10, 7).empty());

  std::vector<lexora::SearchHit> hits = lexora::FullTextSearch(db, "geese");
  ASSERT_EQ(hits.size(), 1u);
  ASSERT_EQ(hits[0].synset.words.size(), 1u);
  EXPECT_EQ(hits[0].synset.words[0].word, "goose");
  EXPECT_EQ(hits[0].synset.gloss, "bird");
}

TEST(FullText, AStoppedSearchFindsNothingAndSaysSo) {
  // A fresh session: the stopped search is its first; the next one builds the
  // index and answers whole.
  auto db = open_session(HandDict());
  const std::atomic<bool> stop{true};
  lexora::FullTextStats stats;
  EXPECT_TRUE(FullTextMatches(*db, "dog barks", 10, 0, &stats, &stop).empty());
  EXPECT_TRUE(stats.stopped);
  EXPECT_EQ(stats.terms, 0u);
  bool stopped = false;
  EXPECT_TRUE(lexora::FullTextSearch(*db, "dog barks", 10, 0, &stop, &stopped).empty());
  EXPECT_TRUE(stopped);

  const std::atomic<bool> go{false};
  std::vector<FullTextMatch> whole = FullTextMatches(*db, "dog barks", 10, 0, &stats, &go);
  EXPECT_FALSE(stats.stopped);
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_EQ(whole[0].offset, FullTextMatches(Hand(), "dog barks")[0].offset);
  EXPECT_EQ(lexora::FullTextSearch(*db, "dog barks", 10, 0, &go, &stopped).size(), 3u);
  EXPECT_FALSE(stopped);
}

TEST(FullText, ThreadsSearchWhileAnotherOpensTheDirectory) {
  auto db = open_session(HandDict());
  ASSERT_TRUE(db);
  const std::vector<FullTextMatch> want = FullTextMatches(Hand(), "dog barks");
  auto same = [&](const std::vector<FullTextMatch>& got) {
    return got.size() == want.size() &&
           std::equal(got.begin(), got.end(), want.begin(), [](const auto& a, const auto& b) {
             return a.pos == b.pos && a.offset == b.offset && a.score == b.score;
           });
  };
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (!same(FullTextMatches(*db, "dog barks"))) ++wrong;
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 20; ++i) {
      std::string error;
      auto other = Database::Open(HandDict(), &error);
      if (!other || !same(FullTextMatches(*other, "dog barks"))) ++wrong;
    }
  });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A data file cut inside a line, and lines with damaged fields, lose only
// those lines.
TEST(FullText, DamagedAndCutDataFilesLoseOnlyTheirBadLines) {
  TempDir dir;
  std::filesystem::copy(HandDict(), dir.file("db"));
  const std::string noun = dir.file("db/noun.dat");
  std::string text = testing_support::read_file(noun);
  const int32_t goose = OffsetOf(Hand(), "goose", 1);
  const int32_t cur = OffsetOf(Hand(), "cur", 1);
  // The word count of cur's line made no number, and the file cut in the middle of goose's line.
  std::size_t count = text.find(' ', text.find(' ', text.find(' ', cur) + 1) + 1) + 1;
  text[count] = 'z';
  text.resize(static_cast<std::size_t>(goose) + 12);
  std::ofstream(noun, std::ios::binary | std::ios::trunc) << text;
  auto db = open_session(dir.file("db"));
  ASSERT_TRUE(db);
  EXPECT_TRUE(FullTextMatches(*db, "geese").empty());
  std::vector<FullTextMatch> dogs = FullTextMatches(*db, "dog");
  ASSERT_EQ(dogs.size(), 2u);  // hound and the verb bark
  EXPECT_EQ(dogs[0].offset, OffsetOf(*db, "hound", 1));
  EXPECT_EQ(lexora::FullTextIndexSize(*db).documents, 2u);
}

// A noun data file cut short while the session has it mapped: the index ends
// at the last whole line before the cut (the pages past it fault, the rest
// of the last page reads as zeros), and searches go on.
TEST(FullText, FileShrinkingUnderTheMappingEndsAtTheLastWholeLine) {
  TempDir dir;
  RunResult r = testing_support::run_program(
      {testing_support::lxdb_binary(), "synth", dir.file("db"), "--synsets", "3000"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string noun = dir.file("db/noun.dat");
  const std::string text = testing_support::read_file(noun);
  auto before = open_session(dir.file("db"));
  auto db = open_session(dir.file("db"));
  ASSERT_TRUE(before && db);
  const std::size_t all = lexora::FullTextIndexSize(*before).documents;
  const std::size_t cut = text.size() / 3 + 17;
  std::size_t nouns = 0, kept = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (text[at] >= '0' && text[at] <= '9') {
      ++nouns;
      if (end < cut) ++kept;
    }
    at = end + 1;
  }
  std::filesystem::resize_file(noun, cut);
  EXPECT_EQ(lexora::FullTextIndexSize(*db).documents, all - nouns + kept);
  for (const FullTextMatch& m : FullTextMatches(*db, "the widest class of", 50, 1))
    EXPECT_LT(static_cast<std::size_t>(m.offset), cut);
}

// Every synset of a synthetic database scored the plain way.
struct Plain {
  struct Doc {
    int pos;
    int32_t offset;
    std::map<std::string, int> counts;
    int length = 0;
  };
  std::vector<Doc> docs;
  std::map<std::string, int> df;
  double avgdl = 0;

  explicit Plain(const Database& db, const std::string& dir) {
    std::map<std::string, std::string> terms;
    long total = 0;
    const char* files[] = {"", "noun.dat", "verb.dat", "adj.dat", "adv.dat"};
    for (int pos = 1; pos <= 4; ++pos) {
      std::string data = testing_support::read_file(dir + "/" + files[pos]);
      for (std::size_t at = 0; at < data.size();) {
        std::size_t end = data.find('\n', at);
        std::string line = data.substr(at, end - at);
        Doc d{pos, static_cast<int32_t>(at), {}, 0};
        at = end + 1;
        if (line.empty() || line[0] < '0' || line[0] > '9') continue;
        auto info = db.SynsetAt(pos, d.offset);
        std::string text;
        for (const auto& w : info->words) text += w.word + " ";
        text += line.substr(line.find(" | ") + 3);
        for (const std::string& token : lexora::FullTextTokens(text)) {
          auto [it, added] = terms.try_emplace(token);
          if (added) it->second = lexora::FullTextTerm(db, token);
          d.counts[it->second]++;
          d.length++;
        }
        for (const auto& [t, n] : d.counts) df[t]++;
        total += d.length;
        docs.push_back(std::move(d));
      }
    }
    avgdl = static_cast<double>(total) / docs.size();
  }

  std::vector<FullTextMatch> Rank(const Database& db, const std::string& query, std::size_t limit,
                                  int pos) const {
    std::vector<std::string> q;
    for (const std::string& token : lexora::FullTextTokens(query))
      q.push_back(lexora::FullTextTerm(db, token));
    std::sort(q.begin(), q.end());
    q.erase(std::unique(q.begin(), q.end()), q.end());
    std::vector<FullTextMatch> all;
    const double n_docs = static_cast<double>(docs.size());
    for (const Doc& d : docs) {
      if (pos != 0 && d.pos != pos) continue;
      double score = 0;
      for (const std::string& t : q) {
        auto f = d.counts.find(t);
        if (f == d.counts.end()) continue;
        const double n = df.at(t), tf = f->second;
        score += std::log(1 + (n_docs - n + 0.5) / (n + 0.5)) * tf * 2.2 /
                 (tf + 1.2 * (0.25 + 0.75 * d.length / avgdl));
      }
      if (score > 0) all.push_back({d.pos, d.offset, score});
    }
    // Scores equal but for rounding are ties.
    auto key = [](const FullTextMatch& m) { return std::llround(m.score * 1e8); };
    std::sort(all.begin(), all.end(), [&](const FullTextMatch& a, const FullTextMatch& b) {
      return std::make_tuple(-key(a), a.pos, a.offset) < std::make_tuple(-key(b), b.pos, b.offset);
    });
    if (all.size() > limit) all.resize(limit);
    return all;
  }
};

TEST(FullText, AStopFromAnotherThreadGivesTheWholeAnswerOrNone) {
  // Searches run while another thread sets the flag: each is the answer of
  // an unstopped search, or nothing and stopped, never a part of the answer.
  auto db = open_session(SynthDict());
  ASSERT_TRUE(db);
  // Common words scored document at a time, and a query long enough to be
  // scored term by term.
  std::string many;
  for (int i = 0; i < 40; ++i)
    many += "kind of the used for and found near a cause move toward manner widest class ";
  for (const std::string& q : {std::string("a kind of the"), many}) {
    const std::vector<FullTextMatch> want = FullTextMatches(*db, q, 50);
    ASSERT_FALSE(want.empty());
    std::atomic<bool> stop{false};
    std::thread setter([&stop] { stop.store(true, std::memory_order_relaxed); });
    bool seen_stop = false;
    for (int i = 0; i < 1000000 && !seen_stop; ++i) {
      lexora::FullTextStats stats;
      std::vector<FullTextMatch> got = FullTextMatches(*db, q, 50, 0, &stats, &stop);
      seen_stop = stats.stopped;
      if (seen_stop) {
        EXPECT_TRUE(got.empty());
        continue;
      }
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].offset, want[k].offset);
        EXPECT_EQ(got[k].score, want[k].score);
      }
    }
    setter.join();
    EXPECT_TRUE(seen_stop);
  }
}

TEST(FullText, PrunedRankingIsThePlainRankingOfEverySynset) {
  auto db = open_session(SynthDict());
  ASSERT_TRUE(db);
  const Plain plain(*db, SynthDict());
  // Queries of the synthetic glosses' own words, of common and rare words,
  // and one long enough to be scored term by term.
  std::vector<std::string> queries = {"the widest class", "a kind of",           "used for and",
                                      "found near the",   "cause a move toward", "manner"};
  std::string words;
  for (std::size_t i = 0; i < 40; ++i) {
    const auto& info = db->SynsetAt(plain.docs[i * 37 % plain.docs.size()].pos,
                                    plain.docs[i * 37 % plain.docs.size()].offset);
    queries.push_back("the " + info->words.at(0).word + " of");
    words += info->words.at(0).word + " ";
  }
  queries.push_back(words);
  std::size_t postings = 0, scored = 0;
  for (const std::string& q : queries) {
    for (auto [limit, pos] :
         {std::pair{10, 0}, std::pair{3, 0}, std::pair{25, 1}, std::pair{10, 3}}) {
      SCOPED_TRACE(q + " limit " + std::to_string(limit) + " pos " + std::to_string(pos));
      lexora::FullTextStats stats;
      std::vector<FullTextMatch> got = FullTextMatches(*db, q, limit, pos, &stats);
      std::vector<FullTextMatch> want = plain.Rank(*db, q, limit, pos);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].pos, want[i].pos) << i;
        EXPECT_EQ(got[i].offset, want[i].offset) << i;
        EXPECT_NEAR(got[i].score, want[i].score, 1e-9) << i;
      }
      postings += stats.postings;
      scored += stats.scored;
    }
  }
  EXPECT_LT(scored, postings);  // the pruning passed some postings over
}

}  // namespace
