// The index scan of the grep: every lemma (first field of a line) that
// begins with the search string, ends with it, or holds it between blanks or
// hyphens.
//
// The file is read in large blocks and cut into the pieces a 512-byte line
// buffer would give (a line of up to 511 characters; a longer line in pieces
// of 511, the character after each full piece dropped). The matcher runs only
// on pieces whose first field passes what the compiled pattern says every
// match holds (pcgrep/prefilter.h): a literal, one of a few literals (found
// by a vector scan over the whole block), a leading text at the field's start
// or a set of first bytes. Results and the stop poll after every piece are
// those of matching every piece in turn.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dbfile/dbfile.h"
#include "lexora/globals.h"
#include "lexora/lxassert.h"
#include "lexora/lxgrep.h"
#include "lexora/search.h"
#include "lexora/types.h"
#include "pcgrep/lxgrep_scan.h"
#include "pcgrep/prefilter.h"
#include "stop_hook.h"

namespace lexora::grep {
namespace {

constexpr char kPattern[] = "(^%s)|(%s[ ]*$)|([- ]+%s[- ]+)";
constexpr size_t kLineBuf = 512;  // linebuf: a piece of at most 511 characters
constexpr size_t kPiece = kLineBuf - 1;
constexpr size_t kBlock = 256 * 1024;  // bytes read at a time

// Fills up to n bytes of buf and returns how many; 0 at the end.
using BlockRead = std::function<size_t(char* buf, size_t n)>;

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

// First occurrence of w (wlen > 0) in [p, end); null when none.
const char* find_in_field(const char* p, const char* end, const char* w, size_t wlen) {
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
// or hyphen right before and right after it. The engine still decides the
// fields that pass.
bool may_match(const char* field, size_t flen, const char* w, size_t wlen) {
  if (wlen > flen) return false;
  if (std::memcmp(field, w, wlen) == 0) return true;  // also the empty string
  const char* end = field + flen;
  for (const char* p = field + 1; (p = find_in_field(p, end, w, wlen)) != nullptr; ++p) {
    const char* after = p + wlen;
    const char* q = after;
    while (q < end && *q == ' ') ++q;
    if (q == end) return true;
    if (after < end && blank_or_hyphen(*after) && blank_or_hyphen(p[-1])) return true;
  }
  return false;
}

// First occurrence of lit (n > 0 bytes) in [p, end), or end. Compares the
// literal's first and last bytes sixteen positions at a time.
const char* find_literal(const char* p, const char* end, const std::string& lit) {
  const size_t n = lit.size();
  if (static_cast<size_t>(end - p) < n) return end;
  if (n == 1) {
    const void* r = std::memchr(p, lit[0], static_cast<size_t>(end - p));
    return r != nullptr ? static_cast<const char*>(r) : end;
  }
  const char* limit = end - n + 1;  // an occurrence starts before this
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(lit[0]);
  const __m128i last = _mm_set1_epi8(lit[n - 1]);
  for (; limit - p >= 16; p += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (mask != 0) {
      int i = __builtin_ctz(mask);
      if (std::memcmp(p + i + 1, lit.data() + 1, n - 2) == 0) return p + i;
      mask &= mask - 1;
    }
  }
#endif
  for (; p < limit; ++p)
    if (p[0] == lit[0] && std::memcmp(p + 1, lit.data() + 1, n - 1) == 0) return p;
  return end;
}

// The newlines of [begin, end) in order, sixteen bytes looked at a time.
class Newlines {
 public:
  Newlines(const char* begin, const char* end) : block_(begin), end_(end) { load(); }

  // The next newline, or end when none is left.
  const char* next() {
    while (mask_ == 0) {
      block_ += 16;
      if (block_ >= end_) return end_;
      load();
    }
    int i = __builtin_ctz(mask_);
    mask_ &= mask_ - 1;
    return block_ + i;
  }

 private:
  void load() {
#if defined(__SSE2__)
    if (end_ - block_ >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block_));
      mask_ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
      return;
    }
#endif
    mask_ = 0;
    for (int i = 0; i < 16 && block_ + i < end_; ++i)
      if (block_[i] == '\n') mask_ |= 1u << i;
  }

