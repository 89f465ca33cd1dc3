// lexora match -s STRATEGY QUERY...: lemmas by the shape of their written form.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "lexora/match.h"
#include "lexora/render.h"

namespace lexora::cli {
namespace {

// Largest --limit.
constexpr std::size_t kMaxMatchLimit = 1000000;

// Taken from the library's own table, as is the help text, so the names accepted and the names
// described cannot drift apart.
std::vector<std::string> StrategyNames() {
  std::vector<std::string> names;
  for (const MatchStrategyInfo& s : MatchStrategies()) names.emplace_back(s.name);
  return names;
}

std::string StrategyHelp() {
  std::string text = "Strategy (default prefix):";
  for (const MatchStrategyInfo& s : MatchStrategies()) {
    text += "\n  ";
    text += s.name;
    // Pads names to a column of 10: "prefix" gets 4 blanks. Capping the length at 9 leaves a
    // longer name one blank and keeps the unsigned subtraction from wrapping around.
    text.append(10 - std::min<std::size_t>(9, s.name.size()), ' ');
    text += s.description;
  }
  return text;
}

}  // namespace

void AddMatchCommand(CLI::App& app, Context& ctx) {
  struct Args {
    std::vector<std::string> queries;
    std::string strategy = "prefix";
    std::size_t limit = kDefaultMatchLimit;
    bool json = false;
  };
  auto args = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand(
      "match", "Lemmas by their written form: prefix, pattern, sound, one edit away");
  InheritProgramOptions(sub);
  sub->add_option("QUERY", args->queries, "Queries, or - to read one a line from standard input")
      ->required();
  sub->add_option("-s,--strategy", args->strategy, StrategyHelp())
      ->check(CLI::IsMember(StrategyNames()))
      ->type_name("STRATEGY");
  // The limit applies to each query separately, not to the run as a whole.
  sub->add_option("--limit", args->limit,
                  "At most N lemmas a query (default " + std::to_string(kDefaultMatchLimit) + ")")
      ->check(CLI::Range(std::size_t{1}, kMaxMatchLimit))
      ->type_name("N");
  sub->add_flag("--json", args->json, "One JSON document a query (JSON Lines) instead of text");
  sub->callback([&ctx, args] {
    // `ctx` is captured by reference because it outlives the action: both belong to the same call
    // of Main. `args` is shared, since this function's locals are gone by then.
    ctx.action = [&ctx, args] {
      const Database* db = ctx.OpenDatabase();
      if (db == nullptr) return kExitFailure;
      std::vector<std::string> queries;
      if (!ReadOperands(args->queries, &queries)) return kExitUsage;
      int status = kExitOk;
      for (const std::string& query : queries) {
        MatchResult r = db->Match(args->strategy, query, args->limit);
        // A query the strategy rejects gets a line on the error stream and no output, not even a
        // JSON document; the queries after it still run.
        if (r.status != MatchResult::Status::kOk) {
          std::fprintf(stderr, "lexora: %s: %s\n", query.c_str(), r.error.c_str());
          status = kExitUsage;
          continue;
        }
        if (args->json) {
          WriteOut(render::MatchJson(args->strategy, query, r.matches));
        } else {
          // With no matches the text stays empty and nothing is printed; in JSON mode the document
          // is written all the same.
          std::string text;
          for (const std::string& lemma : r.matches) text += lemma + "\n";
          WriteOut(text);
        }
        if (r.matches.empty()) {
          std::fprintf(stderr, "lexora: no %s match for '%s'\n", args->strategy.c_str(),
                       query.c_str());
          // A usage error outranks a miss, whatever the order: a rejected query followed by an
          // empty one leaves 2, and so does the reverse, since the rejection above overwrites the
          // status unconditionally.
          if (status == kExitOk) status = kExitNotFound;
        }
      }
      return status;
    };
  });
}

}  // namespace lexora::cli
