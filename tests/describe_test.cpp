// Readable entries: Describe, SynsetAt and Relations on the sample database,
// checked against what the lexicon source (data/lexicon) says, and the JSON and
// text documents made of them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "lexora/database.h"
#include "lexora/globals.h"
#include "lexora/render.h"
#include "support/test_support.h"

namespace {

using lexora::Database;
using lexora::Entry;
using lexora::SynsetInfo;
using testing_support::RunResult;
using testing_support::TempDir;

// Opened on the first call and kept in a function-local static, so the tests that call it share
// one database. The reference stays good until static objects are destroyed at exit.
const Database& sample() {
  static std::unique_ptr<Database> db = [] {
    std::string error;
    auto d = Database::Open(testing_support::sample_dict(), &error);
    EXPECT_NE(d, nullptr) << error;
    return d;
  }();
  return *db;
}

// Keeps the order of the synset's words, so comparing the result with a list checks the order as
// well as the words.
std::vector<std::string> Words(const SynsetInfo& s) {
  std::vector<std::string> out;
  for (const auto& w : s.words) out.push_back(w.word);
  return out;
}

// The first word of the synset a pointer leads to.
std::string TargetWord(const lexora::PointerInfo& p) {
  // A synset that cannot be read and one without words both give an empty string, so a broken
  // pointer shows up as a mismatch in the caller's comparison.
  auto s = sample().SynsetAt(p.pos, p.offset);
  return s && !s->words.empty() ? s->words[0].word : "";
}

// The synset of sense `sense` (1-based) of `lemma`, by the index.
int32_t OffsetOf(const std::string& lemma, int pos, int sense = 1) {
  // Sense 1 is offsets[0], hence the subtraction. An unknown lemma, or a sense number above the
  // count in the index, gives -1.
  auto e = sample().Lookup(lemma, pos);
  return e && static_cast<int>(e->offsets.size()) >= sense ? e->offsets[sense - 1] : -1;
}

// Checks one noun sense field by field against the source line quoted below, then the offsets of
// the seven senses against what Lookup reports.
TEST(Describe, NounSenseAsTheSourceWritesIt) {
  // noun.animal: dog.n.01: dog[1], pooch, doggy; @ canine; #m pack; %p paw tail
  std::vector<Entry> entries = sample().Describe("dog", NOUN);
  ASSERT_EQ(entries.size(), 1u);
  const Entry& dog = entries[0];
  EXPECT_EQ(dog.lemma, "dog");
  EXPECT_EQ(dog.pos, NOUN);
  EXPECT_EQ(dog.sense_count, 7);
  ASSERT_EQ(dog.senses.size(), 7u);
  const SynsetInfo& s = dog.senses[0];
  EXPECT_EQ(s.offset, OffsetOf("dog", NOUN));
  EXPECT_EQ(s.lexfile, "noun.animal");
  EXPECT_EQ(s.type, "n");
  EXPECT_EQ(Words(s), (std::vector<std::string>{"dog", "pooch", "doggy"}));
  EXPECT_EQ(s.gloss, "a four-legged animal that barks, kept as a pet or to guard, herd or hunt");
  std::vector<std::string> relations;
  // The source line quoted above names no hyponyms, so they are left out. The other pointers are
  // compared in order, each flattened to relation, symbol and first word of the target, such as
  // "hypernym:@:canine".
  for (const auto& p : s.pointers)
    if (p.relation != "hyponym")
      relations.push_back(p.relation + ":" + p.symbol + ":" + TargetWord(p));
  EXPECT_EQ(relations, (std::vector<std::string>{"hypernym:@:canine", "member_holonym:#m:pack",
                                                 "part_meronym:%p:paw", "part_meronym:%p:tail"}));
  EXPECT_TRUE(s.frames.empty());
  // Senses follow the index line.
  for (std::size_t k = 0; k < dog.senses.size(); ++k)
    EXPECT_EQ(dog.senses[k].offset, OffsetOf("dog", NOUN, static_cast<int>(k) + 1));
}

TEST(Describe, AdjectiveMarkersSatellitesAndLexicalPointers) {
  // adj.all: huge.s.01: huge, enormous, giant(a); head: big.a.01
  auto huge = sample().Describe("huge", ADJ);
  ASSERT_EQ(huge.size(), 1u);
  const SynsetInfo& h = huge[0].senses[0];
  EXPECT_EQ(h.type, "s");
  EXPECT_EQ(Words(h), (std::vector<std::string>{"huge", "enormous", "giant"}));
  EXPECT_EQ(h.words[0].marker, "");
  // The marker is held apart from the word: giant(a) in the source becomes the word "giant" with
  // the marker "a", while an unmarked word has an empty marker.
  EXPECT_EQ(h.words[2].marker, "a");
  ASSERT_EQ(h.pointers.size(), 1u);
  EXPECT_EQ(h.pointers[0].relation, "similar");
  EXPECT_EQ(TargetWord(h.pointers[0]), "big");

  // big.a.01: big, large; ! small.a.01:small from big; ! small.a.01:little from large
  auto big = sample().Describe("big", ADJ);
  ASSERT_FALSE(big.empty());
  const SynsetInfo& b = big[0].senses[0];
  EXPECT_EQ(b.type, "a");
  // Each tuple is source word, target word and target offset, with words counted from 1. {1, 1,
  // small} is big to small and {2, 2, small} is large to little. The offset is the same in both
  // because small and little share a synset.
  std::vector<std::tuple<int, int, int32_t>> antonyms;
  for (const auto& p : b.pointers)
    if (p.relation == "antonym") antonyms.emplace_back(p.source, p.target, p.offset);
  const int32_t small = OffsetOf("small", ADJ);
  EXPECT_EQ(antonyms, (std::vector<std::tuple<int, int, int32_t>>{{1, 1, small}, {2, 2, small}}));

  // awash.s.01: awash(p); high_and_dry.s.01: high and dry(p)
  auto awash = sample().Describe("awash", ADJ);
  ASSERT_EQ(awash.size(), 1u);
  EXPECT_EQ(awash[0].senses[0].words[0].word, "awash");
  EXPECT_EQ(awash[0].senses[0].words[0].marker, "p");
  // A lemma of several words has blanks in both the entry's lemma and the synset's word, and the
  // (p) of the source is no part of the word.
  auto high = sample().Describe("high and dry", ADJ);
  ASSERT_EQ(high.size(), 1u);
  EXPECT_EQ(high[0].lemma, "high and dry");
  EXPECT_EQ(high[0].senses[0].words[0].word, "high and dry");
}

TEST(Describe, VerbFramesForAllWordsAndForOne) {
  // verb.motion: dog.v.01: dog, tail, shadow; frames: 9; frames dog: 10
  auto entries = sample().Describe("dog", VERB);
  ASSERT_EQ(entries.size(), 1u);
  const SynsetInfo& s = entries[0].senses[0];
  EXPECT_EQ(s.lexfile, "verb.motion");
  EXPECT_EQ(s.type, "v");
  // The second field is the word a frame belongs to, counted from 1, with 0 for the whole synset.
  // Frame 9 therefore carries 0, and frame 10, given for dog alone, carries 1.
  std::vector<std::tuple<int, int, std::string>> frames;
  for (const auto& f : s.frames) frames.emplace_back(f.frame, f.word, f.text);
  // Sorting makes the comparison independent of the order in which the frames are stored. Tuples
  // compare by frame number first, so 9 comes before 10.
  std::sort(frames.begin(), frames.end());
  EXPECT_EQ(frames, (std::vector<std::tuple<int, int, std::string>>{{9, 0, frametext[9]},
                                                                    {10, 1, frametext[10]}}));
}

TEST(Describe, ReachesTheWordAndItsBaseFormsInPartOfSpeechOrder) {
  const std::string overlong(300, 'a');  // outlives the table that points into it
  struct Case {
    const char* query;
    std::vector<std::string> reached;  // "lemma/pos"
  };
  const Case cases[] = {
      {"dog", {"dog/noun", "dog/verb"}},
      {"dogs", {"dog/noun", "dog/verb"}},  // by the endings
      {"geese", {"goose/noun"}},           // by the exception list
      {"ran", {"run/verb"}},
      {"DOG", {"dog/noun", "dog/verb"}},              // converted as lx converts it
      {"big(a)", {"big/adj"}},                        // cut at the parenthesis
      {"hot dog", {"hot dog/noun", "hot-dog/verb"}},  // blanks, written variants
      {"zzzzqx", {}},
      {"", {}},
      {overlong.c_str(), {}},  // longer than any search string
  };
  for (const Case& c : cases) {
    std::vector<std::string> reached;
    // Without a part of speech Describe searches them all. Comparing whole lists catches a wrong
    // order or a repeated entry as well as a missing one.
    for (const Entry& e : sample().Describe(c.query))
      reached.push_back(e.lemma + "/" + lexora::PosName(e.pos));
    EXPECT_EQ(reached, c.reached) << c.query;
  }
  // Each lemma once, even when the word as typed is also a base form of itself.
  EXPECT_EQ(sample().Describe("dog", VERB).size(), 1u);
  // A number that is no part of speech gives an empty list, the same answer as for an unknown
  // word.
  EXPECT_TRUE(sample().Describe("dog", 5).empty());
  EXPECT_TRUE(sample().Describe("dog", -1).empty());
}

TEST(SynsetAt, NothingForOffsetsThatAreNoSynset) {
  // The first check shows that a real offset is found, so the failures after it come from their
  // arguments: a negative offset, one far past the data (1 << 30 is 1073741824), and a number that
  // is no part of speech.
  EXPECT_TRUE(sample().SynsetAt(NOUN, OffsetOf("dog", NOUN)).has_value());
  EXPECT_FALSE(sample().SynsetAt(NOUN, -5).has_value());
  EXPECT_FALSE(sample().SynsetAt(NOUN, 1 << 30).has_value());
  EXPECT_FALSE(sample().SynsetAt(9, 0).has_value());
}

// A small database of our own, damaged after it was built: beta's hypernym is
// turned back to alpha (a cycle lxdb would refuse), and gamma's index line
// gains a sense far beyond the end of the data file.
class DamagedDatabase : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The order matters: the source is built while it is still valid,
  // the built files are patched, and only then is the database opened, so that it sees the damage.
  // The tests only read the result, so they can share it.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    // The chain alpha, beta, gamma has no cycle, so the build accepts it. The blank after \xe9
    // also ends the hex escape; a hex digit there would be taken as part of it.
    dir_->write("src/noun.Tops",
                "alpha.n.01: alpha\n    @ beta.n.01\n    gloss: the first\n\n"
                "beta.n.01: beta\n    @ gamma.n.01\n    gloss: the second\n\n"
                "gamma.n.01: gamma\n    gloss: caf\xe9 with a stray byte\n");
    const std::string out = dir_->file("db");
    RunResult r = testing_support::run_program(
        {testing_support::lxdb_binary(), "build", dir_->file("src"), out});
    ASSERT_EQ(r.status, 0) << r.err;
    // Returns the last blank-separated field of the lemma's index line, as text, so leading zeros
    // survive for the search in the data file. With the last blank at 20 and the newline at 29 it
    // takes the 8 characters from 21. It relies on each lemma having a single sense here, and on
    // the line not being the first of the file, since the match starts with a newline.
    auto offset = [](const std::string& idx, const std::string& lemma) {
      std::size_t at = idx.find("\n" + lemma + " ");
      std::size_t end = idx.find('\n', at + 1);
      return idx.substr(idx.rfind(' ', end) + 1, end - idx.rfind(' ', end) - 1);
    };
    std::string idx = testing_support::read_file(out + "/noun.idx");
    const std::string alpha = offset(idx, "alpha"), gamma = offset(idx, "gamma");
    std::string dat = testing_support::read_file(out + "/noun.dat");
    // Only beta has gamma as its hypernym, so this text finds beta's pointer. Adding 2 steps over
    // the "@ " to the offset itself. A replacement of another width would move the synsets behind
    // it away from the offsets the index holds.
    std::size_t hyper = dat.find("@ " + gamma + " n");
    ASSERT_NE(hyper, std::string::npos);
    dat.replace(hyper + 2, gamma.size(), alpha);  // same width
    dir_->write("db/noun.dat", dat);
    std::size_t line = idx.find("\ngamma ") + 1;
    std::size_t line_end = idx.find('\n', line);
    // The real offset comes first and the impossible one second, so senses[0] can be read and
    // senses[1] cannot.
    idx.replace(line, line_end - line, "gamma n 2 1 ~ 2 " + gamma + " 99999999");
    dir_->write("db/noun.idx", idx);
    std::string error;
    // The open is expected to succeed in spite of the damage, which shows only when a sense or
    // pointer is followed. The raw pointer takes over ownership until TearDownTestSuite.
    db_ = Database::Open(out, &error).release();
    ASSERT_NE(db_, nullptr) << error;
  }
  // The database goes before the directory that holds its files. If the set-up stopped early, db_
  // is still null and deleting it does nothing.
  static void TearDownTestSuite() {
    delete db_;
    delete dir_;
  }
  // Static because the suite-wide set-up and tear-down are static functions, and because each test
  // runs in a fixture object of its own.
  static TempDir* dir_;
  static Database* db_;
};
TempDir* DamagedDatabase::dir_ = nullptr;
Database* DamagedDatabase::db_ = nullptr;

