// Reading a database directory into decoded lines.
#include "image.h"

#include <cerrno>

#include <algorithm>

#include <cstring>
#include "lexora/globals.h"
#include "lexora/types.h"
#include "linereader.h"

namespace lxdb {

namespace {

// Reading runs in one pass: read_image goes through the files of each part of speech, then the
// files shared by them, and hands for_each_line a callback per file. The callback passes each line
// to decode_into, which stores a copy in image.text and appends the decoded record to its table.
// Problems go to diag and reading carries on with the next line or file. Afterwards find looks up
// synsets by byte offset in the filled tables.
constexpr std::size_t kLineCap = 65536;

// Calls fn(line, reader) for each line of `name` after the notice lines at
// its head (lines beginning with a blank; noun.dat's notice and name lines
// are handled by the caller through `skip`). False when the file cannot be
// read, after saying so (a missing optional file says nothing).
template <typename Fn>
bool for_each_line(const std::string& dir, const std::string& name, bool needed, Diagnostics& diag,
                   Fn&& fn) {
  std::string reason;
  int err = 0;
  const std::string path = dir + "/" + name;
  int fd = open_regular(path, reason, &err);
  if (fd < 0) {
    // Only ENOENT on an optional file is silent; an optional file that exists but cannot be
    // opened, or is not a regular file (err 0), is still reported.
    if (needed || err != ENOENT) diag.error(Loc{path, 0}, "missing or unreadable: " + reason);
    return false;
  }
  LineReader r(fd, kLineCap);
  bool head = true;
  while (r.next()) {
    // Blank-led lines are dropped only until the first other line; after that a leading blank is
    // content and reaches fn.
    if (head && !r.line.empty() && r.line[0] == ' ') continue;
    head = false;
    fn(r);
  }
  if (r.error != 0) diag.error(Loc{path, 0}, std::string("cannot read: ") + std::strerror(r.error));
  return true;
}

template <typename Line>
void decode_into(DatabaseImage& image, const LineReader& r, const std::string& path,
                 std::vector<Numbered<Line>>& out, Diagnostics& diag) {
  // A line cut at kLineCap is refused before decoding, so a partial record can't pass as a whole
  // one.
  if (r.truncated()) {
    diag.error(Loc{path, static_cast<int>(r.lineno)}, "line longer than any database line");
    return;
  }
  // The copy comes first because the reader reuses its line on every next(), while decoded values
  // keep pointing at their text. image.text is a deque, so adding or removing at its end does not
  // move the strings that earlier records point into.
  image.text.push_back(r.line);
  Numbered<Line> n;
  n.lineno = r.lineno;
  lexora::format::Status st = n.line.DecodeFrom(image.text.back());
  if (!st.ok()) {
    diag.error(Loc{path, static_cast<int>(r.lineno)}, st.message());
    image.text.pop_back();
    return;
  }
  out.push_back(std::move(n));
}

}  // namespace

long DatabaseImage::find(int pos, int64_t offset) const {
  const auto& v = data[static_cast<std::size_t>(pos)];
  // The binary search needs data[pos] in ascending offset order, which read_image ensures by
  // keeping only records whose offset equals their line's position. The result is an index into
  // the vector, not a line number.
  auto it = std::lower_bound(
      v.begin(), v.end(), offset,
      [](const Numbered<lexora::format::DataLine>& d, int64_t o) { return d.line.offset < o; });
  return it != v.end() && it->line.offset == offset ? static_cast<long>(it - v.begin()) : -1;
}

void read_image(const std::string& dir, DatabaseImage& image, Diagnostics& diag) {
  for (int pos = NOUN; pos <= ADV; ++pos) {
    const std::string name = std::string(partnames[pos]) + ".dat", path = dir + "/" + name;
    bool names = pos == NOUN;
    auto& out = image.data[static_cast<std::size_t>(pos)];
    for_each_line(dir, name, true, diag, [&](const LineReader& r) {
      if (pos == NOUN && r.start < static_cast<long>(lexora::format::kNoticeBytes)) return;
      // After the notice, lines of noun.dat count as names until the first one starting with '0';
      // from then on every line is decoded as data, whatever it starts with.
      if (names && !(r.line.size() > 0 && r.line[0] == '0')) {
        image.names.push_back(r.line.substr(0, r.line.find(' ')));
        return;
      }
      names = false;
      const std::size_t before = out.size();
      decode_into(image, r, path, out, diag);
      // The size comparison tells whether decode_into added a record; without it, a line that
      // failed to decode would have the previous record checked against the wrong position.
      if (out.size() > before && out.back().line.offset != r.start) {
        diag.error(Loc{path, static_cast<int>(r.lineno)},
                   "offset field is not the line's position");
        out.pop_back();
      }
    });
    const std::string idx = std::string(partnames[pos]) + ".idx";
    for_each_line(dir, idx, true, diag, [&](const LineReader& r) {
      decode_into(image, r, dir + "/" + idx, image.index[static_cast<std::size_t>(pos)], diag);
    });
    const std::string exc = std::string(partnames[pos]) + ".exc";
    for_each_line(dir, exc, true, diag, [&](const LineReader& r) {
      decode_into(image, r, dir + "/" + exc, image.exceptions[static_cast<std::size_t>(pos)], diag);
    });
  }
  for_each_line(dir, "sense.idx", false, diag, [&](const LineReader& r) {
    decode_into(image, r, dir + "/sense.idx", image.senses, diag);
  });
  for_each_line(dir, "cousin.tps", true, diag, [&](const LineReader& r) {
    decode_into(image, r, dir + "/cousin.tps", image.cousin_tops, diag);
  });
  for_each_line(dir, "cousin.exc", true, diag, [&](const LineReader& r) {
    decode_into(image, r, dir + "/cousin.exc", image.cousin_exc, diag);
  });
}

}  // namespace lxdb
