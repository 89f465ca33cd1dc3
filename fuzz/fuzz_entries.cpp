// Any bytes as a query of the readable entries on the sample database:
// Describe, Suggest, Complete and Relations must answer, and every JSON
// document must parse, giving back each string byte for byte where it was
// UTF-8 and as its Latin-1 reading where it was not.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "lexora/database.h"
#include "lexora/render.h"
#include "lexora/types.h"

namespace {

// What a reader of the document must get back for `bytes`.
std::string Latin1Reading(const std::string& bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Keep what decodes as UTF-8 (a strict decoder decides), else one byte.
    std::size_t len = 0;
    for (std::size_t n = 1; n <= 4 && i + n <= bytes.size(); ++n) {
      if (nlohmann::json::accept("\"" + bytes.substr(i, n) + "\"") && bytes[i] != '"' &&
          bytes[i] != '\\' && static_cast<unsigned char>(bytes[i]) >= 0x20) {
        len = n;
        break;
      }
    }
    if (len > 0) {
      out += bytes.substr(i, len);
      i += len;
      continue;
    }
    const auto c = static_cast<unsigned char>(bytes[i++]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));  // quote, backslash, control: escaped, same byte back
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 300) return 0;
  const lexora::Database& db = fuzz::sample_session();
  const std::string word(reinterpret_cast<const char*>(data), size);
  auto entries = db.Describe(word);
  auto near = db.Suggest(word);
  auto lemmas = db.Complete(word);
  auto tree = db.Relations(word, NOUN, PTR_HYPERNYM, 3);

  auto doc = nlohmann::json::parse(lexora::render::DefineJson(word, entries, &near));
  if (doc["query"].get<std::string>() != Latin1Reading(word)) std::abort();
  auto complete = nlohmann::json::parse(lexora::render::CompleteJson(word, lemmas));
  if (complete["lemmas"].size() != lemmas.size()) std::abort();
  (void)nlohmann::json::parse(lexora::render::RelationsJson(word, PTR_HYPERNYM, tree));
  (void)lexora::render::DefineText(entries, true);
  return 0;
}
