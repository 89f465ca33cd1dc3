// The web page at "/", rendered on the server: the entry of ?q=WORD or the
// sense of ?pos=POS&offset=N (its word ?w=K marked) is in the HTML itself, so
// the page reads and links without scripts; its script only enhances it.
#ifndef LEXORA_SERVER_PAGE_H_
#define LEXORA_SERVER_PAGE_H_

#include <string>
#include <string_view>

#include "lexora/database.h"
#include "query.h"
#include "router.h"

namespace lexora::server {

// Entries with at least this many senses over two or more parts of speech get
// a bar of links to each part of speech.
inline constexpr int kPosBarSenses = 6;

// The page for request target `t` (path "/"). 200, or 404 for a sense that
// does not exist; 400 for a malformed sense address.
Reply PageReply(const Database& db, const Target& t);

// A relation's name in plain words ("part of") and its technical name as
// people write it ("part holonym").
std::string PlainRelationName(std::string_view relation);
std::string TechnicalRelationName(std::string_view relation);

// `text` (read as UTF-8, other bytes as Latin-1) escaped for HTML text and attributes.
std::string HtmlEscape(std::string_view text);

}  // namespace lexora::server

#endif  // LEXORA_SERVER_PAGE_H_
