// Pattern scan of an index file: every lemma (first field of a line) that
// begins with the search string, ends with it, or holds it between blanks or
// hyphens.
#include "lexora/lxgrep.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include "lexora/globals.h"
#include "lexora/lxassert.h"
#include "lexora/lxutil.h"
#include "lexora/search.h"
#include "lexora/types.h"
#include "dbfile/dbfile.h"
#include "pcgrep/lxgrep_scan.h"

namespace lexora::grep {
namespace {

constexpr char kPattern[] = "(^%s)|(%s[ ]*$)|([- ]+%s[- ]+)";
constexpr size_t kLineBuf = 512;  // linebuf: a piece of at most 511 characters
constexpr size_t kPiece = kLineBuf - 1;
constexpr size_t kChunk = 1 << 16;

struct PatternDeleter {
  void operator()(regexp* r) const { std::free(r); }
};
using Pattern = std::unique_ptr<regexp, PatternDeleter>;

Pattern compile_pattern(const char* string) {
  size_t len = std::strlen(string);
  size_t size = 3 * len + 30;  // 24 fixed characters, 3 copies, terminator
  std::unique_ptr<char, decltype(&std::free)> regexpbuf(static_cast<char*>(std::malloc(size)),
                                                        &std::free);
  LX_ASSERT(regexpbuf, "pcgrep/lxgrep");
  std::snprintf(regexpbuf.get(), size, kPattern, string, string, string);
  return Pattern(regcomp(regexpbuf.get()));
}

// A string without any of the engine's special characters matches only as
// itself, so for such a string the three alternatives of the pattern can be
// read directly off the field.
bool is_plain(const char* s) { return std::strpbrk(s, "^$.[]()|*+?\\\n") == nullptr; }

bool blank_or_hyphen(char c) { return c == ' ' || c == '-'; }

// First occurrence of w (wlen > 0) in [p, end); fields are short, so a scan
// for the first byte does better than a general substring search.
const char* find(const char* p, const char* end, const char* w, size_t wlen) {
  while (static_cast<size_t>(end - p) >= wlen) {
    p = static_cast<const char*>(std::memchr(p, w[0], static_cast<size_t>(end - p) - wlen + 1));
    if (p == nullptr) return nullptr;
    if (std::memcmp(p + 1, w + 1, wlen - 1) == 0) return p;
    ++p;
  }
  return nullptr;
}

// Whether `field` can match the pattern of the plain string `w`: it begins
// with w, or holds w followed by nothing but blanks, or holds w with a blank
// or hyphen right before and right after it. Lines that fail this are
// skipped; the others still go through the engine.
bool may_match(const char* field, size_t flen, const char* w, size_t wlen) {
  if (wlen > flen) return false;
  if (std::memcmp(field, w, wlen) == 0) return true;  // also the empty string
  const char* end = field + flen;
  for (const char* p = field + 1; (p = find(p, end, w, wlen)) != nullptr; ++p) {
    const char* after = p + wlen;
    const char* q = after;
    while (q < end && *q == ' ') ++q;
    if (q == end) return true;
    if (after < end && blank_or_hyphen(*after) && blank_or_hyphen(p[-1])) return true;
  }
  return false;
}

// Reads the stream in large blocks and hands out the pieces that getsf with
// a 512-byte buffer would return: a line of up to 511 characters; a longer
// line gives pieces of 511 characters, the character after each full piece
// dropped, and the rest returned as further pieces.
class PieceReader {
 public:
  // `read(buf, n)` fills up to n bytes and returns how many; 0 at the end.
  using Read = std::function<size_t(char* buf, size_t n)>;
  explicit PieceReader(Read read) : read_(std::move(read)), block_(kChunk) {}

  // Calls fn(piece, len) for every piece until fn returns false or the
  // stream ends.
  template <typename Fn>
  void for_each(Fn fn) {
    std::string carry;  // the part of a line begun in an earlier block
    for (;;) {
      size_t got = read_(block_.data(), block_.size());
      if (got == 0) break;
      const char* p = block_.data();
      const char* end = p + got;
      while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (nl == nullptr) {
          carry.append(p, end);
          // Full pieces of a line still open are final already: hand them
          // out, so that a line without end holds no more than one block.
          size_t done = 0;
          for (; carry.size() - done >= kLineBuf; done += kLineBuf)
            if (!fn(carry.data() + done, kPiece)) return;
          carry.erase(0, done);
          break;
        }
        bool go;
        if (carry.empty()) {
          go = line(p, static_cast<size_t>(nl - p), true, fn);
        } else {
          carry.append(p, nl);
          go = line(carry.data(), carry.size(), true, fn);
          carry.clear();
        }
        if (!go) return;
        p = nl + 1;
      }
    }
    if (!carry.empty()) line(carry.data(), carry.size(), false, fn);
  }

 private:
  template <typename Fn>
  static bool line(const char* s, size_t len, bool terminated, Fn& fn) {
    for (size_t at = 0; at < len || (terminated && at == len); at += kPiece + 1) {
      size_t n = len - at < kPiece ? len - at : kPiece;
      if (!fn(s + at, n)) return false;
    }
    return true;
  }

