// The DICT protocol (RFC 2229) over the databases of a catalog, one object
// per connection: command lines in, answer text (CRLF lines, dot-stuffed)
// out. No sockets.
#ifndef LEXORA_SERVER_DICT_H_
#define LEXORA_SERVER_DICT_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog.h"
#include "lemmas.h"
#include "lexora/database.h"

namespace lexora::server {

inline constexpr std::size_t kDictMaxLine = 1024;  // a command line, CRLF included
inline constexpr const char* kDictDatabase = "lexora";

// Splits a command line into words: atoms and '…' or "…" strings, with
// backslash escapes inside strings. False for an unterminated string.
bool DictTokens(std::string_view line, std::vector<std::string>* words);

// Lines as a text answer: CRLF ends, a leading '.' doubled, the final ".".
std::string DotStuffed(std::string_view text);

class DictProtocol {
 public:
  // Serves the catalog's databases (each version with its tables). A MATCH
  // reply lists at most `max_matches` lemmas, and says so when it cuts.
  DictProtocol(const Catalog& catalog, std::string host, std::string msg_id,
               std::size_t max_matches = kDefaultMaxMatches);
  // Serves one session as the database "lexora".
  DictProtocol(const Database& db, const LemmaIndex& lemmas, std::string host, std::string msg_id,
               std::size_t max_matches = kDefaultMaxMatches);

  // The greeting: 220, capabilities, msg-id.
  std::string Banner() const;
  // The answer to one command line (without its line end). Sets *quit when
  // the connection is to be closed after the answer. A MATCH gives up soon
  // after `stop` is set (its answer is then incomplete).
  std::string Handle(std::string_view line, bool* quit, const std::atomic<bool>* stop = nullptr);

 private:
  std::string Define(const std::vector<std::string>& words);
  std::string Match(const std::vector<std::string>& words, const std::atomic<bool>* stop);
  std::string Show(const std::vector<std::string>& words);
  std::string Text(std::string_view text) const;  // MIME header when asked, body, "."
  // The versions a database argument names: one, every one for "*", all in
  // order for "!" (the first that answers is taken); empty when unknown.
  std::vector<VersionRef> Named(const std::string& name) const;

  std::shared_ptr<const Catalog> owned_;
  const Catalog& catalog_;
  std::string host_;
  std::string msg_id_;
  std::size_t max_matches_;
  bool mime_ = false;
  unsigned long commands_ = 0;
};

}  // namespace lexora::server

#endif  // LEXORA_SERVER_DICT_H_