TEST_F(DamagedDatabase, AnUnreadableSenseKeepsItsPlace) {
  auto entries = db_->Describe("gamma");
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_EQ(entries[0].senses.size(), 2u);
  EXPECT_EQ(Words(entries[0].senses[0]), std::vector<std::string>{"gamma"});
  // An unreadable sense stays in the list as a placeholder with its offset but no words. Dropping
  // it would renumber the senses behind it.
  EXPECT_TRUE(entries[0].senses[1].words.empty());
  EXPECT_EQ(entries[0].senses[1].offset, 99999999);
  // and the JSON still numbers it 2
  auto doc = nlohmann::json::parse(lexora::render::DefineJson("gamma", entries));
  EXPECT_EQ(doc["entries"][0]["senses"][1]["sense"], 2);
  // A missing gloss is written as null, not as an empty string.
  EXPECT_EQ(doc["entries"][0]["senses"][1]["gloss"], nullptr);
}

TEST_F(DamagedDatabase, ARelationCycleEndsWhereItCloses) {
  // The patched data leads from alpha to beta and back to alpha. The second alpha is kept as a
  // node marked as a cycle, with no targets below it, so a reader can see where the walk closed.
  auto entries = db_->Relations("alpha", NOUN, PTR_HYPERNYM, lexora::kMaxRelationDepth);
  ASSERT_EQ(entries.size(), 1u);
  const lexora::RelationNode& root = entries[0].senses[0].root;
  ASSERT_EQ(root.targets.size(), 1u);
  const lexora::RelationNode& beta = root.targets[0];
  EXPECT_EQ(Words(beta.synset), std::vector<std::string>{"beta"});
  EXPECT_FALSE(beta.cycle);
  ASSERT_EQ(beta.targets.size(), 1u);
  EXPECT_EQ(Words(beta.targets[0].synset), std::vector<std::string>{"alpha"});
  EXPECT_TRUE(beta.targets[0].cycle);
  EXPECT_TRUE(beta.targets[0].targets.empty());
  EXPECT_NE(lexora::render::RelationsText(PTR_HYPERNYM, entries).find("cycle"), std::string::npos);
}

