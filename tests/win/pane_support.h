// What the browser's pane shows, worked out from the library, for the tests
// of the window to compare against.
#ifndef LEXORA_TESTS_WIN_PANE_SUPPORT_H_
#define LEXORA_TESTS_WIN_PANE_SUPPORT_H_

#include <memory>
#include <string>

#include "lexora/database.h"
#include "lexora/render.h"
#include "support/test_support.h"

namespace lxwin::pane_support {

// `s` with each newline written as the pane's CR LF.
inline std::string crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A session on the sample database, opened on first use.
inline const lexora::Database& sample() {
  static std::unique_ptr<lexora::Database> db =
      testing_support::open_session(testing_support::sample_dict());
  return *db;
}

// What the pane shows at once for `word` in `db`: the document `lexora
// define` writes.
inline std::string senses_pane(const lexora::Database& db, const std::string& word) {
  return crlf(lexora::render::DefineText(db.Describe(word)));
}

}  // namespace lxwin::pane_support

#endif  // LEXORA_TESTS_WIN_PANE_SUPPORT_H_
