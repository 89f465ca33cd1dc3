// Names of relations and parts of speech for the readable entries.
#include "lexora/entry.h"

#include <array>
#include <string_view>

#include "lexora/types.h"

namespace lexora {
namespace {

// Relation names by pointer type number; "" where a type has no relation of
// its own (the all-meronym and all-holonym searches, and every search type).
// The packaging reads these rows, one a line: the formatter leaves them be.
// clang-format off
constexpr std::array<const char*, PTR_ATTRIBUTE + 1> kRelationNames = {
    "",                   // 0
    "antonym",            // PTR_ANTONYM
    "hypernym",           // PTR_HYPERNYM
    "hyponym",            // PTR_HYPONYM
    "entailment",         // PTR_ENTAILS
    "similar",            // PTR_SIMILAR
    "member_holonym",     // PTR_MEMBER_OF
    "substance_holonym",  // PTR_SUBSTANCE_OF
    "part_holonym",       // PTR_PART_OF
    "member_meronym",     // PTR_HAS_MEMBER
    "substance_meronym",  // PTR_HAS_SUBSTANCE
    "part_meronym",       // PTR_HAS_PART
    "",                   // PTR_ALL_MERONYMS
    "",                   // PTR_ALL_HOLONYMS
    "cause",              // PTR_CAUSES
    "participle",         // PTR_PARTICIPLE
    "see_also",           // PTR_SEE_ALSO
    "pertainym",          // PTR_PERTAINS
    "attribute",          // PTR_ATTRIBUTE
};
// clang-format on

constexpr std::array<const char*, NUMPARTS + 1> kPosNames = {"", "noun", "verb", "adj", "adv"};

}  // namespace

const char* RelationName(int ptr_type) {
  if (ptr_type < 0 || ptr_type >= static_cast<int>(kRelationNames.size())) return "";
  return kRelationNames[ptr_type];
}

int RelationType(const std::string& name) {
  if (name.empty()) return 0;
  for (std::size_t i = 1; i < kRelationNames.size(); ++i)
    if (name == kRelationNames[i]) return static_cast<int>(i);
  return 0;
}

std::vector<std::string> RelationNames() {
  std::vector<std::string> names;
  for (const char* name : kRelationNames)
    if (*name) names.emplace_back(name);
  return names;
}

const char* PosName(int pos) {
  if (pos < 1 || pos > NUMPARTS) return "";
  return kPosNames[pos];
}

int PosNumber(const std::string& name) {
  for (int pos = 1; pos <= NUMPARTS; ++pos)
    if (name == kPosNames[pos]) return pos;
  return 0;
}

std::string QueryLemma(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (char c : word) {
    if (c == '(') break;
    if (c == ' ') c = '_';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.push_back(c);
  }
  return out;
}

std::string ShownLemma(std::string_view lemma) {
  std::string out(lemma);
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}

}  // namespace lexora