TEST_F(DamagedDatabase, BytesThatAreNotUtf8BecomeTheirLatin1Reading) {
  auto entries = db_->Describe("gamma");
  ASSERT_FALSE(entries.empty());
  std::string json = lexora::render::DefineJson("gamma", entries);
  EXPECT_NE(json.find(R"("gloss": "caf\u00e9 with a stray byte")"), std::string::npos) << json;
  auto doc = nlohmann::json::parse(json);
  EXPECT_EQ(doc["entries"][0]["senses"][0]["gloss"], "caf\xc3\xa9 with a stray byte");
}

TEST(Relations, FollowsTheChainToTheDepthAsked) {
  auto full = sample().Relations("dogs", NOUN, PTR_HYPERNYM, lexora::kMaxRelationDepth);
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0].lemma, "dog");
  ASSERT_EQ(full[0].senses.size(), 7u);
  // noun.animal: dog -> canine -> mammal -> vertebrate -> animal -> ... -> entity
  std::vector<std::string> chain;
  // Follows the first target of each node and stops at a node without targets. The root, dog, is
  // not in the chain, which therefore starts at canine.
  for (const auto* n = &full[0].senses[0].root; !n->targets.empty(); n = &n->targets[0])
    chain.push_back(n->targets[0].synset.words[0].word);
  // Has to stop the test on a short chain, because the next check takes three elements from its
  // start.
  ASSERT_GE(chain.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(chain.begin(), chain.begin() + 3),
            (std::vector<std::string>{"canine", "mammal", "vertebrate"}));
  EXPECT_EQ(chain.back(), "entity");

  // Depth 1 gives the direct hypernym alone, though the full walk above shows that canine has one
  // of its own.
  auto one = sample().Relations("dog", NOUN, PTR_HYPERNYM, 1);
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(one[0].senses[0].root.targets.size(), 1u);
  EXPECT_TRUE(one[0].senses[0].root.targets[0].targets.empty());

  // Lexical pointers leave from the searched word only: large's antonym is little.
  auto large = sample().Relations("large", ADJ, PTR_ANTONYM, 1);
  // The synset of big and large has two antonym pointers, one from each word. Just the one from
  // large counts, hence a single target, but that target is shown as its whole synset, small
  // included.
  ASSERT_EQ(large.size(), 1u);
  ASSERT_EQ(large[0].senses[0].root.targets.size(), 1u);
  EXPECT_EQ(Words(large[0].senses[0].root.targets[0].synset),
            (std::vector<std::string>{"small", "little"}));

  // The sample's dog does have part meronyms, so an empty result here means that Relations does
  // not take this search, not that there was nothing to find. Part of speech 0 is turned down in
  // the same way.
  EXPECT_TRUE(sample().Relations("dog", NOUN, PTR_ALL_MERONYMS, 1).empty());
  EXPECT_TRUE(sample().Relations("dog", 0, PTR_HYPERNYM, 1).empty());
}

