// The taxonomy and similarity area of the native module.
#ifndef LEXORA_PYTHON_SRC_SIMILARITY_H_
#define LEXORA_PYTHON_SRC_SIMILARITY_H_

#include "values.h"

namespace lexora_python {

// Adds depth, information_content, hypernym_paths, lowest_common_hypernyms,
// shortest_path_distance and similarity to Synset, most_similar to Database.
void RegisterSimilarity(Bindings& b);

}  // namespace lexora_python

#endif  // LEXORA_PYTHON_SRC_SIMILARITY_H_
