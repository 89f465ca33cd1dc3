// lexora search QUERY...: the synsets whose words and gloss best match the
// query, ranked, as text or as one JSON document.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "lexora/fulltext.h"
#include "lexora/render.h"

namespace lexora::cli {
namespace {

// Largest --limit of search.
constexpr std::size_t kMaxSearchLimit = 100000;

}  // namespace

void AddSearchCommand(CLI::App& app, Context& ctx) {
  struct Args {
    std::vector<std::string> words;
    std::string pos;
    std::size_t limit = kSearchDefaultLimit;
    bool json = false;
  };
  auto args = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand(
      "search", "Find words from their meaning: ranked full-text search of glosses and words");
  InheritProgramOptions(sub);
  // The operands form a single query here, unlike in define and match, and they do not go through
  // ReadOperands(): "-" is part of the query, not a request to read standard input.
  sub->add_option("QUERY", args->words, "Words of the meaning sought (any may match)")->required();
  sub->add_option("--pos", args->pos, "Only this part of speech: noun verb adj adv (or n v a r)")
      ->check(CLI::IsMember(PosOptionNames()))
      ->type_name("POS");
  sub->add_option("--limit", args->limit, "At most N results (default 10)")
      ->check(CLI::Range(std::size_t{1}, kMaxSearchLimit))
      ->type_name("N");
  sub->add_flag("--json", args->json, "One JSON document instead of text");
  sub->callback([&ctx, args] {
    ctx.action = [&ctx, args] {
      const Database* db = ctx.OpenDatabase();
      if (db == nullptr) return kExitFailure;
      std::string query;
      // Joins the operands with single blanks, so large cat and "large cat" give the same query.
      // The blank depends on `query` being non-empty, which keeps one from leading the text.
      for (const std::string& w : args->words) query += (query.empty() ? "" : " ") + w;
      std::vector<SearchHit> hits = FullTextSearch(*db, query, args->limit, PosOfOption(args->pos));
      // Output comes before the test for no hits, so --json yields a document even when nothing
      // matches; the message goes to the error stream and leaves that document intact.
      WriteOut(args->json ? render::SearchJson(query, hits)
                          : render::SearchText(hits, ctx.UseColor()));
      if (hits.empty()) {
        std::fprintf(stderr, "lexora: nothing matches '%s'\n", query.c_str());
        return kExitNotFound;
      }
      return kExitOk;
    };
  });
}

}  // namespace lexora::cli
