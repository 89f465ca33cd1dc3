// Database.match: the lemmas of a match strategy.
#ifndef LEXORA_PYTHON_SRC_MATCH_H_
#define LEXORA_PYTHON_SRC_MATCH_H_

#include "values.h"

namespace lexora_python {

// Adds match(query, strategy="prefix", limit=100) to the Database class.
void RegisterMatch(Bindings& b);

}  // namespace lexora_python

#endif  // LEXORA_PYTHON_SRC_MATCH_H_
