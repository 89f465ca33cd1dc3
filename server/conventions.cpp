/*
 * Works out the HTTP side of an answer from header text and body bytes: the content coding, the
 * compressed body, the entity tag, whether the client's copy still matches, and the CORS origin.
 * The Coding that ChooseCoding picks is what Compress and EntityTag take; Compress can still give
 * nothing, which leaves only the plain body to send. Header lists are cut at commas through
 * string_views, so reading them copies nothing. The one state that outlives a call is a deflate
 * stream per thread, so threads share nothing here.
 */
#include "conventions.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>

#ifdef LEXORA_WITH_BROTLI
#include <brotli/encode.h>
#endif

namespace lexora::server {

namespace {

// zlib's level 6 and brotli's quality 5: most of the gain for a small share
// of the time of the highest settings, on bodies of a few KiB.
constexpr int kGzipLevel = 6;
constexpr int kGzipWindowBits = 15 + 16;  // + 16: a gzip wrapper
constexpr int kGzipMemLevel = 8;
#ifdef LEXORA_WITH_BROTLI
constexpr int kBrotliQuality = 5;
#endif

// ASCII only and independent of the locale; bytes above 127 pass through unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The q-value of one element ("gzip;q=0.5"): 1 without one, 0 for a
// malformed one (so that it is not taken).
double Quality(std::string_view params) {
  // Parameters other than q are passed over and the first q decides: "level=1;q=0.5" gives 0.5.
  while (!params.empty()) {
    std::size_t semi = params.find(';');
    std::string_view p = Trim(params.substr(0, semi));
    params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
    if (p.size() < 2 || Lower(p[0]) != 'q' || p[1] != '=') continue;
    std::string_view v = p.substr(2);
    // Five characters allow three decimals: "0.125" passes, "0.1234" gives 0.
    if (v.empty() || v.size() > 5 || (v[0] != '0' && v[0] != '1')) return 0;
    double q = v[0] - '0';
    if (v.size() > 1) {
      if (v[1] != '.') return 0;
      double scale = 0.1;
      for (std::size_t i = 2; i < v.size(); ++i, scale /= 10) {
        if (v[i] < '0' || v[i] > '9') return 0;
        q += (v[i] - '0') * scale;
      }
    }
    return q > 1 ? 0 : q;
  }
  return 1;
}

uint64_t Fnv(uint64_t h, std::string_view s) {
  for (char c : s) {
    // Without the cast a negative char would be sign-extended and flip the upper bits of h as
    // well.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// One deflate state per thread, reset for each body: making one costs more
// (some 256 KiB allocated and cleared) than compressing a document of a few KiB.
class GzipStream {
 public:
  GzipStream() {
    ok_ = deflateInit2(&z_, kGzipLevel, Z_DEFLATED, kGzipWindowBits, kGzipMemLevel,
                       Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~GzipStream() {
    if (ok_) deflateEnd(&z_);
  }
  // zlib's inner state points back at its z_stream, and a copy would end the same state twice, so
  // the object stays where it was made.
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  std::optional<std::string> Compress(std::string_view body) {
    // The reset drops what the previous body left but keeps the level, window and gzip wrapper set
    // in the constructor.
    if (!ok_ || deflateReset(&z_) != Z_OK) return std::nullopt;
    std::string out(deflateBound(&z_, static_cast<uLong>(body.size())), '\0');
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z_.avail_in = static_cast<uInt>(body.size());
    z_.next_out = reinterpret_cast<Bytef*>(out.data());
    z_.avail_out = static_cast<uInt>(out.size());
    // deflateBound sized the buffer for the worst case, so one Z_FINISH call takes the whole body;
    // any other result is a failure, not a cue to call again.
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) return std::nullopt;
    out.resize(out.size() - z_.avail_out);
    return out;
  }

 private:
  z_stream z_{};
  bool ok_ = false;
};

std::optional<std::string> Gzip(std::string_view body) {
  thread_local GzipStream stream;
  return stream.Compress(body);
}

}  // namespace

Coding ChooseCoding(std::string_view header) {
  // -1 means no "*" was seen, which has to differ from "*;q=0".
  double gzip = 0, br = 0, any = -1;
  bool gzip_named = false, br_named = false;
  while (!header.empty()) {
    std::size_t comma = header.find(',');
    std::string_view element = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    std::size_t semi = element.find(';');
    std::string_view coding = Trim(element.substr(0, semi));
    double q = semi == std::string_view::npos ? 1 : Quality(element.substr(semi + 1));
    if (EqualNoCase(coding, "gzip") || EqualNoCase(coding, "x-gzip")) {
      gzip = q;
      gzip_named = true;
    } else if (EqualNoCase(coding, "br")) {
      br = q;
      br_named = true;
    } else if (coding == "*") {
      any = q;
    }
  }
  // The wildcard speaks only for codings the header did not name: "gzip;q=0, *;q=0.5" leaves gzip
  // at 0 and gives br 0.5, so the answer is br when built in and identity otherwise.
  if (any >= 0) {
    if (!gzip_named) gzip = any;
    if (!br_named) br = any;
  }
  if (BrotliAvailable() && br > 0 && br >= gzip) return Coding::kBrotli;
  if (gzip > 0) return Coding::kGzip;
  return Coding::kIdentity;
}

const char* CodingName(Coding coding) {
  switch (coding) {
    case Coding::kGzip:
      return "gzip";
    case Coding::kBrotli:
      return "br";
    case Coding::kIdentity:
      break;
  }
  return "";
}

bool BrotliAvailable() {
#ifdef LEXORA_WITH_BROTLI
  return true;
#else
  return false;
#endif
}

std::optional<std::string> Compress(std::string_view body, Coding coding) {
  std::optional<std::string> out;
  if (coding == Coding::kGzip) {
    out = Gzip(body);
#ifdef LEXORA_WITH_BROTLI
  } else if (coding == Coding::kBrotli) {
    std::string buf(BrotliEncoderMaxCompressedSize(body.size()), '\0');
    std::size_t size = buf.size();
    // The bound is 0 when it does not fit a size_t, hence the test for an empty buffer.
    if (buf.empty() ||
        !BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, body.size(),
                               reinterpret_cast<const uint8_t*>(body.data()), &size,
                               reinterpret_cast<uint8_t*>(buf.data()))) {
      return std::nullopt;
    }
    buf.resize(size);
    out = std::move(buf);
#endif
  }
  // An empty body ends here too, since gzip's header and trailer alone are longer than it. For
  // identity, out was never set and nothing is returned.
  if (out && out->size() >= body.size()) return std::nullopt;
  return out;
}

std::string EntityTag(std::string_view version, std::string_view target, Coding coding) {
  char text[64];
  // With a 16-digit version the longest tag is 40 characters, quotes and "-gzip" included;
  // snprintf would cut one that outgrew the buffer.
  std::snprintf(text, sizeof text, "\"%.*s-%016llx%s%s\"", static_cast<int>(version.size()),
                version.data(),
                static_cast<unsigned long long>(Fnv(14695981039346656037ull, target)),
                coding == Coding::kIdentity ? "" : "-", CodingName(coding));
  return text;
}

bool NoneMatch(std::string_view header, std::string_view etag) {
  while (!header.empty()) {
    std::size_t comma = header.find(',');
    std::string_view tag = Trim(header.substr(0, comma));
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    if (tag == "*") return true;
    // The quotes belong to the tag on both sides, so W/"v-1" equals "v-1" once the weak mark is
    // gone, while a bare v-1 does not match.
    if (tag.size() > 2 && tag[0] == 'W' && tag[1] == '/') tag.remove_prefix(2);
    if (tag == etag) return true;
  }
  return false;
}

std::string CorsOrigin(const HttpOptions& options, std::string_view origin) {
  if (options.cors_origin.empty()) return {};
  if (options.cors_origin == "*") return "*";
  // Compared byte for byte, case included; a request without an Origin gets no header value unless
  // "*" is configured.
  if (!origin.empty() && origin == options.cors_origin) return options.cors_origin;
  return {};
}

}  // namespace lexora::server
