// The window browser's text routines and geometry on any bytes: the sense
// list, the CR LF conversion, the pane append, the Paste line and the layout
// of the top row for any font metrics and client size.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lxwin.h"
#include "menu.h"
#include "misc.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void sense_list(const std::string& text) {
  // As the menu search reads the field: up to 255 characters, two zeros after.
  std::string field = text.substr(0, std::min<size_t>(std::strlen(text.c_str()), 255));
  std::vector<char> list(field.begin(), field.end());
  list.push_back('\0');
  list.push_back('\0');
  bool valid = lxwin::validsenses(field.c_str()) == 1;
  size_t items = 1;
  for (char c : field) {
    if (c == ',') ++items;
    if (valid) check((c >= '0' && c <= '9') || c == ',');
  }
  if (!valid) return;
  size_t got = 0;
  for (int n = lxwin::nextsense(list.data()); n != 0; n = lxwin::nextsense(list.data())) {
    check(n > 0 && n <= 9999999);
    check(++got <= items);
  }
}

void line_ends(const std::string& text) {
  const char* in = text.c_str();
  size_t len = std::strlen(in);
  int n = lxwin::lines(in);
  check(n >= 0 && static_cast<size_t>(n) <= len);
  // Exactly the room the conversion needs, so an overrun is a heap overflow.
  std::vector<char> out(len + static_cast<size_t>(n) + 1);
  lxwin::insertCRs(in, out.data());
  check(std::strlen(out.data()) == out.size() - 1);
  // Every line feed, and nothing else, gets a carriage return before it.
  size_t j = 0;
  for (size_t i = 0; i < len; ++i) {
    if (in[i] == '\n') check(out[j++] == '\r');
    check(out[j++] == in[i]);
  }
  check(out[j] == '\0');
  lxwin::TextBlock block = "pane\r\n";
  lxwin::LXWINstrcat(block, in);
  check(block == "pane\r\n" + std::string(out.data()));
}

// Length of the well-formed UTF-8 sequence at s[i] (RFC 3629's table), 0 when
// none starts there.
size_t utf8_length(const std::string& s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n = c >= 0xC2 && c <= 0xDF   ? 2
             : c >= 0xE0 && c <= 0xEF ? 3
             : c >= 0xF0 && c <= 0xF4 ? 4
                                      : 0;
  if (n == 0 || i + n > s.size()) return 0;
  // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
  unsigned char lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  unsigned char hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return n;
}

void paste(const std::string& text) {
  std::string line = lxwin::paste_line(text);
  // The first line after the clipboard text's leading white space, up to the
  // first CR, LF or NUL.
  size_t start = 0;
  while (start < text.size() && text[start] != '\0' &&
         std::isspace(static_cast<unsigned char>(text[start])))
    ++start;
  size_t stop = text.find_first_of(std::string("\r\n\0", 3), start);
  std::string first =
      text.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
  // Kept whole up to 255 bytes; past that, the longest run of whole characters
  // (bytes that are not UTF-8 count one each) that fits in 255.
  std::string want = first;
  if (first.size() > 255) {
    size_t end = 0;
    for (size_t n; end < first.size(); end += n) {
      n = std::max<size_t>(utf8_length(first, end), 1);
      if (end + n > 255) break;
    }
    want = first.substr(0, end);
  }
  check(line == want);
}

int16_t take16(const uint8_t*& p, const uint8_t* end) {
  uint16_t v = 0;
  for (int i = 0; i < 2; ++i) v = static_cast<uint16_t>(v << 8 | (p < end ? *p++ : 0));
  return static_cast<int16_t>(v);
}

void geometry(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  lxwin::FontMetrics tm{take16(p, end), take16(p, end), take16(p, end)};
  lxwin::TextWidths tw{take16(p, end), take16(p, end), take16(p, end)};
  int16_t cw = take16(p, end);
  int16_t ch = take16(p, end);
  int16_t w = take16(p, end);
  lxwin::Geometry g = lxwin::layout_geometry(tm, tw, cw, ch);
  int16_t e = lxwin::sense_field_end(g.r);
  int16_t bx = lxwin::resize_button_x(g.r, w);
  check(bx == -1 || bx > e);
  check(g.status.y == g.frame.h && g.status.h == g.r.buttonh);
  // Metrics a real font and screen can have: the layout holds its rules.
  auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  if (in(tm.height, 0, 300) && in(tm.external_leading, 0, 100) && in(tm.max_char_width, 0, 300) &&
      in(tw.search_label, 0, 3000) && in(tw.sense_label, 0, 3000) && in(tw.find, 0, 1000) &&
      in(cw, 0, 32767) && in(ch, 0, 32767)) {
    check(g.r.button.x >= e);  // never over the sense field
    check(g.r.y >= 0 && g.r.buttonh <= g.r.height);
    check(g.pane.h >= 0 && g.pane.w == cw);
    if (ch >= g.pane.y) check(g.pane.y + g.pane.h == ch);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  sense_list(text);
  line_ends(text);
  paste(text);
  geometry(data, size);
  return 0;
}
