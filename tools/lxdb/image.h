// A database directory read whole and decoded line by line: what decompile
// and diff work on.
#ifndef LEXORA_TOOLS_LXDB_IMAGE_H_
#define LEXORA_TOOLS_LXDB_IMAGE_H_

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "lexora/lines.h"
#include "model.h"

namespace lxdb {

// One decoded line, with the line number it came from; its texts point into
// the image's own copy of the line.
template <typename Line>
struct Numbered {
  Line line;
  long lineno = 0;
};

struct DatabaseImage {
  std::vector<std::string> names;  // lexicographer file names from the head of noun.dat
  std::array<std::vector<Numbered<lexora::format::DataLine>>, 5>
      data;  // by part of speech, file order
  std::array<std::vector<Numbered<lexora::format::IndexLine>>, 5> index;
  std::array<std::vector<Numbered<lexora::format::ExceptionLine>>, 5> exceptions;
  std::vector<Numbered<lexora::format::SenseIndexLine>> senses;
  std::vector<Numbered<lexora::format::CousinTopsLine>> cousin_tops;
  std::vector<Numbered<lexora::format::CousinExcLine>> cousin_exc;
  std::deque<std::string> text;  // the lines the decoded values point into

  // The number of the synset of `pos` at `offset` in data[pos], or -1.
  long find(int pos, int64_t offset) const;
};

// Reads every file of the database in `dir`. A line that does not decode is
// left out and named in `diag` as an error ("file:line: message"); so is a
// file that cannot be read (sense.idx may be missing).
void read_image(const std::string& dir, DatabaseImage& image, Diagnostics& diag);

}  // namespace lxdb

#endif  // LEXORA_TOOLS_LXDB_IMAGE_H_
