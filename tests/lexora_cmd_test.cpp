// The lexora command run as a process: output, exit statuses, usage errors,
// colour, the database it chooses.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lexora/database.h"
#include "lexora/match.h"
#include "lexora/render.h"
#include "support/test_support.h"

namespace {

using testing_support::RunResult;

// Runs lexora on the sample database (through LXSEARCHDIR).
RunResult Lexora(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
  // The vector starts with the program's path and the caller's arguments follow it unchanged. No
  // shell takes part here, so an argument with blanks in it, such as "animal that barks", reaches
  // lexora as one operand.
  std::vector<std::string> argv{LEXORA_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  // The environment list is taken by value, so adding the sample directory touches this call's
  // copy only, and the case tables can pass their own lists again and again.
  env.push_back(std::string("LXSEARCHDIR=") + testing_support::sample_dict());
  return testing_support::run_program(argv, env);
}

// Text without a newline comes back whole, since substr takes npos as "to the end"; an empty
// output gives an empty line, which then fails the comparison instead of throwing.
std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

// The query is the plural, yet the heading reads "dog noun": entries are headed by the lemma that
// was found, not by the word typed.
TEST(LexoraDefine, TextOfEveryEntryAndStatusZero) {
  RunResult r = Lexora({"define", "dogs"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(FirstLine(r.out), "dog noun");
  // The newline at the start of the pattern ties the match to the beginning of a line, so the
  // sense number and its indent are checked as well.
  EXPECT_NE(r.out.find("\n  1. dog, pooch, doggy -- a four-legged animal"), std::string::npos);
  EXPECT_NE(r.out.find("\ndog verb\n  1. dog, tail, shadow -- "), std::string::npos);
  EXPECT_EQ(r.out.find("\033["), std::string::npos);  // not a terminal: no colour

  // Without --pos the noun entry comes first, so a first line of "dog verb" shows that the noun
  // entry was left out.
  RunResult verb = Lexora({"define", "dog", "--pos", "verb"});
  EXPECT_EQ(verb.status, 0);
  EXPECT_EQ(FirstLine(verb.out), "dog verb");
}

// The whole output is compared byte for byte with what the renderer makes of the same database
// opened in this process. Both sides get "Dogs" as typed, so a change in how the command hands on
// the query would show up here.
TEST(LexoraDefine, JsonIsTheLibrarysDocument) {
  RunResult r = Lexora({"define", "Dogs", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string error;
  auto db = lexora::Database::Open(testing_support::sample_dict(), &error);
  ASSERT_NE(db, nullptr) << error;
  EXPECT_EQ(r.out, lexora::render::DefineJson("Dogs", db->Describe("Dogs")));
}

// A word without an entry gives status 1 in text and in JSON alike, but the suggestions move: in
// text they go to standard error and standard output stays empty, with --json they are part of the
// document on standard output.
TEST(LexoraDefine, NoEntryNamesTheWordAndWhatWasMeant) {
  RunResult r = Lexora({"define", "dgo"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Both suggestions are one edit away from "dgo": "dog" by swapping two neighbouring letters,
  // "go" by dropping the first one.
  EXPECT_EQ(r.err, "lexora: no entry for 'dgo'\nDid you mean: dog, go?\n");

  // With nothing close enough to suggest, the "Did you mean" line is left out altogether rather
  // than printed empty.
  RunResult none = Lexora({"define", "qqqqqqqqqq"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "lexora: no entry for 'qqqqqqqqqq'\n");

  RunResult json = Lexora({"define", "dgo", "--json"});
  EXPECT_EQ(json.status, 1);
  auto doc = nlohmann::json::parse(json.out);
  EXPECT_TRUE(doc["entries"].empty());
  EXPECT_EQ(doc["suggestions"][0]["lemma"], "dog");  // as long as the query: a swap
  EXPECT_EQ(doc["suggestions"][1]["lemma"], "go");
}

// The table covers the option before and after the subcommand, joined by an equals sign and as a
// separate argument. NO_COLOR turns colour off only under auto; an explicit always overrides it.
TEST(LexoraColour, AlwaysNeverAndNoColor) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool colour;
  };
  const Case cases[] = {
      {{"define", "dog"}, {}, false},  // standard output is a pipe
      {{"define", "dog", "--color=always"}, {}, true},
      {{"--color", "always", "define", "dog"}, {}, true},
      {{"define", "dog", "--color=always"}, {"NO_COLOR=1"}, true},  // asked for in so many words
      {{"define", "dog", "--color=never"}, {}, false},
      {{"define", "dog", "--color=auto"}, {"NO_COLOR=1"}, false},
      {{"relations", "dog", "--pos", "noun", "--type", "hypernym", "--color=always"}, {}, true},
  };
  for (const Case& c : cases) {
    RunResult r = Lexora(c.args, c.env);
    EXPECT_EQ(r.status, 0) << r.err;
    // Colour is recognised by the start of a terminal escape sequence anywhere in the output, so
    // the test does not depend on which colours are used or where they stand.
    EXPECT_EQ(r.out.find("\033[") != std::string::npos, c.colour) << c.args.back();
  }
}

TEST(LexoraSuggestComplete, TextJsonAndStatuses) {
  RunResult s = Lexora({"suggest", "dgo"});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, "dog\ngo\n");
  RunResult sj = Lexora({"suggest", "dgo", "--limit", "1", "--json"});
  EXPECT_EQ(sj.status, 0);
  // The distance of 1 fixes that a swap of neighbours counts as a single edit; counted as two
  // replacements, "dgo" to "dog" would be 2. The limit of 1 cuts off "go", which the text run
  // above still lists.
  EXPECT_EQ(sj.out,
            "{\"query\": \"dgo\", \"suggestions\": [{\"lemma\": \"dog\", \"distance\": 1, \"pos\": "
            "[\"noun\", \"verb\"], \"senses\": 8}]}\n");
  RunResult s0 = Lexora({"suggest", "qqqqqqqqqq"});
  EXPECT_EQ(s0.status, 1);
  EXPECT_EQ(s0.out, "");

  RunResult c = Lexora({"complete", "dog", "--limit", "3"});
  EXPECT_EQ(c.status, 0);
  // The prefix itself counts as a completion when it is a lemma, so "dog" takes up one of the
  // three places allowed by the limit.
  EXPECT_EQ(c.out, "dog\ndog days\ndog-and-pony show\n");
  RunResult cj = Lexora({"complete", "hot d", "--json"});
  EXPECT_EQ(cj.status, 0);
  // A prefix may contain a blank, and lemmas of several words are printed with blanks too, so the
  // output can be fed back in as a query.
  EXPECT_EQ(cj.out, "{\"prefix\": \"hot d\", \"lemmas\": [\"hot dog\"]}\n");
  RunResult c0 = Lexora({"complete", "qqqq"});
  EXPECT_EQ(c0.status, 1);
  // The double dash ends the options, so "-x" is taken as the prefix. Status 1 means it was looked
  // up and nothing was found; read as an option it would have been a usage error with status 2.
  RunResult dash = Lexora({"complete", "--", "-x"});  // a prefix that looks like an option
  EXPECT_EQ(dash.status, 1) << dash.err;
}

TEST(LexoraRelations, IndentedTreeJsonAndNothingFound) {
  RunResult r = Lexora({"relations", "dog", "--pos", "noun", "--type", "hypernym", "--depth", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  1. dog, pooch, doggy -- a four-legged animal that barks"),
            std::string::npos);
  // The indent carries the depth: four blanks before the arrow for a direct hypernym, and two more
  // for each further step, as the next check shows for "mammal".
  EXPECT_NE(r.out.find("\n    => canine -- "), std::string::npos);
  EXPECT_NE(r.out.find("\n      => mammal -- "), std::string::npos);
  EXPECT_EQ(r.out.find("vertebrate"), std::string::npos);  // depth 2 stops before it

  // No --depth is given here, and the first target has an empty list of targets of its own: the
  // default is one step, not the whole chain.
  RunResult j = Lexora({"relations", "dog", "--pos", "noun", "--type", "hypernym", "--json"});
  ASSERT_EQ(j.status, 0);
  auto doc = nlohmann::json::parse(j.out);
  EXPECT_EQ(doc["relation"], "hypernym");
  EXPECT_EQ(doc["entries"][0]["senses"][0]["targets"][0]["words"][0]["word"], "canine");
  EXPECT_TRUE(doc["entries"][0]["senses"][0]["targets"][0]["targets"].empty());

  // Two failures share status 1 and are told apart by the message: "entity" has an entry but no
  // hypernym, while "dgo" has no entry at all. Only the first line is compared for the latter, as
  // suggestions may follow it.
  RunResult none = Lexora({"relations", "entity", "--pos", "noun", "--type", "hypernym"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "lexora: no hypernym of 'entity' as a noun\n");
  RunResult unknown = Lexora({"relations", "dgo", "--pos", "noun", "--type", "hypernym"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(FirstLine(unknown.err), "lexora: no entry for 'dgo'");
}

// The search document: each result's synset is the object define gives for
// that sense (without its number), and the text is one line per hit.
TEST(LexoraSearch, JsonShapeTextAndStatuses) {
  // The three words are separate operands, and the document's query shows them joined by single
  // blanks into one search.
  RunResult r = Lexora({"search", "animal", "that", "barks", "--json", "--limit", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["query"], "animal that barks");
  ASSERT_EQ(doc["results"].size(), 3u);
  // A starting value far above a real score lets the first hit pass; from then on each score may
  // equal the one before it but not exceed it.
  double previous = 1e300;
  for (const auto& hit : doc["results"]) {
    // Exactly four members are allowed, namely score, offset, pos and synset, so adding a field to
    // a hit breaks this test on purpose.
    ASSERT_EQ(hit.size(), 4u) << hit;
    ASSERT_TRUE(hit["score"].is_number() && hit["offset"].is_number_integer()) << hit;
    EXPECT_LE(hit["score"].get<double>(), previous);
    previous = hit["score"].get<double>();
    const auto& synset = hit["synset"];
    EXPECT_EQ(synset["offset"], hit["offset"]);
    // The sense of the hit's first word whose offset is the hit's.
    std::string word = synset["words"][0]["word"];
    // The lookup is narrowed to the hit's part of speech because an offset is a position in the
    // data file of one part of speech; the same number could occur in another.
    RunResult define = Lexora({"define", word, "--pos", hit["pos"].get<std::string>(), "--json"});
    // The sense stays null unless an offset matches, which the assertion after the loops turns
    // into a failure that names the word.
    nlohmann::json sense, entries = nlohmann::json::parse(define.out)["entries"];
    for (const auto& e : entries)
      for (const auto& s : e["senses"])
        if (s["offset"] == hit["offset"]) sense = s;
    ASSERT_FALSE(sense.is_null()) << word;
    // The number of a sense belongs to the word that was looked up, and a search hit has none. It
    // is removed so that everything else can be compared as a whole.
    sense.erase("sense");
    EXPECT_EQ(synset, sense);
  }
  EXPECT_EQ(doc["results"][0]["synset"]["words"][0]["word"], "dog");

  RunResult text = Lexora({"search", "animal that barks", "--pos", "verb", "--limit", "1"});
  EXPECT_EQ(text.status, 0) << text.err;
  // A result of 0 from rfind with start position 0 means the text begins with the pattern; the
  // search cannot move on to a later place.
  EXPECT_EQ(text.out.rfind("  1. verb (", 0), 0u) << text.out;
  EXPECT_NE(text.out.find(") bark -- "), std::string::npos) << text.out;

  // With --json an empty result still prints a complete document on standard output, while the
  // message goes to standard error, so a reader of the pipe always has something to parse.
  RunResult none = Lexora({"search", "qqqqqqqq", "--json"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "{\"query\": \"qqqqqqqq\", \"results\": []}\n");
  EXPECT_EQ(none.err, "lexora: nothing matches 'qqqqqqqq'\n");
  // A query of punctuation only is accepted as a query and finds nothing: status 1, not the 2 of a
  // usage error.
  EXPECT_EQ(Lexora({"search", "--", "!!"}).status, 1);
}

TEST(LexoraUsage, EveryUsageErrorSaysWhichThenTheUsage) {
  // An empty first_line means that the exact wording is not fixed and only the "lexora: " prefix
  // is checked; an empty usage means that any usage line will do.
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
    std::string usage;  // the usage line that follows
  };
  const std::string top = "Usage: lexora [OPTIONS] [SUBCOMMAND]";
  // Cases that fail before a subcommand is settled expect the general usage line, the others that
  // of their subcommand. The depths 0 and 21 lie outside the range that is accepted, and
  // "relations" refuses a second word although "define" takes several.
  const Case cases[] = {
      {{}, "lexora: a subcommand is required", top},
      {{"frobnicate"}, "lexora: unknown subcommand 'frobnicate'", top},
      {{"--bogus"}, "lexora: The following argument was not expected: --bogus", top},
      {{"--color=sometimes", "define", "dog"},
       "lexora: --color: sometimes not in {auto,always,never}",
       ""},
      {{"define"}, "lexora: WORD is required", "Usage: lexora define [OPTIONS] WORD"},
      {{"relations", "dog", "cat", "--pos", "noun", "--type", "hypernym"},
       "lexora: The following argument was not expected: cat",
       "Usage: lexora relations [OPTIONS] WORD"},
      {{"define", "dog", "--bogus"},
       "lexora: The following argument was not expected: --bogus",
       "Usage: lexora define [OPTIONS] WORD"},
      {{"define", "dog", "--pos", "noum"},
       "lexora: --pos: noum not in {noun,verb,adj,adv,n,v,a,r,adjective,adverb}",
       "Usage: lexora define [OPTIONS] WORD"},
      {{"define", "dog", "--pos"},
       "lexora: --pos: 1 required POS:{noun,verb,adj,adv,n,v,a,r,adjective,adverb} missing",
       "Usage: lexora define [OPTIONS] WORD"},
      {{"match", "-s", "nosuch", "dog"}, "", "Usage: lexora match [OPTIONS] QUERY"},
      {{"match"}, "lexora: QUERY is required", "Usage: lexora match [OPTIONS] QUERY"},
      {{"suggest", "dgo", "--limit", "0"},
       "lexora: --limit: Value 0 not in range 1 to 100000",
       "Usage: lexora suggest [OPTIONS] WORD"},
      {{"suggest", "dgo", "--limit", "ten"}, "", "Usage: lexora suggest [OPTIONS] WORD"},
      {{"complete"}, "lexora: PREFIX is required", "Usage: lexora complete [OPTIONS] PREFIX"},
      {{"search"}, "lexora: QUERY is required", "Usage: lexora search [OPTIONS] QUERY..."},
      {{"search", "dog", "--limit", "0"},
       "lexora: --limit: Value 0 not in range 1 to 100000",
       "Usage: lexora search [OPTIONS] QUERY..."},
      {{"relations", "dog", "--pos", "noun"},
       "lexora: --type is required",
       "Usage: lexora relations [OPTIONS] WORD"},
      {{"relations", "dog", "--pos", "noun", "--type", "hypernyms"},
       "",
       "Usage: lexora relations [OPTIONS] WORD"},
      {{"relations", "dog", "--pos", "noun", "--type", "hypernym", "--depth", "0"},
       "",
       "Usage: lexora relations [OPTIONS] WORD"},
      {{"relations", "dog", "--pos", "noun", "--type", "hypernym", "--depth", "21"},
       "",
       "Usage: lexora relations [OPTIONS] WORD"},
  };
  for (const Case& c : cases) {
    // The last argument labels a failure. The empty list needs its own label, since calling back()
    // on it is undefined.
    std::string what = c.args.empty() ? "(none)" : c.args.back();
    RunResult r = Lexora(c.args);
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_EQ(r.out, "") << what;
    if (!c.first_line.empty()) {
      EXPECT_EQ(FirstLine(r.err), c.first_line) << what;
    }
    EXPECT_EQ(r.err.rfind("lexora: ", 0), 0u) << what;
    // This is everything after the first line. Were there no newline, npos + 1 wraps to 0 and the
    // whole text is searched, so substr cannot throw.
    std::string second = r.err.substr(r.err.find('\n') + 1);
    EXPECT_NE(second.find("Usage: "), std::string::npos) << what;
    if (!c.usage.empty()) {
      EXPECT_NE(second.find(c.usage), std::string::npos) << what << "\n" << r.err;
    }
  }
}

TEST(LexoraHelpVersionDatabase, HelpEverywhereVersionAndDirectories) {
  // The first element spells out its type because the type of the list is deduced from it; nested
  // braces alone would not compile.
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"},
                                        {"define", "--help"},
                                        {"suggest", "--help"},
                                        {"complete", "-h"},
                                        {"relations", "--help"}}) {
    RunResult r = Lexora(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_NE(r.out.find("Usage: lexora"), std::string::npos) << args[0];
    EXPECT_EQ(r.err, "");
  }
  RunResult v = Lexora({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string("lexora 1.5\ndatabase: ") + testing_support::sample_dict() + "\n");
  // The path is printed as given although no such directory is expected: asking for the version
  // does not require a database that opens.
  RunResult given = Lexora({"--db", "/some/where", "--version"});
  EXPECT_EQ(given.out, "lexora 1.5\ndatabase: /some/where\n");

  // --db before or after the subcommand wins over LXSEARCHDIR.
  RunResult after =
      Lexora({"define", "dog", "--db", testing_support::sample_dict()}, {"LXSEARCHDIR=/nowhere"});
  EXPECT_EQ(after.status, 0) << after.err;
  RunResult missing = Lexora({"--db", "/nowhere/at/all", "define", "dog"});
  // Status 3 is kept apart from 1 for nothing found and 2 for wrong usage, so a script can tell a
  // database that does not open from a missing word.
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("lexora: cannot open the database in '/nowhere/at/all'"),
            std::string::npos);
}

// Several operands answer in turn; with --json one document a line, each the
// document of that operand alone; 0 only when every one was found.
TEST(LexoraSeveralWords, InTurnAsJsonLinesAndFromStandardInput) {
  std::string error;
  auto db = lexora::Database::Open(testing_support::sample_dict(), &error);
  ASSERT_NE(db, nullptr) << error;
  RunResult two = Lexora({"define", "dog", "cat", "--json"});
  EXPECT_EQ(two.status, 0) << two.err;
  // Each document ends in its own newline, so joining the two in operand order gives one JSON
  // document a line. This run asks for dog before cat and the text run below for cat before dog,
  // which rules out sorted output.
  EXPECT_EQ(two.out, lexora::render::DefineJson("dog", db->Describe("dog")) +
                         lexora::render::DefineJson("cat", db->Describe("cat")));
  RunResult text = Lexora({"define", "cat", "dog"});
  EXPECT_EQ(text.out, lexora::render::DefineText(db->Describe("cat")) +
                          lexora::render::DefineText(db->Describe("dog")));

  // The missing word still gets its document, hence two newlines in the output, but one miss is
  // enough to make the status 1.
  RunResult one_missing = Lexora({"define", "dog", "qqqqqqqqqq", "--json"});
  EXPECT_EQ(one_missing.status, 1);
  EXPECT_EQ(one_missing.err, "lexora: no entry for 'qqqqqqqqqq'\n");
  EXPECT_EQ(std::count(one_missing.out.begin(), one_missing.out.end(), '\n'), 2);

  const std::string env = std::string("LXSEARCHDIR=") + testing_support::sample_dict();
  // The pipe needs a shell. The operand "-" reads the words from standard input, one a line; the
  // input has an empty line and a line ending in a carriage return, and the output must still
  // equal that of "dog cat" given as operands.
  RunResult piped = testing_support::run_program(
      {"/bin/sh", "-c",
       std::string("printf 'dog\\n\\ncat\\r\\n' | ") + LEXORA_BINARY + " define - --json"},
      {env});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, two.out);

  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  // The expected text comes from library calls with the same limits as the command line. In the
  // "complete" case the second prefix matches nothing, yet its empty document is printed and only
  // the status tells of it.
  const Case cases[] = {
      {{"suggest", "dgo", "ctt", "--json", "--limit", "2"},
       lexora::render::SuggestJson("dgo", db->Suggest("dgo", 2)) +
           lexora::render::SuggestJson("ctt", db->Suggest("ctt", 2)),
       0},
      {{"complete", "do", "qqqq", "--json", "--limit", "2"},
       lexora::render::CompleteJson("do", db->Complete("do", 2)) +
           lexora::render::CompleteJson("qqqq", {}),
       1},
      {{"match", "-s", "lev", "dgo", "god", "--json"},
       "{\"strategy\": \"lev\", \"query\": \"dgo\", \"matches\": [\"dog\", \"go\"]}\n" +
           lexora::render::MatchJson("lev", "god", db->Match("lev", "god", 100).matches),
       0},
  };
  for (const Case& c : cases) {
    RunResult r = Lexora(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0];
  }
}

TEST(LexoraMatch, TextStatusesAndBadPatterns) {
  RunResult r = Lexora({"match", "-s", "re", "^dog(ma|gy)$"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The matches come in alphabetical order, "doggy" before "dogma", although the pattern names the
  // endings the other way round.
  EXPECT_EQ(r.out, "doggy\ndogma\n");
  RunResult limited = Lexora({"match", "do", "--limit", "2"});  // prefix by default
  // This order is not that of "complete", which puts "dog days" ahead of "dog-and-pony show".
  EXPECT_EQ(limited.out, "dog\ndog-and-pony show\n");
  RunResult none = Lexora({"match", "-s", "exact", "qqqq"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "lexora: no exact match for 'qqqq'\n");
  // A pattern that does not compile is the caller's mistake and gives status 2, unlike a good
  // pattern without matches. Only the start of the line is compared, leaving the reason that
  // follows it open.
  RunResult bad = Lexora({"match", "-s", "re", "(dog"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(FirstLine(bad.err).rfind("lexora: (dog: the pattern does not compile", 0), 0u)
      << bad.err;
}

TEST(LexoraConventions, PosNamesRelationsOfEveryPosAndTheDatabaseChosen) {
  const std::pair<const char*, const char*> pos_names[] = {
      {"n", "dog noun"},
      {"noun", "dog noun"},
      {"v", "dog verb"},
      {"verb", "dog verb"},
  };
  for (const auto& [name, first] : pos_names)
    EXPECT_EQ(FirstLine(Lexora({"define", "dog", "--pos", name}).out), first) << name;
  for (const char* name : {"a", "adj", "adjective"})
    EXPECT_EQ(FirstLine(Lexora({"define", "tired", "--pos", name}).out), "tired adj") << name;
  for (const char* name : {"r", "adv", "adverb"})
    EXPECT_EQ(Lexora({"define", "doggedly", "--pos", name}).status, 0) << name;
  // Every command with --pos takes the short names too.
  const std::pair<std::vector<std::string>, std::vector<std::string>> short_and_long[] = {
      {{"search", "animal that barks", "--pos", "n"},
       {"search", "animal that barks", "--pos", "noun"}},
      {{"similarity", "dog", "cat", "--pos", "n"}, {"similarity", "dog", "cat", "--pos", "noun"}},
      {{"similar", "dog", "--pos", "n", "--limit", "3"},
       {"similar", "dog", "--pos", "noun", "--limit", "3"}},
  };
  // The outputs are compared with each other, not with a fixed text, so the sample database may
  // change; the status check keeps two identical failures from passing.
  for (const auto& [short_form, long_form] : short_and_long) {
    RunResult a = Lexora(short_form), b = Lexora(long_form);
    EXPECT_EQ(a.status, 0) << short_form[0] << ": " << a.err;
    EXPECT_EQ(a.out, b.out) << short_form[0];
  }

  RunResult every = Lexora({"relations", "dog", "--type", "hypernym"});
  EXPECT_EQ(every.status, 0) << every.err;
  EXPECT_EQ(FirstLine(every.out), "dog noun (hypernym)");
  EXPECT_NE(every.out.find("\ndog verb (hypernym)\n"), std::string::npos);
  // Without --pos the answer is the noun part, a blank line and the verb part. Each part already
  // ends in a newline, so the single one added here makes the blank line.
  EXPECT_EQ(every.out, Lexora({"relations", "dog", "--type", "hypernym", "--pos", "n"}).out + "\n" +
                           Lexora({"relations", "dog", "--type", "hypernym", "--pos", "v"}).out);

  RunResult given = Lexora({"--db", "/nowhere/at/all", "define", "dog"});
  EXPECT_EQ(given.status, 3);
  EXPECT_EQ(given.err,
            "lexora: cannot open the database in '/nowhere/at/all' (given by --db); --verbose says "
            "why\n");
  // The program is started directly here because the Lexora helper adds an LXSEARCHDIR of its own.
  // The message must name the source of the path: --db above, the variable here.
  RunResult env =
      testing_support::run_program({LEXORA_BINARY, "define", "dog"}, {"LXSEARCHDIR=/nowhere/else"});
  EXPECT_EQ(env.err,
            "lexora: cannot open the database in '/nowhere/else' (from LXSEARCHDIR); --verbose "
            "says why\n");
  RunResult verbose = Lexora({"--verbose", "--db", "/nowhere/at/all", "define", "dog"});
  EXPECT_NE(verbose.err.find("/nowhere/at/all/noun.idx"), std::string::npos) << verbose.err;
  // This cuts out the last line. Searching back from size - 2 skips the final newline and finds
  // the one before it: in "a\nb\n" the search starts at index 2, finds index 1, and the text from
  // index 2 is "b\n". The hint about --verbose is gone, since the option was given.
  EXPECT_EQ(verbose.err.substr(verbose.err.rfind('\n', verbose.err.size() - 2) + 1),
            "lexora: cannot open the database in '/nowhere/at/all' (given by --db)\n");

  // The server has exit statuses of its own, so its help must not repeat the "nothing found"
  // status of the lookup commands.
  RunResult serve_help = Lexora({"serve", "--help"});
  EXPECT_EQ(serve_help.status, 0);
  EXPECT_NE(serve_help.out.find("Exit status: 0 stopped by SIGTERM or SIGINT"), std::string::npos)
      << serve_help.out;
  EXPECT_EQ(serve_help.out.find("1 nothing found"), std::string::npos);
}

// `serve` runs the server program in lexora's place: beside it in a build
// tree, at its installed place relative to it otherwise, and a clear failure
// when it is in neither. The help still lists serve.
TEST(LexoraServe, TheServerProgramBesideOrInstalledOrAClearFailure) {
  namespace fs = std::filesystem;
  RunResult help = Lexora({"--help"});
  EXPECT_NE(help.out.find("\n  serve                       Serve the database over HTTP/JSON"),
            std::string::npos)
      << help.out;

  testing_support::TempDir dir;
  const fs::path lexora = fs::path(dir.path()) / "bin" / "lexora";
  fs::create_directories(lexora.parent_path());
  fs::copy_file(LEXORA_BINARY, lexora);  // a copy: the program finds the server from its own place
  // The path is normalised as text only, which works before the directories exist. The error
  // message checked below keeps the path as joined, so that one is put together separately.
  const fs::path server = (lexora.parent_path() / LEXORA_BIN_TO_SERVER).lexically_normal();
  const std::string db = std::string("LXSEARCHDIR=") + testing_support::sample_dict();

  // Only the copied command exists in the temporary tree at this point, so this run has to come
  // before the server is linked in.
  RunResult none = testing_support::run_program({lexora.string(), "serve", "--help"}, {db});
  EXPECT_EQ(none.status, 3);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "lexora: cannot run the server program " + lexora.parent_path().string() +
                          "/" + LEXORA_BIN_TO_SERVER + ": No such file or directory\n");
  // A missing server affects "serve" alone; a lookup from the same copy answers as the built
  // program does.
  RunResult lookup = testing_support::run_program({lexora.string(), "define", "dog"}, {db});
  EXPECT_EQ(lookup.status, 0) << lookup.err;
  EXPECT_EQ(lookup.out, Lexora({"define", "dog"}).out);

  fs::create_directories(server.parent_path());
  fs::create_symlink(LEXORA_SERVER_BINARY, server);
  // The help comes out although /x is no usable database, and it must equal the help reached from
  // the build tree, so both places lead to the same server program.
  RunResult installed =
      testing_support::run_program({lexora.string(), "--db", "/x", "serve", "--help"}, {db});
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_EQ(installed.out, Lexora({"serve", "--help"}).out);
  RunResult bad =
      testing_support::run_program({lexora.string(), "serve", "--http", "nowhere"}, {db});
  // The status and messages of the server come through unchanged, because it runs in place of the
  // command.
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, Lexora({"serve", "--http", "nowhere"}).err);
}

TEST(LexoraOutput, ALostStandardOutputIsAFailure) {
  // /dev/full takes nothing.
  RunResult r = testing_support::run_program(
      {"/bin/sh", "-c", std::string("exec '") + LEXORA_BINARY + "' define dog > /dev/full"},
      {std::string("LXSEARCHDIR=") + testing_support::sample_dict()});
  // The lookup itself succeeds, so this status can only come from checking that the output was
  // really written; without that check a full disk would look like success.
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("lexora: cannot write the output"), std::string::npos);
}

}  // namespace
