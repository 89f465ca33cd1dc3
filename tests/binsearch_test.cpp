// Bisection search and editing of sorted files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lexora/binsearch.h"
#include "lexora/globals.h"
#include "support/test_support.h"

namespace {

using testing_support::read_file;
using testing_support::TempDir;

struct Closer {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, Closer>;

// The key of a line: the text before its first blank, or the line without
// its newline when it holds no blank.
std::string key_of(const std::string& line) {
  size_t end = line.find_first_of(" \n");
  return line.substr(0, end);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

// The same bytes searched through a file of the program's own, through a
// memory stream, and as the noun index of a small database through the
// stream start-up hands out (answered by the database's own search).
class Opened {
 public:
  Opened(const TempDir& dir, const std::string& content, const std::string& name = "sorted")
      : content_(content) {
    dir.write(name, content);
    file_.reset(std::fopen(dir.file(name).c_str(), "r"));
    memory_.reset(fmemopen(content_.data(), content_.size() == 0 ? 1 : content_.size(), "r"));
    if (content_.empty()) memory_.reset(std::fopen("/dev/null", "r"));
    const std::string db = dir.file("db");
    testing_support::write_minimal_database(db);
    dir.write("db/noun.idx", content);
    EXPECT_EQ(testing_support::open_database(db), 0);
  }
  std::vector<std::pair<const char*, FILE*>> streams() const {
    return {{"file", file_.get()}, {"memory", memory_.get()}, {"start-up's", indexfps[NOUN]}};
  }

 private:
  std::string content_;
  File file_;
  File memory_;
};

const std::string kHead =
    "  1 This file lists a few words.\n"
    "  2 Lines that begin with a blank carry no key.\n";
// A fixture whose keys are in byte order, checked here so that a mistake in
// the fixture cannot pass for a fault of the search.
std::string sorted_body() {
  std::vector<std::string> lines = {"able 1\n",  "bake_off 2\n",   "baker 3\n",
                                    "cab 4\n",   "cab_driver 5\n", "dove 6\n",
                                    "zebra 7\n", "\xc3\xa9lan 8\n"};
  std::vector<std::string> keys;
  for (const std::string& l : lines) keys.push_back(key_of(l));
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  std::string body;
  for (const std::string& l : lines) body += l;
  return body;
}

TEST(BinSearch, FindsEveryKeyAndOnlyExactKeysWithAndWithoutHead) {
  const std::string body = sorted_body();
  for (const std::string& head : {std::string(), kHead}) {
    const std::string text = head + body;
    TempDir dir;
    Opened files(dir, text);
    auto start_of = [&](const std::string& line) { return static_cast<long>(text.find(line)); };
    const long end = static_cast<long>(text.size());
    const long first = static_cast<long>(head.size());
    struct Case {
      const char* word;
      const char* line;  // expected line, or null
      long offset;       // expected bin_search_key offset
    };
    const Case cases[] = {
        {"able", "able 1\n", first},  // first keyed line
        {"zebra", "zebra 7\n", start_of("zebra 7\n")},
        {"baker", "baker 3\n", start_of("baker 3\n")},
        {"cab", "cab 4\n", start_of("cab 4\n")},  // prefix of the next key
        {"cab_driver", "cab_driver 5\n", start_of("cab_driver 5\n")},
        {"\xc3\xa9lan", "\xc3\xa9lan 8\n",
         start_of("\xc3\xa9lan 8\n")},  // last; high bytes unsigned
        {"aardvark", nullptr, first},   // before every key
        {"zygote", nullptr, start_of("\xc3\xa9lan 8\n")},
        {"\xc3\xb6l", nullptr, end},                  // after every key
        {"bake", nullptr, start_of("bake_off 2\n")},  // proper prefix of a key
        {"bakers", nullptr, start_of("cab 4\n")},     // between two keys
        {"Baker", nullptr, first},                    // case differs
        {"cab_", nullptr, start_of("cab_driver 5\n")},
        {"dove 6", nullptr, start_of("zebra 7\n")},  // the key ends at the blank
    };
    for (auto [name, fp] : files.streams()) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name) + " head=" + std::to_string(head.size()) +
                     " word=" + c.word);
        char* got = bin_search(c.word, fp);
        if (c.line == nullptr) {
          EXPECT_EQ(got, nullptr);
        } else {
          ASSERT_NE(got, nullptr);
          EXPECT_STREQ(got, c.line);
        }
        EXPECT_EQ(bin_search_key(c.word, fp), c.line != nullptr ? 1 : 0);
        EXPECT_EQ(bin_search_offset(), c.offset);
      }
    }
  }
}

