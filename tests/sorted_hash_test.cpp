// The table of a sorted file's keys: every answer it gives is the bisection's,
// on well-formed files and on damaged ones, through the classic search and
// through a session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "binsearch_view.h"
#include "lexora/binsearch.h"
#include "lexora/database.h"
#include "lexora/lexora.h"
#include "session/access.h"
#include "support/test_support.h"

namespace {

using lexora::detail::find_sorted_line;
using lexora::detail::SortedHash;
using testing_support::TempDir;

struct Closer {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, Closer>;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

// Words to look up in `text`: each line's key, the key with a byte more and
// a byte less, some random words, the empty word, words holding a blank.
std::vector<std::string> probes(const std::string& text, std::mt19937& rng) {
  std::vector<std::string> words = {"", " ", "a b", "zz\n", "\xff"};
  for (const std::string& line : lines_of(text)) {
    std::string key = line.substr(0, line.find_first_of(" \n"));
    words.push_back(key);
    words.push_back(key + "a");
    if (!key.empty()) words.push_back(key.substr(0, key.size() - 1));
  }
  std::uniform_int_distribution<int> len(1, 6), ch('a', 'f');
  for (int i = 0; i < 50; ++i) {
    std::string w;
    for (int n = len(rng); n > 0; --n) w.push_back(static_cast<char>(ch(rng)));
    words.push_back(w);
  }
  return words;
}

// Random keys over a small alphabet (so that keys share prefixes), sorted,
// each heading one line.
std::string random_sorted(std::mt19937& rng, int lines, bool head) {
  std::vector<std::string> keys;
  std::uniform_int_distribution<int> len(1, 7), ch('a', 'f'), tail(0, 30);
  for (int i = 0; i < lines; ++i) {
    std::string k;
    for (int n = len(rng); n > 0; --n) k.push_back(static_cast<char>(ch(rng)));
    keys.push_back(k);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::string text = head ? "  1 a notice\n  2 of two lines\n" : "";
  for (const std::string& k : keys)
    text += k + " " + std::string(static_cast<size_t>(tail(rng)), 'x') + "\n";
  return text;
}

// The same file with one kind of damage.
std::string damaged(std::string text, int kind, std::mt19937& rng) {
  std::vector<std::string> lines = lines_of(text);
  if (lines.size() < 3) return text;
  std::uniform_int_distribution<size_t> pick(0, lines.size() - 1);
  size_t a = pick(rng), b = pick(rng);
  switch (kind) {
    case 0:
      std::swap(lines[a], lines[b]);
      break;  // two lines swapped
    case 1:
      lines.insert(lines.begin() + static_cast<long>(a), lines[b]);
      break;  // a line twice
    case 2:
      lines.insert(lines.begin() + static_cast<long>(a), "\n");
      break;  // an empty line
    case 3:
      lines.insert(lines.begin() + static_cast<long>(a), " blank-keyed\n");
      break;
    default:
      lines.back().pop_back();
      break;  // the last newline cut
  }
  std::string out;
  for (const std::string& l : lines) out += l;
  return out;
}

void expect_table_agrees(const std::string& text, std::mt19937& rng) {
  std::unique_ptr<SortedHash> hash = SortedHash::make(text);
  for (const std::string& w : probes(text, rng)) {
    SCOPED_TRACE("word '" + w + "'");
    ASSERT_EQ(find_sorted_line(text, w, nullptr, hash.get()), find_sorted_line(text, w));
  }
}

TEST(SortedHash, MadeOnlyForFilesInTheBisectionsOrder) {
  struct Case {
    const char* name;
    std::string text;
    bool table;
  };
  const Case cases[] = {
      {"sorted", "able 1\nbake 2\nbaker 3\ncab 4\n", true},
      {"blank-keyed head", "  1 notice\n  2 notice\nable 1\nbake 2\n", true},
      {"lines without blanks", "able\nbake\ncab\n", true},
      {"last line without newline", "able 1\nbake 2", true},
      {"empty first line", "\nable 1\nbake 2\n", true},
      {"a key heading two lines", "able 1\ncab 1\ncab 2\ndove 3\n", true},
      {"bytes above 0x7f last", "able 1\nzebra 2\n\xc3\xa9lan 3\n", true},
      {"two lines swapped", "able 1\ncab 2\nbake 3\ndove 4\n", false},
      {"bytes above 0x7f first", "\xc3\xa9lan 1\nable 2\n", false},
      {"an empty line inside", "able 1\n\nbake 2\n", false},
      {"a blank-keyed line inside", "able 1\n blank\nbake 2\n", false},
      {"upper case after lower", "able 1\nBake 2\n", false},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SortedHash::make(c.text) != nullptr, c.table);
    expect_table_agrees(c.text, rng);
  }
}

TEST(SortedHash, AgreesWithTheBisectionOnRandomAndDamagedFiles) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::string text = random_sorted(rng, seed % 5 == 0 ? 3000 : 60, seed % 2 == 0);
    ASSERT_NE(SortedHash::make(text), nullptr);
    expect_table_agrees(text, rng);
    for (int kind = 0; kind < 5; ++kind) {
      SCOPED_TRACE("damage " + std::to_string(kind));
      expect_table_agrees(damaged(text, kind, rng), rng);
    }
  }
}

