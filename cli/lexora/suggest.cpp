// lexora suggest WORD: lemmas near a misspelt word.
#include <cstdio>
#include <string>

#include "command.h"
#include "lexora/render.h"

namespace lexora::cli {

// Largest --limit of suggest and complete.
constexpr std::size_t kMaxLimit = 100000;

void AddLimitOption(CLI::App* sub, std::size_t* limit) {
  sub->add_option("--limit", *limit, "At most N results (default 10)")
      ->check(CLI::Range(std::size_t{1}, kMaxLimit))
      ->type_name("N");
}

void AddSuggestCommand(CLI::App& app, Context& ctx) {
  struct Args {
    std::string word;
    std::size_t limit = 10;
    bool json = false;
  };
  auto args = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand("suggest", "Lemmas one or two edits away from a word");
  InheritProgramOptions(sub);
  sub->add_option("WORD", args->word, "The word as typed")->required();
  AddLimitOption(sub, &args->limit);
  sub->add_flag("--json", args->json, "One JSON document instead of text");
  sub->callback([&ctx, args] {
    ctx.action = [&ctx, args] {
      const Database* db = ctx.OpenDatabase();
      if (db == nullptr) return kExitFailure;
      std::vector<Suggestion> near = db->Suggest(args->word, args->limit);
      if (args->json) {
        WriteOut(render::SuggestJson(args->word, near));
      } else {
        std::string text;
        for (const Suggestion& s : near) text += s.lemma + "\n";
        WriteOut(text);
      }
      if (near.empty()) {
        std::fprintf(stderr, "lexora: no suggestion for '%s'\n", args->word.c_str());
        return kExitNotFound;
      }
      return kExitOk;
    };
  });
}

void AddCompleteCommand(CLI::App& app, Context& ctx) {
  struct Args {
    std::string prefix;
    std::size_t limit = 10;
    bool json = false;
  };
  auto args = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand("complete", "Lemmas that begin with a prefix");
  InheritProgramOptions(sub);
  sub->add_option("PREFIX", args->prefix, "The beginning of a word")->required();
  AddLimitOption(sub, &args->limit);
  sub->add_flag("--json", args->json, "One JSON document instead of text");
  sub->callback([&ctx, args] {
    ctx.action = [&ctx, args] {
      const Database* db = ctx.OpenDatabase();
      if (db == nullptr) return kExitFailure;
      std::vector<std::string> lemmas = db->Complete(args->prefix, args->limit);
      if (args->json) {
        WriteOut(render::CompleteJson(args->prefix, lemmas));
      } else {
        std::string text;
        for (const std::string& l : lemmas) text += l + "\n";
        WriteOut(text);
      }
      if (lemmas.empty()) {
        std::fprintf(stderr, "lexora: no lemma begins with '%s'\n", args->prefix.c_str());
        return kExitNotFound;
      }
      return kExitOk;
    };
  });
}

}  // namespace lexora::cli
