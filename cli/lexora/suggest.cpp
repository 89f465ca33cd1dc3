// lexora suggest WORD and lexora complete PREFIX: lists of lemmas found for a
// word, one a line or as one JSON document.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "lexora/render.h"

namespace lexora::cli {
namespace {

// Largest --limit of suggest and complete.
constexpr std::size_t kMaxLimit = 100000;

const std::string& LemmaOf(const Suggestion& s) { return s.lemma; }
const std::string& LemmaOf(const std::string& lemma) { return lemma; }

// What one lemma-list subcommand is made of; Item is what its query answers
// per lemma.
template <typename Item>
struct LemmaListCommand {
  const char* name;
  const char* description;
  const char* operand;  // name of the positional argument
  const char* operand_help;
  std::vector<Item> (Database::*query)(std::string_view, std::size_t) const;
  std::string (*json)(std::string_view, const std::vector<Item>&);
  const char* not_found;  // "lexora: NOT_FOUND 'OPERAND'" when nothing is found
};

template <typename Item>
void AddLemmaListCommand(CLI::App& app, Context& ctx, const LemmaListCommand<Item>& command) {
  struct Args {
    std::vector<std::string> operands;
    std::size_t limit = 10;
    bool json = false;
  };
  auto args = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand(command.name, command.description);
  InheritProgramOptions(sub);
  sub->add_option(
         command.operand, args->operands,
         std::string(command.operand_help) + ", or - to read one a line from standard input")
      ->required();
  sub->add_option("--limit", args->limit, "At most N results (default 10)")
      ->check(CLI::Range(std::size_t{1}, kMaxLimit))
      ->type_name("N");
  sub->add_flag("--json", args->json, "One JSON document a query (JSON Lines) instead of text");
  sub->callback([&ctx, args, command] {
    ctx.action = [&ctx, args, command] {
      const Database* db = ctx.OpenDatabase();
      if (db == nullptr) return kExitFailure;
      std::vector<std::string> operands;
      if (!ReadOperands(args->operands, &operands)) return kExitUsage;
      int status = kExitOk;
      for (const std::string& operand : operands) {
        std::vector<Item> found = (db->*command.query)(operand, args->limit);
        if (args->json) {
          WriteOut(command.json(operand, found));
        } else {
          std::string text;
          for (const Item& item : found) text += LemmaOf(item) + "\n";
          WriteOut(text);
        }
        if (found.empty()) {
          std::fprintf(stderr, "lexora: %s '%s'\n", command.not_found, operand.c_str());
          status = kExitNotFound;
        }
      }
      return status;
    };
  });
}

}  // namespace

void AddSuggestCommand(CLI::App& app, Context& ctx) {
  AddLemmaListCommand<Suggestion>(
      app, ctx,
      {"suggest", "Lemmas one or two edits away from a word", "WORD", "The word as typed",
       &Database::Suggest, &render::SuggestJson, "no suggestion for"});
}

void AddCompleteCommand(CLI::App& app, Context& ctx) {
  AddLemmaListCommand<std::string>(
      app, ctx,
      {"complete", "Lemmas that begin with a prefix", "PREFIX", "The beginning of a word",
       &Database::Complete, &render::CompleteJson, "no lemma begins with"});
}

}  // namespace lexora::cli
