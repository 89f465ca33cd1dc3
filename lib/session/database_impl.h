// What one open database session holds.
#ifndef LEXORA_LIB_SESSION_DATABASE_IMPL_H_
#define LEXORA_LIB_SESSION_DATABASE_IMPL_H_

#include <string>

#include "lexora/database.h"
#include "session/mapped_file.h"

namespace lexora {

struct Database::Impl {
  std::string dir;         // as given to Open
  detail::MappedFile index[5];  // index files by part of speech 1-4
};

}  // namespace lexora

#endif  // LEXORA_LIB_SESSION_DATABASE_IMPL_H_