TEST(BinSearch, SmallAndOddFiles) {
  struct Case {
    const char* name;
    std::string text;
    const char* word;
    const char* line;
    int present;
    long offset;
  };
  const Case cases[] = {
      {"empty file", "", "word", nullptr, 0, 0},
      {"one line, found", "only 1\n", "only", "only 1\n", 1, 0},
      {"one line, word before", "only 1\n", "alpha", nullptr, 0, 0},
      {"one line, word after", "only 1\n", "zulu", nullptr, 0, 7},
      {"two lines, second", "alpha 1\nbeta 2\n", "beta", "beta 2\n", 1, 8},
      {"two lines, first", "alpha 1\nbeta 2\n", "alpha", "alpha 1\n", 1, 0},
      {"no blank in lines", "alpha\nbeta\ngamma\n", "beta", "beta\n", 1, 6},
      {"last line without newline", "alpha 1\nbeta 2", "beta", "beta 2", 1, 8},
      {"after a last line without newline", "alpha 1\nbeta 2", "delta", nullptr, 0, 14},
      {"empty first line", "\nalpha 1\nbeta 2\n", "alpha", "alpha 1\n", 1, 1},
      {"empty first line, word before all", "\nbeta 2\ngamma 3\n", "alpha", nullptr, 0, 1},
      {"only an empty line", "\n", "alpha", nullptr, 0, 1},
      {"blank-keyed lines only", " a\n b\n c\n", "alpha", nullptr, 0, 9},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Opened files(dir, c.text);
    for (auto [name, fp] : files.streams()) {
      SCOPED_TRACE(std::string(c.name) + " / " + name);
      char* got = bin_search(c.word, fp);
      if (c.line == nullptr)
        EXPECT_EQ(got, nullptr);
      else if (got == nullptr)
        ADD_FAILURE() << "not found";
      else
        EXPECT_STREQ(got, c.line);
      EXPECT_EQ(bin_search_key(c.word, fp), c.present);
      EXPECT_EQ(bin_search_offset(), c.offset);
    }
  }
}

TEST(BinSearch, OverlongLinesAndKeysDoNotHideOtherLines) {
  const std::string long_key(3000, 'm');    // beyond the 1023-character key buffer
  const std::string long_tail(12000, 'x');  // beyond the 8191-character line buffer
  std::vector<std::string> lines = {"alpha 1\n",       "beta " + long_tail + "\n", "gamma 3\n",
                                    long_key + " 4\n", long_key + "n 5\n",         "omega 6\n"};
  std::string text;
  for (const std::string& l : lines) text += l;
  TempDir dir;
  Opened files(dir, text);
  for (auto [name, fp] : files.streams()) {
    SCOPED_TRACE(name);
    for (const char* w : {"alpha", "gamma", "omega"}) {
      char* got = bin_search(w, fp);
      ASSERT_NE(got, nullptr) << w;
      EXPECT_EQ(key_of(got), w);
    }
    // The long line comes back cut to 8191 characters, without newline.
    char* beta = bin_search("beta", fp);
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(std::string(beta), lines[1].substr(0, 8191));
    // Long keys are compared whole.
    ASSERT_NE(bin_search(long_key.c_str(), fp), nullptr);
    EXPECT_EQ(std::string(bin_search(long_key.c_str(), fp)), long_key + " 4\n");
    EXPECT_EQ(std::string(bin_search((long_key + "n").c_str(), fp)), long_key + "n 5\n");
    EXPECT_EQ(bin_search((long_key + "a").c_str(), fp), nullptr);
    // The insertion point after a long line is the real end of that line.
    EXPECT_EQ(bin_search_key("c", fp), 0);
    EXPECT_EQ(bin_search_offset(), static_cast<long>(lines[0].size() + lines[1].size()));
  }
}

