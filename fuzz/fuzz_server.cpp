// The server's protocol layers without sockets: each input line is a DICT
// command (split into words, which must survive being quoted and split
// again, and answered with and without a stop), and the whole input an HTTP
// request target, on the sample database; then its first three lines as the
// target, Accept-Encoding and If-None-Match (and Origin) of a request with
// the HTTP conventions on.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog.h"
#include "dict.h"
#include "lemmas.h"
#include "lexora/database.h"
#include "metrics.h"
#include "router.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::unique_ptr<lexora::Database> db = [] {
    std::string error;
    auto d = lexora::Database::Open(LEXORA_SAMPLE_DICT, &error);
    if (!d) __builtin_trap();
    return d;
  }();
  static const lexora::server::LemmaIndex lemmas(*db);
  static lexora::server::Metrics metrics;
  static const lexora::server::Router router(*db, metrics);

  static const std::unique_ptr<lexora::server::Catalog> catalog =
      lexora::server::Catalog::Borrow(*db, false);
  static const lexora::server::Router conventions(*catalog, metrics, [] {
    lexora::server::HttpOptions o;
    o.cors_origin = "https://example.org";
    return o;
  }());

  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)router.Handle("GET", text);
  (void)router.Costly(text);

  std::string_view fields[3];
  std::size_t at = 0;
  for (std::string_view& field : fields) {
    std::size_t nl = text.find('\n', at);
    field = text.substr(std::min(at, text.size()),
                        nl == std::string_view::npos ? std::string_view::npos : nl - at);
    at = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  lexora::server::Reply reply = conventions.Handle(
      lexora::server::Request{"GET", fields[0], {fields[1], fields[2], fields[1]}});
  if (reply.status == 304 && !reply.body.empty()) __builtin_trap();

  lexora::server::DictProtocol dict(*db, lemmas, "fuzz", "<1@fuzz>");
  std::size_t start = 0;
  int commands = 0;
  while (start < text.size() && commands++ < 8) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    std::vector<std::string> words, again;
    if (lexora::server::DictTokens(line, &words)) {
      std::string quoted;
      for (const std::string& w : words) {
        quoted += " \"";
        for (char c : w) {
          if (c == '"' || c == '\\') quoted.push_back('\\');
          quoted.push_back(c);
        }
        quoted += "\"";
      }
      if (!lexora::server::DictTokens(quoted, &again) || again != words) __builtin_trap();
    }
    // A search told to stop at once still gives a whole answer.
    static const std::atomic<bool> stopped{true};
    bool quit = false;
    std::string cut = dict.Handle(line, &quit, &stopped);
    if (cut.size() < 5 || cut.compare(cut.size() - 2, 2, "\r\n") != 0) __builtin_trap();
    std::string answer = dict.Handle(line, &quit);
    if (answer.size() < 5 || answer.compare(answer.size() - 2, 2, "\r\n") != 0) __builtin_trap();
    if (quit) break;
    start = nl + 1;
  }
  return 0;
}
