/*
 * Table-driven tests of TryStrToInt, TryStrToFloat and TryStrToBool, each of which returns an
 * empty optional for text it rejects. Integers allow leading spaces, a sign, and "$" or "0x" hex,
 * but no trailing text. Hex wraps to 32 bits, so "$FFFFFFFF" gives -1, while "$100000000" needs 33
 * bits and is refused. Floats accept a point or a comma and must read the same under every
 * LC_NUMERIC locale.
 */
#include "platform/files/strconv.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace platform;

TEST(StrConv, Integers) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"-17", -17},
      {"+5", 5},
      {"  42", 42},
      {"$1F", 31},
      {"0x1f", 31},
      {"0XFF", 255},
      {"$FFFFFFFF", -1},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"$100000000", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {"42 ", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"1.5", std::nullopt},
      {"--1", std::nullopt},
      {"$-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TryStrToInt(c.text), c.value) << c.text;
}

TEST(StrConv, FloatsReadTheSameUnderAnyLocale) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"0.7", 0.7},          {"0,7", 0.7},       {" -1.5 ", -1.5},        {"+2", 2.0},
      {"1e3", 1000.0},       {"3", 3.0},         {"1.2.3", std::nullopt}, {"1.5,2", std::nullopt},
      {"abc", std::nullopt}, {"", std::nullopt}, {"inf", std::nullopt},   {"nan", std::nullopt},
      {"+-1", std::nullopt},
  };
  // The current locale is copied into a std::string before any change, because later setlocale
  // calls may overwrite the buffer it returned.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  for (const char* locale : {"C", "de_DE.UTF-8", "ru_RU.UTF-8"}) {
    std::setlocale(LC_NUMERIC, locale);  // may be unavailable; "C" always is
    for (const auto& c : cases) EXPECT_EQ(TryStrToFloat(c.text), c.value) << c.text << " " << locale;
  }
  // Restores the saved locale so later tests are unaffected.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(StrConv, TruthValues) {
  struct Case {
    const char* text;
    std::optional<bool> value;
  };
  const Case cases[] = {
      {"True", true}, {"TRUE", true}, {"false", false},      {"1", true},        {"0", false},         {"-1", true},
      {"0.0", false}, {"0.5", true},  {"yes", std::nullopt}, {"", std::nullopt}, {"1x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TryStrToBool(c.text), c.value) << c.text;
}
