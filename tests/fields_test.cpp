// Reading lines field by field: the field splitter and the pointer symbol
// matcher give what plain one-character-at-a-time references give, and
// numbers read as the grammar says.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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

// Lines of every length up to a few blocks of sixty-four bytes, fields and
// separators of every length, NULs and high bytes among them.
TEST(Fields, SplitterAgreesWithTheReference) {
  const char alphabet[] = {' ', ' ', '\n', 'a', 'b', '\0', '\xff', '0'};
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1), len(0, 200);
  std::vector<std::string_view> got;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = len(rng); n > 0; --n) text.push_back(alphabet[pick(rng)]);
    lexora::split_fields(text, got);
    ASSERT_EQ(got, split_reference(text)) << testing::PrintToString(text);
  }
  // One field across block boundaries, and fields ending at a block's end.
  for (size_t size : {40, 63, 64, 65, 128, 130}) {
    const std::string line(size, 'x');
    lexora::split_fields(line, got);
    EXPECT_EQ(got, std::vector<std::string_view>{line}) << size;
    const std::string two = std::string(63, 'y') + " " + line;
    lexora::split_fields(two, got);
    EXPECT_EQ(got, split_reference(two)) << size;
  }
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

TEST(Fields, NumbersOfEveryShapeAndRange) {
  struct Case {
    const char* field;
    int base;
    int64_t lo, hi;
    std::optional<int64_t> value;
  };
  const int64_t big = int64_t{1} << 40;
  const Case cases[] = {
      {"0", 10, 0, 9, 0},
      {"007", 10, 0, 9, 7},
      {"999999999", 10, 0, INT32_MAX, 999999999},    // nine digits, the longest read at once
      {"1234567890", 10, 0, INT32_MAX, 1234567890},  // ten
      {"2147483648", 10, 0, INT32_MAX, std::nullopt},
      {"10", 10, 0, 9, std::nullopt},  // above the range
      {"5", 10, 6, 9, std::nullopt},   // below it
      {"+5", 10, 0, 9, 5},
      {"-5", 10, -9, 9, -5},
      {"-", 10, -9, 9, std::nullopt},
      {"", 10, 0, 9, std::nullopt},
      {"12a", 10, 0, 999, std::nullopt},
      {"1 2", 10, 0, 999, std::nullopt},
      {"ff", 16, 0, 255, 255},
      {"FF", 16, 0, 255, 255},
      {"10", 16, 0, 255, 16},
      {"0f", 16, 0, 255, 15},
      {"+1", 16, 0, 255, std::nullopt},  // a sign only in base 10
      {"fg", 16, 0, 255, std::nullopt},
      {"123456789", 16, 0, big, 0x123456789},            // nine hexadecimal digits
      {"99999999999999", 10, 0, big * 2, std::nullopt},  // past the bound of any field
  };
  for (const Case& c : cases)
    EXPECT_EQ(lexora::parse_number(c.field, c.base, c.lo, c.hi), c.value)
        << c.field << " base " << c.base;
}

}  // namespace