TEST(BinSearch, SeesChangesToTheFileAndReusedDescriptors) {
  TempDir dir;
  dir.write("f", "apple 1\nberry 2\ncherry 3\n");
  File fp(std::fopen(dir.file("f").c_str(), "r"));
  ASSERT_STREQ(bin_search("berry", fp.get()), "berry 2\n");
  // Rewritten with the same length, then with another length.
  dir.write("f", "apple 1\nbingo 2\ncherry 3\n");
  EXPECT_EQ(bin_search("berry", fp.get()), nullptr);
  EXPECT_STREQ(bin_search("bingo", fp.get()), "bingo 2\n");
  dir.write("f", "apple 1\nbingo 2\ncherry 3\ndate 4\nelder 5\n");
  EXPECT_STREQ(bin_search("elder", fp.get()), "elder 5\n");
  // Another file opened on the same descriptor number.
  fp.reset();
  dir.write("g", "kiwi 1\nlemon 2\n");
  fp.reset(std::fopen(dir.file("g").c_str(), "r"));
  EXPECT_EQ(bin_search("apple", fp.get()), nullptr);
  EXPECT_STREQ(bin_search("lemon", fp.get()), "lemon 2\n");
}

TEST(BinSearch, SeesASameLengthRewriteOfALargeFile) {
  // Large enough that the first probes of every search are remembered.
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "w" + std::to_string(100000 + i) + " some text\n";
  TempDir dir;
  dir.write("big", text);
  File fp(std::fopen(dir.file("big").c_str(), "r"));
  for (int i = 0; i < 4000; i += 7)
    ASSERT_NE(bin_search(("w" + std::to_string(100000 + i)).c_str(), fp.get()), nullptr);
  // Every key renamed, same length: nothing of the old file may be found.
  std::string renamed = text;
  for (size_t at = 0; (at = renamed.find('w', at)) != std::string::npos; ++at) renamed[at] = 'v';
  dir.write("big", renamed);
  for (int i = 0; i < 4000; i += 7) {
    std::string k = std::to_string(100000 + i);
    ASSERT_EQ(bin_search(("w" + k).c_str(), fp.get()), nullptr) << k;
    ASSERT_NE(bin_search(("v" + k).c_str(), fp.get()), nullptr) << k;
  }
}

TEST(BinSearch, CopyfileCopiesFromTheCurrentPosition) {
  TempDir dir;
  dir.write("from", "0123456789");
  File from(std::fopen(dir.file("from").c_str(), "r"));
  File to(std::fopen(dir.file("to").c_str(), "w"));
  std::fputs("ab", to.get());
  std::fseek(from.get(), 4, SEEK_SET);
  copyfile(from.get(), to.get());
  to.reset();
  EXPECT_EQ(read_file(dir.file("to")), "ab456789");
}

// Opens a sorted file for editing.
File open_rw(const TempDir& dir, const std::string& text) {
  dir.write("edit", text);
  return File(std::fopen(dir.file("edit").c_str(), "r+"));
}

