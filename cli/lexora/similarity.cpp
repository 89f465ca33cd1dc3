// lexora similarity WORD1 WORD2: how related two words are, by the best
// sense pair; lexora similar WORD: the senses nearest one sense of a word.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "lexora/render.h"
#include "lexora/similarity.h"

namespace lexora::cli {
namespace {

// Most synsets `similar` lists.
constexpr int kMaxSimilarLimit = 1000;

// Names come from kAllMeasures through MeasureName, so the option check accepts what MeasureNamed
// is later asked to look up. "all" names no single measure: only a caller that handles it before
// the lookup may pass true.
std::vector<std::string> MeasureChoices(bool with_all) {
  std::vector<std::string> names;
  for (Measure m : kAllMeasures) names.emplace_back(MeasureName(m));
  if (with_all) names.emplace_back("all");
  return names;
}

}  // namespace

// Parsing only fills Args and sets ctx.action; the database is opened and the words compared when
// that action runs.
void AddSimilarityCommand(CLI::App& app, Context& ctx) {
  struct Args {
    std::string a, b;
    std::string pos;
    std::string measure = "wup";
    bool json = false;
  };
  // Shared because the options write into these fields after this function has returned, and the
  // action reads them later still; each lambda's copy of the pointer keeps them alive.
  auto args = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand("similarity",
                                     "How related two words are: the best sense pair of a measure");
  InheritProgramOptions(sub);
  sub->add_option("WORD1", args->a, "First word or collocation")->required();
  sub->add_option("WORD2", args->b, "Second word or collocation")->required();
  sub->add_option("--pos", args->pos, "Part of speech (default: both)")
      ->check(CLI::IsMember(TaxonomyPosOptionNames()))
      ->type_name("POS");
  sub->add_option("--measure", args->measure, "path, lch, wup, res, lin, jcn or all (default wup)")
      ->check(CLI::IsMember(MeasureChoices(true)))
      ->type_name("M");
  sub->add_flag("--json", args->json, "One JSON document instead of text");
  sub->callback([&ctx, args] {
    ctx.action = [&ctx, args] {
      const Database* db = ctx.OpenDatabase();
      if (db == nullptr) return kExitFailure;
      const int pos = PosOfOption(args->pos);
      std::vector<Measure> measures;
      // "all" must be caught here: the other branch dereferences MeasureNamed's result unchecked,
      // relying on the option's IsMember check and on the default "wup".
      if (args->measure == "all")
        measures.assign(std::begin(kAllMeasures), std::end(kAllMeasures));
      else
        measures.push_back(*MeasureNamed(args->measure));
      bool found_a = false, found_b = false, scored = false;
      std::vector<WordSimilarity> found =
          CompareWords(*db, args->a, args->b, pos, measures, &found_a, &found_b);
      // One score is enough. With "all", a pair scored by path but not by res still counts as
      // scored and exits with kExitOk.
      for (const WordSimilarity& w : found) scored = scored || w.score.has_value();
      // JSON is written even when a word is unknown or nothing scored, so standard output still
      // gets its document while standard error and the exit status tell of the failure. Text is
      // written only when there is a score.
      if (args->json) {
        WriteOut(args->measure == "all" ? render::SimilarityJson(found)
                                        : render::SimilarityJson(found.front()));
      } else if (scored) {
        WriteOut(render::SimilarityText(found, ctx.UseColor()));
      }
      // Tested before the missing score, so an unknown word is reported as such; when both are
      // unknown, both are reported before returning.
      if (!found_a || !found_b) {
        if (!found_a) ReportNoEntry(*db, args->a);
        if (!found_b) ReportNoEntry(*db, args->b);
        return kExitNotFound;
      }
      if (!scored) {
        std::fprintf(stderr, "lexora: no measure between '%s' and '%s'%s\n", args->a.c_str(),
                     args->b.c_str(),
                     pos == 0 ? " (only nouns and verbs of one part of speech have one)" : "");
        return kExitNotFound;
      }
      return kExitOk;
    };
  });
}

void AddSimilarCommand(CLI::App& app, Context& ctx) {
  struct Args {
    std::string word;
    std::string pos;
    int sense = 1;
    std::string measure = "wup";
    int limit = 10;
    bool json = false;
  };
  auto args = std::make_shared<Args>();
  CLI::App* sub = app.add_subcommand("similar", "The senses nearest one sense of a word");
  InheritProgramOptions(sub);
  sub->add_option("WORD", args->word, "Word or collocation (quote blanks)")->required();
  sub->add_option("--pos", args->pos,
                  "Part of speech (default: the first of noun, verb the word has)")
      ->check(CLI::IsMember(TaxonomyPosOptionNames()))
      ->type_name("POS");
  // Only numbers below 1 are refused here; whether the word has that many senses is known only
  // once FindSimilar has run.
  sub->add_option("--sense", args->sense, "Sense number (default 1)")
      ->check(CLI::PositiveNumber)
      ->type_name("N");
  // Without "all": the action looks up exactly one measure and dereferences the result.
  sub->add_option("--measure", args->measure, "path, lch, wup, res, lin or jcn (default wup)")
      ->check(CLI::IsMember(MeasureChoices(false)))
      ->type_name("M");
  sub->add_option("--limit", args->limit, "Senses to list (default 10, at most 1000)")
      ->check(CLI::Range(1, kMaxSimilarLimit))
      ->type_name("N");
  sub->add_flag("--json", args->json, "One JSON document instead of text");
  sub->callback([&ctx, args] {
    ctx.action = [&ctx, args] {
      const Database* db = ctx.OpenDatabase();
      if (db == nullptr) return kExitFailure;
      const int pos = PosOfOption(args->pos);
      // The --limit check keeps the value within 1 to 1000, so the cast never meets a negative
      // number.
      std::optional<SimilarSenses> near =
          FindSimilar(*db, args->word, pos, args->sense, *MeasureNamed(args->measure),
                      static_cast<std::size_t>(args->limit));
      // An empty result has two causes, and Describe tells them apart: no entry for the word, or
      // an entry without the requested sense. Unlike similarity, nothing goes to standard output
      // here, even with --json.
      if (!near) {
        if (db->Describe(args->word, pos).empty()) {
          ReportNoEntry(*db, args->word);
        } else {
          std::fprintf(stderr, "lexora: no sense %d of '%s' as a %s\n", args->sense,
                       args->word.c_str(), pos == 0 ? "noun or verb" : args->pos.c_str());
        }
        return kExitNotFound;
      }
      WriteOut(args->json ? render::SimilarJson(*near)
                          : render::SimilarText(*near, ctx.UseColor()));
      return kExitOk;
    };
  });
}

}  // namespace lexora::cli
