// Export of a database to the formats other tools read.
#ifndef LEXORA_TOOLS_LXDB_EXPORT_H_
#define LEXORA_TOOLS_LXDB_EXPORT_H_

#include <cstdio>
#include <string>

#include "model.h"

namespace lxdb {

enum class ExportFormat {
  kJsonl,  // one synset a line: the synset of `lexora define --json`, its pos and sense keys
  kCsv,    // one word sense a row (RFC 4180): lemma, pos, sense, sense key, offset, lexfile, gloss
  kOntolex,  // Turtle in OntoLex-Lemon: entries, senses, concepts and their relations
};

// The IRI namespace of the relation properties of the OntoLex export
// (docs/ontolex.md).
inline constexpr const char* kRelationNamespace = "urn:lexora:relation:";

// Writes the database in `db_dir` to `out`, one synset or index line at a
// time (memory does not grow with the database). False, with the reasons in
// `diag`, when the database cannot be opened or `out` cannot be written.
bool export_database(const std::string& db_dir, ExportFormat format, std::FILE* out,
                     Diagnostics& diag);

}  // namespace lxdb

#endif  // LEXORA_TOOLS_LXDB_EXPORT_H_