TEST(SortedHash, RefusesBytesOtherThanThoseItWasPlannedFor) {
  const std::string sorted = "able 1\nbake 2\ncab 3\n";
  std::unique_ptr<SortedHash> hash = SortedHash::prepare(SortedHash::plan(sorted));
  ASSERT_NE(hash, nullptr);
  EXPECT_FALSE(hash->fill("cab 3\nable 1\nbake 2\n"));  // same lines, out of order
  std::unique_ptr<SortedHash> again = SortedHash::prepare(SortedHash::plan(sorted));
  EXPECT_FALSE(again->fill(sorted + "dove 4\n"));  // more keys than planned
}

// The classic search makes the table of a mapped file once it has been
// searched often; its answers stay those of the same bytes searched through
// a stream (never mapped, so always bisected).
TEST(SortedHash, ClassicSearchAnswersAsTheStreamDoesBeforeAndAfterTheTable) {
  std::mt19937 rng(3);
  const std::string sorted = random_sorted(rng, 2000, true);
  for (int kind = -1; kind < 5; ++kind) {
    SCOPED_TRACE("damage " + std::to_string(kind));
    std::string text = kind < 0 ? sorted : damaged(sorted, kind, rng);
    TempDir dir;
    dir.write("f", text);
    File mapped(std::fopen(dir.file("f").c_str(), "r"));
    File stream(fmemopen(text.data(), text.size(), "r"));
    ASSERT_TRUE(mapped && stream);
    std::vector<std::string> words = probes(text, rng);
    const size_t rounds = SortedHash::searches_before(text.size()) / words.size() + 2;
    for (size_t round = 0; round < rounds; ++round) {
      for (const std::string& w : words) {
        const char* s = bin_search(w.c_str(), stream.get());
        std::optional<std::string> want;
        if (s != nullptr) want = s;
        const char* m = bin_search(w.c_str(), mapped.get());
        std::optional<std::string> got;
        if (m != nullptr) got = m;
        ASSERT_EQ(got, want) << "word '" << w << "' round " << round;
      }
    }
  }
}

// A session's lookups over a damaged index file give what the bisection of
// its bytes gives, before and after the session made the table.
TEST(SortedHash, SessionLookupsOverADamagedIndexStayTheBisections) {
  TempDir dir;
  const std::string sample = LEXORA_SAMPLE_DICT;
  for (const auto& entry : std::filesystem::directory_iterator(sample))
    if (entry.is_regular_file())
      dir.write(entry.path().filename().string(),
                testing_support::read_file(entry.path().string()));
  // Two lemmas of the noun index trade places.
  std::vector<std::string> lines = lines_of(testing_support::read_file(sample + "/noun.idx"));
  size_t first = 0;
  while (lines[first][0] == ' ') ++first;
  std::swap(lines[first + 10], lines[lines.size() - 10]);
  std::string text;
  for (const std::string& l : lines) text += l;
  dir.write("noun.idx", text);

  std::string error;
  std::unique_ptr<lexora::Database> db = lexora::Database::Open(dir.path(), &error);
  ASSERT_NE(db, nullptr) << error;
  std::mt19937 rng(5);
  std::vector<std::string> words = probes(text, rng);
  const size_t rounds = SortedHash::searches_before(text.size()) / words.size() + 2;
  size_t found = 0;
  for (size_t round = 0; round < rounds; ++round) {
    for (const std::string& w : words) {
      std::string_view line =
          find_sorted_line(lexora::detail::DatabaseAccess::index_bytes(*db, NOUN), w);
      std::optional<lexora::IndexEntry> e = db->Lookup(w, NOUN);
      ASSERT_EQ(e.has_value(), !line.empty() && !w.empty()) << w;
      if (e) {
        EXPECT_EQ(e->lemma, w);
        ++found;
      }
    }
  }
  EXPECT_GT(found, 0u);
}

}  // namespace