  const char* block_;
  const char* end_;
  unsigned mask_ = 0;
};

// The prefilter's facts in the form the raw file has them: the first field
// of a piece holds no blank (it ends there), its underscores are the blanks
// of the lemma, and it never holds a newline.
struct RawFilter {
  bool never = false;
  std::string lead;                   // anchored matches: the field begins with this
  std::vector<std::string> literals;  // the field holds one of these
  bool use_first = false;             // the field holds (anchored: begins with) one of these bytes
  bool first[256] = {};
  bool anchored = false;

  // The raw form of field text; false when the field can never hold it.
  static bool to_raw(std::string& s) {
    for (char& c : s) {
      if (c == '_' || c == '\n') return false;
      if (c == ' ') c = '_';
    }
    return true;
  }

  explicit RawFilter(const rx::Prefilter& p) {
    never = p.never;
    anchored = p.anchored;
    if (p.anchored && !p.lead.empty()) {
      lead = p.lead;
      if (!to_raw(lead)) never = true;
    }
    for (std::string lit : p.literals)
      if (to_raw(lit) && !lit.empty()) literals.push_back(lit);
    if (!p.literals.empty() && literals.empty()) never = true;  // none of them can occur
    if (p.first_known && lead.empty() && literals.empty()) {
      use_first = true;
      bool any = false;
      for (int c = 1; c < 256; ++c) {
        unsigned char raw = c == ' ' ? '_' : static_cast<unsigned char>(c);
        if (p.first[c] && c != '_' && c != '\n') {
          first[raw] = true;
          any = true;
        }
      }
      if (!any) never = true;
    }
  }
};

class Scanner {
 public:
  Scanner(const char* string, regexp* prog, const std::function<bool()>& stop,
          const MatchSink& sink)
      : string_(string),
        wlen_(std::strlen(string)),
        plain_(is_plain(string)),
        prog_(prog),
        filter_(rx::derive_prefilter(prog)),
        stop_(stop),
        sink_(sink),
        next_hit_(filter_.literals.size(), nullptr) {}

  void run(const BlockRead& read);

 private:
  // One piece: its first field is matched and written out when it matches;
  // then the stop rule is asked. False when it says stop.
  bool piece(const char* s, size_t n, bool filtered) {
    if (!filtered || passes(s, n)) {
      const char* blank = static_cast<const char*>(std::memchr(s, ' ', n));
      size_t flen = blank != nullptr ? static_cast<size_t>(blank - s) : n;
      const char* nul = static_cast<const char*>(std::memchr(s, '\0', flen));
      if (nul != nullptr) flen = static_cast<size_t>(nul - s);
      std::memcpy(field_, s, flen);
      field_[flen] = '\0';
      tr(field_, '_', ' ');
      bool candidate = !plain_ || may_match(field_, flen, string_, wlen_);
      if (candidate && searchline(field_, prog_)) sink_(field_, flen);
    }
    return !stop_();
  }

  // The prefilter on the piece [s, s + n) of a block scanned for literals.
  bool passes(const char* s, size_t n) {
    if (filter_.never) return false;
    if (!filter_.lead.empty()) {
      const std::string& lead = filter_.lead;
      if (n < lead.size() || s[0] != lead[0]) return false;
      for (size_t i = 1; i < lead.size(); ++i)
        if (s[i] != lead[i]) return false;
    }
    if (filter_.anchored && filter_.use_first &&
        (n == 0 || !filter_.first[static_cast<unsigned char>(*s)]))
      return false;
    const char* end = s + n;
    if (!filter_.literals.empty()) {
      const char* fend = nullptr;  // end of the field, found on the first hit
      bool hit = false;
      for (size_t i = 0; i < filter_.literals.size() && !hit; ++i) {
        const std::string& lit = filter_.literals[i];
        if (next_hit_[i] < s) next_hit_[i] = find_literal(s, block_end_, lit);
        if (next_hit_[i] >= end) continue;
        if (fend == nullptr) fend = field_end(s, n);
        hit = next_hit_[i] + lit.size() <= fend;
      }
      if (!hit) return false;
    }
    if (!filter_.anchored && filter_.use_first) {
      const char* fend = field_end(s, n);
      const char* p = s;
      while (p < fend && !filter_.first[static_cast<unsigned char>(*p)]) ++p;
      if (p == fend) return false;
    }
    return true;
  }