TEST(DefineJson, FieldsInOrderAndNoEntryDocument) {
  auto entries = sample().Describe("dog");
  // The query is written as it was passed, "Dogs", whatever lemma the entries hold.
  std::string json = lexora::render::DefineJson("Dogs", entries);
  ASSERT_FALSE(json.empty());
  EXPECT_EQ(json.back(), '\n');
  EXPECT_EQ(json.find('\n'), json.size() - 1);  // one line
  // ordered_json keeps the keys as the document has them; plain json would sort them, and the
  // order checks below would mean nothing.
  auto doc = nlohmann::ordered_json::parse(json);
  EXPECT_EQ(doc["query"], "Dogs");
  EXPECT_FALSE(doc.contains("suggestions"));
  auto keys = [](const nlohmann::ordered_json& o) {
    std::vector<std::string> k;
    for (auto& [key, value] : o.items()) k.push_back(key);
    return k;
  };
  EXPECT_EQ(keys(doc), (std::vector<std::string>{"query", "entries"}));
  const auto& entry = doc["entries"][0];
  EXPECT_EQ(keys(entry), (std::vector<std::string>{"lemma", "pos", "sense_count", "senses"}));
  EXPECT_EQ(entry["pos"], "noun");
  const auto& sense = entry["senses"][0];
  EXPECT_EQ(keys(sense), (std::vector<std::string>{"sense", "offset", "lexfile", "type", "words",
                                                   "gloss", "pointers", "frames"}));
  EXPECT_EQ(sense["sense"], 1);
  EXPECT_EQ(keys(sense["words"][0]), (std::vector<std::string>{"word", "lexid", "marker"}));
  // An empty marker in the entry becomes null in the JSON.
  EXPECT_EQ(sense["words"][0]["marker"], nullptr);
  EXPECT_EQ(keys(sense["pointers"][0]),
            (std::vector<std::string>{"relation", "symbol", "pos", "offset", "source", "target"}));
  EXPECT_EQ(doc["entries"][1]["pos"], "verb");
  const auto& frame = doc["entries"][1]["senses"][0]["frames"][0];
  EXPECT_EQ(keys(frame), (std::vector<std::string>{"frame", "word", "text"}));

  std::vector<lexora::Suggestion> near = sample().Suggest("dgo");
  // Passing a suggestion list adds the "suggestions" key after the entries; the document above,
  // made without one, has no such key.
  auto none = nlohmann::ordered_json::parse(lexora::render::DefineJson("dgo", {}, &near));
  EXPECT_EQ(keys(none), (std::vector<std::string>{"query", "entries", "suggestions"}));
  EXPECT_TRUE(none["entries"].empty());
  EXPECT_EQ(none["suggestions"][0]["lemma"], near[0].lemma);
  EXPECT_EQ(keys(none["suggestions"][0]),
            (std::vector<std::string>{"lemma", "distance", "pos", "senses"}));
}