TEST(SortedFileEditing, InsertAndReplace) {
  const std::string base = "bee 1\ndog 2\nfox 3\n";
  struct Case {
    const char* name;
    bool insert;
    const char* word;
    const char* newline;
    bool ok;
    const char* result;  // file afterwards
    const char* old;     // old line returned by replace_line
  };
  const Case cases[] = {
      {"insert first", true, "ant", "ant 0\n", true, "ant 0\nbee 1\ndog 2\nfox 3\n", nullptr},
      {"insert middle", true, "cat", "cat 9\n", true, "bee 1\ncat 9\ndog 2\nfox 3\n", nullptr},
      {"insert last", true, "gnu", "gnu 4\n", true, "bee 1\ndog 2\nfox 3\ngnu 4\n", nullptr},
      {"insert present", true, "dog", "dog 7\n", false, "bee 1\ndog 2\nfox 3\n", nullptr},
      {"replace longer", false, "dog", "dog 2 and more\n", true, "bee 1\ndog 2 and more\nfox 3\n",
       "dog 2\n"},
      {"replace shorter", false, "bee", "bee\n", true, "bee\ndog 2\nfox 3\n", "bee 1\n"},
      {"replace last shorter", false, "fox", "fox\n", true, "bee 1\ndog 2\nfox\n", "fox 3\n"},
      {"replace absent", false, "cat", "cat 1\n", false, "bee 1\ndog 2\nfox 3\n", nullptr},
      {"line without its newline", true, "eel", "eel 5", true, "bee 1\ndog 2\neel 5\nfox 3\n",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    File fp = open_rw(dir, base);
    if (c.insert) {
      char* got = insert_line(c.newline, c.word, fp.get());
      if (c.ok)
        EXPECT_EQ(got, c.newline);
      else
        EXPECT_EQ(got, nullptr);
    } else {
      char* got = replace_line(c.newline, c.word, fp.get());
      if (!c.ok)
        EXPECT_EQ(got, nullptr);
      else if (got == nullptr)
        ADD_FAILURE() << "not replaced";
      else
        EXPECT_STREQ(got, c.old);
    }
    EXPECT_EQ(read_file(dir.file("edit")), c.result);
    // The edited stream is searched again at once.
    for (const std::string& l : lines_of(c.result))
      EXPECT_STREQ(bin_search(key_of(l).c_str(), fp.get()), l.c_str());
  }
}

TEST(SortedFileEditing, AStreamThatCannotBeWrittenIsAFailure) {
  TempDir dir;
  dir.write("ro", "bee 1\ndog 2\n");
  File fp(std::fopen(dir.file("ro").c_str(), "r"));
  EXPECT_EQ(insert_line("cat 3\n", "cat", fp.get()), nullptr);
  EXPECT_EQ(replace_line("dog\n", "dog", fp.get()), nullptr);
  EXPECT_EQ(read_file(dir.file("ro")), "bee 1\ndog 2\n");
  EXPECT_STREQ(bin_search("dog", fp.get()), "dog 2\n");
}

TEST(SortedFileEditing, EmptyFileAndUnterminatedLastLine) {
  {
    TempDir dir;
    File fp = open_rw(dir, "");
    ASSERT_NE(insert_line("moth 1\n", "moth", fp.get()), nullptr);
    ASSERT_NE(insert_line("gnat 2\n", "gnat", fp.get()), nullptr);
    EXPECT_EQ(read_file(dir.file("edit")), "gnat 2\nmoth 1\n");
  }
  {
    TempDir dir;
    File fp = open_rw(dir, "bee 1\ndog 2");
    ASSERT_NE(insert_line("emu 3\n", "emu", fp.get()), nullptr);
    EXPECT_EQ(read_file(dir.file("edit")), "bee 1\ndog 2\nemu 3\n");
  }
}

// Random keys over an alphabet with underscores, hyphens and high bytes;
// some long ones share a long head, so that only their tails tell them apart.
std::string random_key(std::mt19937& rng) {
  static const std::string alphabet = "abcdz_-.\x7f\x80\xe9";
  std::uniform_int_distribution<int> len(1, 9), kind(0, 3);
  std::uniform_int_distribution<size_t> ch(0, alphabet.size() - 1);
  std::string k;
  if (kind(rng) == 0) k = std::string("abcdabcdab").substr(0, static_cast<size_t>(len(rng)) + 1);
  for (int i = len(rng); i > 0; --i) k.push_back(alphabet[ch(rng)]);
  return k;
}

std::string random_line(std::mt19937& rng, const std::string& key) {
  std::uniform_int_distribution<int> len(0, 60);
  return key + " " + std::string(static_cast<size_t>(len(rng)), 'p') + "\n";
}

// Checks every present key and some absent ones against one linear pass over
// the file, both through the mapped file and through a memory stream of the
// same bytes.
void check_against_linear(const TempDir& dir, FILE* edited, std::mt19937& rng) {
  const std::string text = read_file(dir.file("edit"));
  // The linear pass: each keyed line with its start, in file order.
  std::vector<std::string> keys, lines;
  std::vector<long> starts;
  long at = 0;
  for (const std::string& l : lines_of(text)) {
    if (!key_of(l).empty()) {
      keys.push_back(key_of(l));
      lines.push_back(l);
      starts.push_back(at);
    }
    at += static_cast<long>(l.size());
  }
  ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  std::vector<std::string> words = keys;
  for (int i = 0; i < 200; ++i) words.push_back(random_key(rng));
  Opened copy(dir, text, "copy");
  auto streams = copy.streams();
  streams.emplace_back("edited", edited);
  for (auto [name, fp] : streams) {
    for (const std::string& w : words) {
      SCOPED_TRACE(std::string(name) + " word=" + w);
      size_t i = static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), w) - keys.begin());
      bool present = i < keys.size() && keys[i] == w;
      long insertion = i < keys.size() ? starts[i] : at;
      char* got = bin_search(w.c_str(), fp);
      if (!present) {
        ASSERT_EQ(got, nullptr);
      } else {
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(std::string(got), lines[i]);
      }
      ASSERT_EQ(bin_search_key(w.c_str(), fp), present ? 1 : 0);
      ASSERT_EQ(bin_search_offset(), insertion);
    }
  }
}