  static const char* field_end(const char* s, size_t n) {
    const char* blank = static_cast<const char*>(std::memchr(s, ' ', n));
    const char* e = blank != nullptr ? blank : s + n;
    const char* nul = static_cast<const char*>(std::memchr(s, '\0', static_cast<size_t>(e - s)));
    return nul != nullptr ? nul : e;
  }

  // All pieces of one line of `len` bytes (`terminated`: a newline followed).
  bool line(const char* s, size_t len, bool terminated) {
    if (len < kLineBuf) {
      if (len == 0 && !terminated) return true;
      return piece(s, len, true);
    }
    for (size_t at = 0; at < len || (terminated && at == len); at += kPiece + 1) {
      size_t n = len - at < kPiece ? len - at : kPiece;
      if (!piece(s + at, n, false)) return false;
    }
    return true;
  }

  // Makes [.., end) the block that literals are looked for in.
  void begin_block(const char* end) {
    block_end_ = end;
    for (size_t i = 0; i < next_hit_.size(); ++i) next_hit_[i] = nullptr;
  }

  // Every line of [begin, end), which ends with a newline.
  bool lines(const char* begin, const char* end) {
    begin_block(end);
    Newlines nl(begin, end);
    for (const char* s = begin; s < end;) {
      const char* e = nl.next();
      if (!line(s, static_cast<size_t>(e - s), true)) return false;
      s = e + 1;
    }
    return true;
  }

  const char* string_;
  size_t wlen_;
  bool plain_;
  regexp* prog_;
  RawFilter filter_;
  const std::function<bool()>& stop_;
  const MatchSink& sink_;
  std::vector<const char*> next_hit_;  // next occurrence of each literal in the block
  const char* block_end_ = nullptr;
  char field_[kLineBuf];
};

void Scanner::run(const BlockRead& read) {
  std::vector<char> buf(kBlock);
  size_t have = 0;  // bytes in buf: the part of a line begun earlier, then new ones
  for (;;) {
    size_t got = read(buf.data() + have, buf.size() - have);
    have += got;
    if (have == 0) return;
    const void* nl = memrchr(buf.data(), '\n', have);
    if (nl != nullptr) {
      size_t whole = static_cast<size_t>(static_cast<const char*>(nl) - buf.data()) + 1;
      if (!lines(buf.data(), buf.data() + whole)) return;
      std::memmove(buf.data(), buf.data() + whole, have - whole);
      have -= whole;
    } else if (got == 0) {
      begin_block(buf.data() + have);
      line(buf.data(), have, false);  // the last line, without a newline
      return;
    } else if (have == buf.size()) {
      // A line longer than the buffer: its full pieces are final already.
      size_t whole = have / kLineBuf * kLineBuf;
      for (size_t at = 0; at < whole; at += kLineBuf)
        if (!piece(buf.data() + at, kPiece, false)) return;
      std::memmove(buf.data(), buf.data() + whole, have - whole);
      have -= whole;
    }
    if (got == 0 && have == 0) return;
  }
}

BlockRead stream_reader(FILE* fp) {
  return [fp](char* buf, size_t n) { return std::fread(buf, 1, n, fp); };
}

bool program_says_stop() { return lexora::detail::program_stopsearch() != 0; }

}  // namespace

bool scan_pieces(const char* string, const BlockRead& read, const std::function<bool()>& stop,
                 const MatchSink& sink) {
  if (string == nullptr) return false;
  Pattern prog = compile_pattern(string);
  if (!prog) return false;  // nothing to scan with; an empty result
  Scanner(string, prog.get(), stop, sink).run(read);
  return true;
}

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
