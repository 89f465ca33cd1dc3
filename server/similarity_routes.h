// The HTTP endpoints of the taxonomy: /v1/similarity and /v1/similar.
#ifndef LEXORA_SERVER_SIMILARITY_ROUTES_H_
#define LEXORA_SERVER_SIMILARITY_ROUTES_H_

#include <atomic>
#include <optional>

#include "lexora/database.h"
#include "query.h"
#include "router.h"

namespace lexora::server {

// The answer when `t` names one of these endpoints, else nothing.
// /v1/similar scores many synsets: a costly request, given up (StoppedReply)
// once `stop` is set.
std::optional<Reply> SimilarityRoute(const Database& db, const Target& t,
                                     const std::atomic<bool>* stop = nullptr);

}  // namespace lexora::server

#endif  // LEXORA_SERVER_SIMILARITY_ROUTES_H_