// A hand-made tree, so that a cycle and a cut-short tree both show.
TEST(RelationsJson, FieldsInOrderNestedTargetsCycleAndTruncation) {
  // Each node gets a pointer on purpose: the exact key lists below would fail if the pointers were
  // written into the tree.
  auto node = [](int32_t offset, const std::string& word) {
    lexora::RelationNode n;
    n.synset.pos = NOUN;
    n.synset.offset = offset;
    n.synset.lexfile = "noun.animal";
    n.synset.type = "n";
    n.synset.words.push_back({word, 0, ""});
    n.synset.gloss = word + " gloss";
    n.synset.pointers.push_back({"hypernym", "@", NOUN, 1, 0, 0});  // not shown in a tree
    return n;
  };
  lexora::RelationEntry entry;
  entry.lemma = "pup";
  entry.pos = NOUN;
  entry.truncated = true;
  lexora::RelationNode root = node(100, "pup");
  lexora::RelationNode dog = node(200, "dog");
  dog.targets.push_back(node(300, "canine"));
  lexora::RelationNode back = node(100, "pup");
  back.cycle = true;
  // The braces copy dog and back, so canine and the cycle flag must be set before this line. Later
  // changes to either would not reach the tree.
  root.targets = {dog, back};
  // Sense number 2 in first place shows that the JSON writes the number stored with the sense, not
  // its position in the list.
  entry.senses.push_back({2, root});

  std::string json = lexora::render::RelationsJson("Pups", PTR_HYPERNYM, {entry});
  EXPECT_EQ(json.find('\n'), json.size() - 1);  // one line
  auto doc = nlohmann::ordered_json::parse(json);
  auto keys = [](const nlohmann::ordered_json& o) {
    std::vector<std::string> k;
    for (auto& [key, value] : o.items()) k.push_back(key);
    return k;
  };
  EXPECT_EQ(keys(doc), (std::vector<std::string>{"query", "relation", "entries"}));
  EXPECT_EQ(doc["query"], "Pups");
  EXPECT_EQ(doc["relation"], "hypernym");
  const auto& e = doc["entries"][0];
  EXPECT_EQ(keys(e), (std::vector<std::string>{"lemma", "pos", "senses", "truncated"}));
  EXPECT_EQ(e["truncated"], true);
  const auto& sense = e["senses"][0];
  const std::vector<std::string> node_keys = {"pos",   "offset", "lexfile", "type",
                                              "words", "gloss",  "targets"};
  std::vector<std::string> sense_keys = node_keys;
  // The node of a sense has the same keys as any target, with the sense number in front.
  sense_keys.insert(sense_keys.begin(), "sense");
  EXPECT_EQ(keys(sense), sense_keys);
  EXPECT_EQ(sense["sense"], 2);
  EXPECT_EQ(sense["pos"], "noun");
  EXPECT_EQ(sense["gloss"], "pup gloss");
  ASSERT_EQ(sense["targets"].size(), 2u);
  // A node that closes no cycle has no "cycle" key at all, rather than one set to false.
  EXPECT_EQ(keys(sense["targets"][0]), node_keys);
  EXPECT_EQ(sense["targets"][0]["targets"][0]["words"][0]["word"], "canine");
  EXPECT_TRUE(sense["targets"][0]["targets"][0]["targets"].empty());
  std::vector<std::string> cycle_keys = node_keys;
  // Inserting before the last element puts "cycle" between "gloss" and "targets".
  cycle_keys.insert(cycle_keys.end() - 1, "cycle");
  EXPECT_EQ(keys(sense["targets"][1]), cycle_keys);
  EXPECT_EQ(sense["targets"][1]["cycle"], true);

  // Without entries the result is still a complete document with an empty list and a closing
  // newline.
  EXPECT_EQ(lexora::render::RelationsJson("x", PTR_HYPERNYM, {}),
            "{\"query\": \"x\", \"relation\": \"hypernym\", \"entries\": []}\n");
}