  Read read_;
  std::vector<char> block_;
};

bool scan_pieces(const char* string, PieceReader::Read read, const std::function<bool()>& stop,
                 const MatchSink& sink) {
  if (string == nullptr) return false;
  Pattern prog = compile_pattern(string);
  if (!prog) return false;  // nothing to scan with; an empty result

  const bool plain = is_plain(string);
  const size_t wlen = std::strlen(string);
  char field[kLineBuf];
  PieceReader reader(std::move(read));
  reader.for_each([&](const char* piece, size_t n) {
    // The first field: up to the first blank, or the end of the piece (a NUL
    // inside the piece ends the text there).
    const char* blank = static_cast<const char*>(std::memchr(piece, ' ', n));
    size_t flen = blank != nullptr ? static_cast<size_t>(blank - piece) : n;
    const char* nul = static_cast<const char*>(std::memchr(piece, '\0', flen));
    if (nul != nullptr) flen = static_cast<size_t>(nul - piece);
    std::memcpy(field, piece, flen);
    field[flen] = '\0';
    tr(field, '_', ' ');
    bool candidate = !plain || may_match(field, flen, string, wlen);
    if (candidate && searchline(field, prog.get())) sink(field, flen);
    return !stop();
  });
  return true;
}

PieceReader::Read stream_reader(FILE* fp) {
  return [fp](char* buf, size_t n) { return std::fread(buf, 1, n, fp); };
}

bool program_says_stop() { return stopsearch() != 0; }

}  // namespace

bool scan(const char* string, FILE* infile, const MatchSink& sink) {
  if (infile == nullptr) return false;
  return scan_pieces(string, stream_reader(infile), program_says_stop, sink);
}

bool scan_stream(const char* string, FILE* fp, const std::function<bool()>& stop,
                 const MatchSink& sink) {
  if (fp == nullptr) return false;
  std::rewind(fp);
  std::clearerr(fp);
  scan_pieces(string, stream_reader(fp), stop, sink);
  std::clearerr(fp);
  std::rewind(fp);
  return true;
}

bool scan_bytes(const char* string, std::string_view bytes, const std::function<bool()>& stop,
                const MatchSink& sink) {
  size_t at = 0;
  // Blocks are copied out of the mapping under the guard: a file that shrinks
  // meanwhile ends the scan where it faulted.
  auto read = [&bytes, &at](char* buf, size_t n) -> size_t {
    size_t k = bytes.size() - at < n ? bytes.size() - at : n;
    if (k == 0 || !guarded_copy(buf, bytes.data() + at, k)) return 0;
    at += k;
    return k;
  };
  return scan_pieces(string, read, stop, sink);
}

bool scan_index(const char* string, int pos, const MatchSink& sink) {
  if (pos < 1 || pos > NUMPARTS || indexfps[pos] == nullptr) return false;
  return scan_stream(string, indexfps[pos], program_says_stop, sink);
}

}  // namespace lexora::grep

int16_t do_lxgrep(const char* word, int pos, const char* tmpfile) {
  FILE* out = tmpfile != nullptr ? std::fopen(tmpfile, "w") : nullptr;
  if (out == nullptr || pos < 1 || pos > NUMPARTS || indexfps[pos] == nullptr) {
    if (out != nullptr) std::fclose(out);
    return 1;
  }
  lexora::grep::scan_index(word, pos, [out](const char* field, size_t len) {
    std::fwrite(field, 1, len, out);
    std::fputc('\n', out);
  });
  std::fclose(out);
  return 0;
}

int16_t do_grep(const char* string, FILE* infile, FILE* outfile) {
  if (outfile == nullptr) return 0;
  lexora::grep::scan(string, infile, [outfile](const char* field, size_t len) {
    std::fwrite(field, 1, len, outfile);
    std::fputc('\n', outfile);
  });
  return 0;
}

char* getsf(char* txt, int lim, FILE* fp) {
  if (txt == nullptr || fp == nullptr || lim <= 0) return nullptr;
  char* s = txt;
  int c;
  while ((c = std::getc(fp)) != EOF && c != '\n' && --lim > 0) *s++ = static_cast<char>(c);
  *s = '\0';
  return (c == EOF && s == txt) ? nullptr : txt;
}

char* cut(char* s, int which, char FS) {
  if (s == nullptr) return nullptr;
  for (int i = 1; i < which; ++i) {
    char* sep = std::strchr(s, FS);
    if (sep == nullptr || FS == '\0') return s + std::strlen(s);  // no such field: empty
    s = sep + 1;
  }
  if (FS != '\0') {
    char* sep = std::strchr(s, FS);
    if (sep != nullptr) *sep = '\0';
  }
  return s;
}

int tr(char* s, char rmv, char rplc) {
  if (s == nullptr) return 0;
  strsubst(s, rmv, rplc);
  return 1;
}

int searchline(const char* line, regexp* prog) { return regexec(prog, line); }
