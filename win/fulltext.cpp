// Search Meanings: the full-text search of the search word field's text, on a
// worker like a menu search; finish_search shows the hits in the pane and
// their first words on the links line, where choosing one looks it up.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "lexora/fulltext.h"
#include "lexora/render.h"
#include "lxwin.h"
#include "menu.h"
#include "misc.h"

namespace lxwin {
namespace {

// The longest text searched; a longer field is searched for its beginning.
constexpr size_t kMaxMeaningBytes = 1024;

}  // namespace

void DoFullTextSearch() {
  if (lxstate.searching || lxstate.db == nullptr) return;
  Platform& p = platform();
  auto job = std::make_unique<SearchJob>();
  job->fulltext = true;
  job->word = p.get_text(WinData.r.searchw.w).substr(0, kMaxMeaningBytes);
  menustate.pane.clear();
  p.show_completions(WinData.r.searchw.w, {});

  start_search(std::move(job), [db = lxstate.db.get()](SearchJob& run) {
    std::vector<lexora::SearchHit> hits = lexora::FullTextSearch(*db, run.word);
    LXWINstrcat(run.block, lexora::render::SearchText(hits).c_str());
    for (const lexora::SearchHit& h : hits) {
      if (h.synset.words.empty()) continue;
      const std::string& w = h.synset.words.front().word;
      if (std::find(run.words.begin(), run.words.end(), w) == run.words.end())
        run.words.push_back(w);
    }
  });
}

}  // namespace lxwin
