// lexora define WORD: every entry the word reaches, with its senses.
#include <string>

#include "command.h"
#include "lexora/render.h"

namespace lexora::cli {

// Registers `define` and its options. Parsing only fills Args and stores an action in ctx; Main
// runs that action afterwards, when --db and --color are final.
void AddDefineCommand(CLI::App& app, Context& ctx) {
  struct Args {
    std::string word;
    std::string pos;
    bool json = false;
  };
  // Shared, because the option bindings and the stored action use these fields after this function
  // has returned.
  auto args = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand("define", "Show the senses, synonyms and glosses of a word");
  InheritProgramOptions(sub);
  sub->add_option("WORD", args->word, "Word or collocation (quote blanks)")->required();
  sub->add_option("--pos", args->pos, "Only this part of speech")
      ->check(CLI::IsMember({"noun", "verb", "adj", "adv"}))
      ->type_name("POS");
  sub->add_flag("--json", args->json, "One JSON document instead of text");
  sub->callback([&ctx, args] {
    ctx.action = [&ctx, args] {
      const Database* db = ctx.OpenDatabase();
      if (db == nullptr) return kExitFailure;
      std::vector<Entry> entries = db->Describe(args->word, PosNumber(args->pos));
      if (entries.empty()) {
        // With --json a miss still yields a document on standard output, carrying the suggestions,
        // while the message goes to the error stream.
        if (args->json) {
          std::vector<Suggestion> near = db->Suggest(args->word);
          WriteOut(render::DefineJson(args->word, entries, &near));
        }
        ReportNoEntry(*db, args->word);
        return kExitNotFound;
      }
      // The result can be dropped: a failed write leaves stdout's error flag set, and Main turns
      // that into kExitFailure.
      WriteOut(args->json ? render::DefineJson(args->word, entries)
                          : render::DefineText(entries, ctx.UseColor()));
      return kExitOk;
    };
  });
}

}  // namespace lexora::cli
