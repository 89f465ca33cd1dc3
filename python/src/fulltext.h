// Database.search: the full-text search of a session, and the SearchHit
// values it gives.
#ifndef LEXORA_PYTHON_SRC_FULLTEXT_H_
#define LEXORA_PYTHON_SRC_FULLTEXT_H_

#include "values.h"

namespace lexora_python {

// Adds SearchHit and Database.search.
void RegisterFullText(Bindings& b);

}  // namespace lexora_python

#endif  // LEXORA_PYTHON_SRC_FULLTEXT_H_
