// Reading lines field by field: the field splitter and the pointer symbol
// matcher give what plain one-character-at-a-time references give.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "lexora/format.h"
#include "lexora/lexora.h"
#include "search/fields.h"

namespace {

std::vector<std::string_view> split_reference(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\n') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// Lines of every length up to a few blocks of sixteen bytes, fields and
// separators of every length, NULs and high bytes among them.
TEST(Fields, SplitterAgreesWithTheReference) {
  const char alphabet[] = {' ', ' ', '\n', 'a', 'b', '\0', '\xff', '0'};
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1), len(0, 70);
  std::vector<std::string_view> got;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = len(rng); n > 0; --n) text.push_back(alphabet[pick(rng)]);
    lexora::split_fields(text, got);
    ASSERT_EQ(got, split_reference(text)) << testing::PrintToString(text);
  }
  const std::string line(40, 'x');  // one field across block boundaries
  lexora::split_fields(line, got);
  EXPECT_EQ(got, std::vector<std::string_view>{line});
}

// Every text of up to three characters made of the symbols' characters.
TEST(Fields, PointerSymbolsMatchAsGetptrtypeMatchesThem) {
  std::string chars = "x";
  chars.push_back('\0');
  for (int i = 1; ptrtyp[i] != nullptr; ++i)
    for (char ch : std::string_view(ptrtyp[i]))
      if (chars.find(ch) == std::string::npos) chars.push_back(ch);
  std::vector<std::string> texts = {""};
  for (int length = 1; length <= 3; ++length) {
    std::vector<std::string> longer;
    for (const std::string& t : texts)
      if (t.size() == static_cast<size_t>(length - 1))
        for (char ch : chars) longer.push_back(t + ch);
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  for (const std::string& t : texts)
    ASSERT_EQ(lexora::pointer_type(t), getptrtype(t.c_str())) << testing::PrintToString(t);
}

}  // namespace
