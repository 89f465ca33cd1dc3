// lexora define WORD: every entry the word reaches, with its senses.
#include <string>

#include "command.h"
#include "lexora/render.h"

namespace lexora::cli {

void AddDefineCommand(CLI::App& app, Context& ctx) {
  struct Args {
    std::vector<std::string> words;
    std::string pos;
    bool json = false;
  };
  // Parsing fills these fields after this function has returned, and the action reads them later
  // still; the shared pointer held by both lambdas keeps them alive until then.
  auto args = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand("define", "Show the senses, synonyms and glosses of a word");
  InheritProgramOptions(sub);
  sub->add_option(
         "WORD", args->words,
         "Words or collocations (quote blanks), or - to read one a line from standard input")
      ->required();
  sub->add_option("--pos", args->pos, "Only this part of speech: noun verb adj adv (or n v a r)")
      ->check(CLI::IsMember(PosOptionNames()))
      ->type_name("POS");
  sub->add_flag("--json", args->json, "One JSON document a word (JSON Lines) instead of text");
  // The callback only records the action. Main runs it once parsing has succeeded, so a usage
  // error or --version never opens the database.
  sub->callback([&ctx, args] {
    ctx.action = [&ctx, args] {
      const Database* db = ctx.OpenDatabase();
      if (db == nullptr) return kExitFailure;
      std::vector<std::string> words;
      if (!ReadOperands(args->words, &words)) return kExitUsage;
      int status = kExitOk;
      for (const std::string& word : words) {
        std::vector<Entry> entries = db->Describe(word, PosOfOption(args->pos));
        if (entries.empty()) {
          // A miss still gets its JSON document, with suggestions in it, so a script reads one
          // document for each word.
          if (args->json) {
            std::vector<Suggestion> near = db->Suggest(word);
            WriteOut(render::DefineJson(word, entries, &near));
          }
          ReportNoEntry(*db, word);
          // One miss settles the exit status even when other words are found, but the remaining
          // words are still looked up.
          status = kExitNotFound;
          continue;
        }
        WriteOut(args->json ? render::DefineJson(word, entries)
                            : render::DefineText(entries, ctx.UseColor()));
      }
      return status;
    };
  });
}

}  // namespace lexora::cli
