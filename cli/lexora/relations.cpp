// lexora relations WORD --pos POS --type TYPE: the synsets a relation leads to,
// as a tree.
#include <cstdio>
#include <iterator>
#include <string>

#include "command.h"
#include "lexora/render.h"

namespace lexora::cli {
namespace {

// Looking at the first level is enough: deeper targets hang below those of the root, so a root
// without targets has an empty tree at any depth.
bool AnyTarget(const std::vector<RelationEntry>& entries) {
  for (const RelationEntry& e : entries)
    for (const RelationSense& s : e.senses)
      if (!s.root.targets.empty()) return true;
  return false;
}

}  // namespace

void AddRelationsCommand(CLI::App& app, Context& ctx) {
  struct Args {
    std::string word;
    std::string pos;
    std::string type;
    int depth = 1;
    bool json = false;
  };
  auto args = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand("relations", "Follow one relation from each sense of a word");
  InheritProgramOptions(sub);
  sub->add_option("WORD", args->word, "Word or collocation (quote blanks)")->required();
  sub->add_option(
         "--pos", args->pos,
         "Only this part of speech: noun verb adj adv (or n v a r); default every one the word has")
      ->check(CLI::IsMember(PosOptionNames()))
      ->type_name("POS");
  // Required, and checked against RelationNames() during parsing, so the action turns only a
  // listed name into its number.
  sub->add_option("--type", args->type, "Relation to follow")
      ->required()
      ->check(CLI::IsMember(RelationNames()))
      ->type_name("TYPE");
  sub->add_option("--depth", args->depth,
                  "Levels to follow (default 1, at most " + std::to_string(kMaxRelationDepth) + ")")
      ->check(CLI::Range(1, kMaxRelationDepth))
      ->type_name("N");
  sub->add_flag("--json", args->json, "One JSON document instead of text");
  sub->callback([&ctx, args] {
    ctx.action = [&ctx, args] {
      const Database* db = ctx.OpenDatabase();
      if (db == nullptr) return kExitFailure;
      const int pos = PosOfOption(args->pos);
      const int type = RelationType(args->type);
      // Without --pos, every part of speech the word has, in order.
      std::vector<RelationEntry> entries;
      // One loop serves both cases: without --pos it runs from 1 to 4, while --pos verb (2) runs
      // it from 2 to 2, a single pass. Entries therefore come out in the order of the
      // part-of-speech numbers.
      for (int p = pos == 0 ? 1 : pos; p <= (pos == 0 ? 4 : pos); ++p) {
        std::vector<RelationEntry> found = db->Relations(args->word, p, type, args->depth);
        // Moves the entries, whose trees can be large at greater depths, instead of copying them.
        entries.insert(entries.end(), std::make_move_iterator(found.begin()),
                       std::make_move_iterator(found.end()));
      }
      // No entry at all is told apart from an entry without the relation: here the reader gets
      // spelling suggestions, further down a line naming the relation. Both exit with
      // kExitNotFound.
      if (entries.empty()) {
        if (args->json) WriteOut(render::RelationsJson(args->word, type, entries));
        ReportNoEntry(*db, args->word);
        return kExitNotFound;
      }
      // Written before the check for targets, so the senses of a word that lacks the relation are
      // still passed to the renderer, and a script gets its document either way.
      WriteOut(args->json ? render::RelationsJson(args->word, type, entries)
                          : render::RelationsText(type, entries, ctx.UseColor()));
      if (!AnyTarget(entries)) {
        if (pos == 0)
          std::fprintf(stderr, "lexora: no %s of '%s'\n", args->type.c_str(), args->word.c_str());
        else
          std::fprintf(stderr, "lexora: no %s of '%s' as a %s\n", args->type.c_str(),
                       args->word.c_str(), PosName(pos));
        return kExitNotFound;
      }
      return kExitOk;
    };
  });
}

}  // namespace lexora::cli
