// Small helpers of the lexicon model.
#include "model.h"

#include <vector>

#include "lexora/lxutil.h"
#include "lexora/types.h"

namespace lxdb {

namespace {
std::string located(const Loc& loc, const std::string& msg) {
  // An empty file marks a generated item, so the message stands alone. A line of 0 means the whole
  // file: {"a", 0} gives "a: msg", {"a", 7} gives "a:7: msg".
  if (loc.file.empty()) return msg;
  if (loc.line <= 0) return loc.file + ": " + msg;
  return loc.file + ":" + std::to_string(loc.line) + ": " + msg;
}
}  // namespace

void Diagnostics::error(const Loc& loc, const std::string& msg) {
  errors.push_back(located(loc, msg));
}

void Diagnostics::warning(const Loc& loc, const std::string& msg) {
  warnings.push_back(located(loc, "warning: " + msg));
}

std::string make_lemma(const std::string& text) {
  // The two helpers edit a C string in place, hence the writable copy with its own terminator. The
  // result is read back up to the first NUL, so a helper that shortens the text shortens the lemma
  // too.
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  strsubst(buf.data(), ' ', '_');
  strtolower(buf.data());
  return std::string(buf.data());
}

char synset_letter(const Synset& s) {
  switch (s.pos) {
    case NOUN:
      return 'n';
    case VERB:
      return 'v';
    case ADJ:
      // The satellite flag matters for adjectives only; on other parts of speech it is ignored.
      return s.satellite ? 's' : 'a';
    case ADV:
      return 'r';
    default:
      return '?';
  }
}

int inverse_type(int type) {
  switch (type) {
    case PTR_ANTONYM:
      return PTR_ANTONYM;
    case PTR_HYPERNYM:
      return PTR_HYPONYM;
    case PTR_HYPONYM:
      return PTR_HYPERNYM;
    case PTR_SIMILAR:
      return PTR_SIMILAR;
    case PTR_MEMBER_OF:
      return PTR_HAS_MEMBER;
    case PTR_SUBSTANCE_OF:
      return PTR_HAS_SUBSTANCE;
    case PTR_PART_OF:
      return PTR_HAS_PART;
    case PTR_HAS_MEMBER:
      return PTR_MEMBER_OF;
    case PTR_HAS_SUBSTANCE:
      return PTR_SUBSTANCE_OF;
    case PTR_HAS_PART:
      return PTR_PART_OF;
    case PTR_ATTRIBUTE:
      return PTR_ATTRIBUTE;
    default:
      // 0 is free to mean "no inverse" because symbol_type accepts pointer types from 1 up.
      return 0;
  }
}

}  // namespace lxdb