// Sends each string through the prefix field of a completion document with no lemmas, so the rest
// of the text is fixed. Bytes that do not form valid UTF-8 are escaped one by one: the three bytes
// of the surrogate become three escapes, not one.
TEST(JsonStrings, EveryByteKept) {
  struct Case {
    std::string in;
    std::string written;  // between the quotes
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},             // valid UTF-8 stays as it is
      {"caf\xe9", "caf\\u00e9"},                  // a Latin-1 byte
      {"\xc3", "\\u00c3"},                        // a sequence cut short
      {"\xc0\xaf", "\\u00c0\\u00af"},             // an overlong form
      {"\xed\xa0\x80", "\\u00ed\\u00a0\\u0080"},  // a surrogate
      {"\xf0\x9f\x90\x95", "\xf0\x9f\x90\x95"},   // four bytes
      {"say \"hi\"\\\n\t\x01", "say \\\"hi\\\"\\\\\\n\\t\\u0001"},
  };
  for (const Case& c : cases) {
    std::string doc = lexora::render::CompleteJson(c.in, {});
    EXPECT_EQ(doc, "{\"prefix\": \"" + c.written + "\", \"lemmas\": []}\n") << c.in;
    // The exact comparison pins the spelling, and this confirms that a JSON parser accepts it.
    EXPECT_TRUE(nlohmann::json::accept(doc)) << c.in;
  }
}

TEST(DefineText, LemmaPartOfSpeechNumberedSensesAndColourOnlyWhenAsked) {
  auto entries = sample().Describe("huge");
  std::string text = lexora::render::DefineText(entries);
  // The marker "a" that Describe returns for giant is spelled out as "prenominal" in the text
  // form.
  EXPECT_EQ(text, "huge adj\n  1. huge, enormous, giant(prenominal) -- very big indeed\n");
  std::string colour = lexora::render::DefineText(entries, true);
  // These two characters, escape and bracket, begin a terminal colour sequence.
  EXPECT_NE(colour.find("\033["), std::string::npos);
  EXPECT_EQ(text.find("\033["), std::string::npos);
}

}  // namespace
