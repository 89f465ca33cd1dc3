#include "lemmas.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

#include "lexora/regexp.h"

namespace lexora::server {

const std::vector<StrategyInfo>& Strategies() {
  static const std::vector<StrategyInfo> kStrategies = {
      {"exact", "Match headwords exactly", Strategy::kExact},
      {"prefix", "Match prefixes", Strategy::kPrefix},
      {"suffix", "Match suffixes", Strategy::kSuffix},
      {"substring", "Match substring occurring anywhere in a headword", Strategy::kSubstring},
      {"lev", "Match headwords within Levenshtein distance one", Strategy::kLev},
      {"re", "Lexora pattern syntax (as the grep searches use it)", Strategy::kRe},
      {"gloss", "Search glosses and words for the meaning given: first word of each of the 10 best synsets", Strategy::kGloss},
  };
  return kStrategies;
}

std::optional<Strategy> StrategyByName(std::string_view name) {
  if (name == ".") return Strategy::kLev;  // what a client asks for a misspelling
  for (const StrategyInfo& s : Strategies()) {
    if (name == s.name) return s.strategy;
  }
  return std::nullopt;
}

std::string NormalizeQuery(std::string_view word) {
  std::string out(word);
  for (char& c : out) {
    if (c == '_') c = ' ';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Every lemma, shown and in bytewise order, as Complete gives them for the
// empty prefix: read under the library's guard, so an index file cut short
// under the session gives fewer lemmas rather than a fault.
LemmaIndex::LemmaIndex(const Database& db)
    : lemmas_(db.Complete("", std::numeric_limits<std::size_t>::max())) {}

bool WithinOneEdit(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (a.size() == b.size()) {
    // One substitution at most: the rest after the first difference is equal.
    return i == a.size() || a.substr(i + 1) == b.substr(i + 1);
  }
  // One insertion into a.
  return a.substr(i) == b.substr(i + 1);
}

std::vector<std::string> LemmaIndex::Match(Strategy strategy, std::string_view raw,
                                           bool* bad_pattern, const std::atomic<bool>* stop) const {
  if (bad_pattern != nullptr) *bad_pattern = false;
  auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
  std::vector<std::string> out;
  if (strategy == Strategy::kRe) {
    std::string pattern(raw);
    std::unique_ptr<regexp, decltype(&std::free)> prog(regcomp(pattern.c_str()), &std::free);
    if (!prog) {
      if (bad_pattern != nullptr) *bad_pattern = true;
      return out;
    }
    for (const std::string& lemma : lemmas_) {
      if (stopped()) break;
      if (regexec(prog.get(), lemma.c_str()) != 0) out.push_back(lemma);
    }
    return out;
  }
  const std::string query = NormalizeQuery(raw);
  switch (strategy) {
    case Strategy::kExact:
      if (std::binary_search(lemmas_.begin(), lemmas_.end(), query)) out.push_back(query);
      break;
    case Strategy::kPrefix:
      for (auto it = std::lower_bound(lemmas_.begin(), lemmas_.end(), query);
           it != lemmas_.end() && it->starts_with(query) && !stopped(); ++it) {
        out.push_back(*it);
      }
      break;
    case Strategy::kSuffix:
      for (const std::string& lemma : lemmas_) {
        if (lemma.ends_with(query)) out.push_back(lemma);
        if (stopped()) break;
      }
      break;
    case Strategy::kSubstring:
      for (const std::string& lemma : lemmas_) {
        if (lemma.find(query) != std::string::npos) out.push_back(lemma);
        if (stopped()) break;
      }
      break;
    case Strategy::kLev:
      for (const std::string& lemma : lemmas_) {
        if (WithinOneEdit(lemma, query)) out.push_back(lemma);
        if (stopped()) break;
      }
      break;
    case Strategy::kRe:
    case Strategy::kGloss:
      break;
  }
  return out;
}

}  // namespace lexora::server