TEST(SortedFileProperty, AgreesWithLinearScanBeforeAndAfterEdits) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::map<std::string, std::string> model;
    // The last seed makes a file large enough for the remembered probes.
    std::uniform_int_distribution<int> count(0, seed == 4 ? 6000 : 400);
    for (int i = count(rng); i > 0; --i) {
      std::string k = random_key(rng);
      model[k] = random_line(rng, k);
    }
    std::string text = seed % 2 == 0 ? kHead : std::string();
    const std::string head = text;
    for (auto& [k, l] : model) text += l;
    TempDir dir;
    File fp = open_rw(dir, text);
    check_against_linear(dir, fp.get(), rng);

    std::uniform_int_distribution<int> op(0, 2);
    for (int step = 0; step < 60; ++step) {
      std::string k = random_key(rng);
      if (op(rng) == 0 && !model.empty()) {
        // Replace an existing line, often with a shorter one.
        auto it = model.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
        std::string fresh = step % 2 == 0 ? it->first + "\n" : random_line(rng, it->first);
        char* old = replace_line(fresh.c_str(), it->first.c_str(), fp.get());
        ASSERT_NE(old, nullptr);
        ASSERT_EQ(std::string(old), it->second);
        it->second = fresh;
      } else {
        std::string line = random_line(rng, k);
        char* got = insert_line(line.c_str(), k.c_str(), fp.get());
        if (model.count(k) != 0) {
          ASSERT_EQ(got, nullptr);
        } else {
          ASSERT_NE(got, nullptr);
          model[k] = line;
        }
      }
      std::string want = head;
      for (auto& [key, l] : model) want += l;
      ASSERT_EQ(read_file(dir.file("edit")), want) << "after step " << step;
      if (step % 10 == 9) check_against_linear(dir, fp.get(), rng);
    }
  }
}

}  // namespace

namespace {

// A file rewritten in place while searched (as `cp` over it does: cut to
// nothing, then written again) must never raise SIGBUS in the reader: each
// search finds its line or nothing, and searches after the writer stops find
// every line again.
TEST(BinSearchRewrite, FileCutShortWhileSearchedFindsNothingInsteadOfFaulting) {
  TempDir t;
  std::string content;
  std::vector<std::string> words;
  for (int i = 0; i < 40000; ++i) {
    char w[16];
    std::snprintf(w, sizeof w, "w%06d", i);
    words.emplace_back(w);
    content += std::string(w) + " n 1 0 1 0 " + std::string(20, 'x') + "\n";
  }
  t.write("noun.idx", content);
  File fp(std::fopen(t.file("noun.idx").c_str(), "r"));
  ASSERT_NE(fp, nullptr);
  ASSERT_NE(bin_search("w000000", fp.get()), nullptr);

  // The truncation itself, without a race: the next search sees it.
  ASSERT_EQ(truncate(t.file("noun.idx").c_str(), 0), 0);
  EXPECT_EQ(bin_search("w020000", fp.get()), nullptr);
  t.write("noun.idx", content);

  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::string path = t.file("noun.idx");
    while (!stop.load()) {
      int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
      if (fd < 0) break;
      for (size_t at = 0; at < content.size(); at += 4096)
        if (::write(fd, content.data() + at, std::min<size_t>(4096, content.size() - at)) < 0)
          break;
      ::close(fd);
    }
  });
  std::mt19937 rng(7);
  int found = 0, missed = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  while (std::chrono::steady_clock::now() < until) {
    const std::string& w = words[rng() % words.size()];
    const char* line = bin_search(w.c_str(), fp.get());
    if (line == nullptr) {
      ++missed;
      continue;
    }
    ++found;
    EXPECT_EQ(key_of(line), w);
  }
  stop = true;
  writer.join();
  t.write("noun.idx", content);
  for (const char* w : {"w000000", "w020000", "w039999"})
    EXPECT_NE(bin_search(w, fp.get()), nullptr) << w;
  RecordProperty("found", found);
  RecordProperty("missed", missed);
}

}  // namespace
