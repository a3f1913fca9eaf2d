// The valuation library through its exports and its work: settings, shift, marks, common mark.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "scoring.h"
#include "settings.h"
#include "valuation/test_wave.h"
#include "valuation/valuation.h"

namespace {

// A vowel-like sound: harmonics of f0 shaped by two formants, between silences.
std::vector<double> Vowel(double f1, double f2, double ms, int rate, double silence_before_ms = 0) {
  std::vector<double> out(static_cast<std::size_t>(silence_before_ms * rate / 1000), 0.0);
  const auto n = static_cast<std::size_t>(ms * rate / 1000);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = 0.0;
    for (int h = 1; h * 120.0 < rate / 2.0; ++h) {
      const double f = h * 120.0;
      const double gain = 1.0 / (1.0 + std::pow((f - f1) / 90.0, 2)) + 0.6 / (1.0 + std::pow((f - f2) / 120.0, 2));
      v += gain * std::sin(2 * std::numbers::pi * f * t);
    }
    out.push_back(6000.0 * v);
  }
  return out;
}

std::vector<double> Concat(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ValuationSettings, ReadsTheFileAndRefusesNonsense) {
  valuation::Settings s;
  std::string error;
  EXPECT_FALSE(valuation::LoadSettings("/nonexistent/Filters.xml", s, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
  EXPECT_TRUE(valuation::LoadSettings(RUSQOR_SOURCE_DIR "/demo/Filters.xml", s, error)) << error;
  EXPECT_EQ(s.MelBands, 26);
}

TEST(ValuationShift, FindsWhereTheModelStartsInTheRecording) {
  const int rate = 22050;
  const auto word = Concat(Vowel(700, 1200, 150, rate), Vowel(300, 2300, 150, rate));
  const TestWave model(word, rate);
  const TestWave user(Concat(std::vector<double>(rate * 4 / 10, 0.0), word), rate);  // 400 ms of silence first
  valuation::Session session;
  double shift = -1;
  ASSERT_TRUE(valuation::FindShift(model.Data(), user.Data(), valuation::Settings{}, session, shift));
  EXPECT_NEAR(shift, 400.0, 20.0);
  EXPECT_GT(session.ModelSpread, 0.0);
  EXPECT_EQ(session.ModelRate, rate);

  const TestWave empty({}, rate);
  EXPECT_FALSE(valuation::FindShift(model.Data(), empty.Data(), valuation::Settings{}, session, shift));
}

TEST(ValuationMarks, SameSoundHighOtherVowelLowEmptyNone) {
  const int rate = 22050;
  const auto a = Vowel(700, 1200, 200, rate);
  const TestWave model(Concat(a, Vowel(300, 2300, 200, rate)), rate);
  valuation::Session session;
  double shift = 0;
  valuation::FindShift(model.Data(), model.Data(), valuation::Settings{}, session, shift);

  const TestWave model_part(a, 0, true), same(a, 0, true), other(Vowel(300, 2300, 200, rate), 0, true),
      empty({}, 0, true);
  TPhonSegment segment{};
  valuation::MarkSegment(model_part.Data(), same.Data(), valuation::Settings{}, session, segment);
  EXPECT_EQ(segment.Mark, 10);
  EXPECT_GT(segment.EntriesUsed, 0);
  EXPECT_LE(segment.EntriesUsed, 20);
  EXPECT_NEAR(segment.A[0], segment.B[0], 1.0);
  valuation::MarkSegment(model_part.Data(), other.Data(), valuation::Settings{}, session, segment);
  EXPECT_LE(segment.Mark, 3);
  valuation::MarkSegment(model_part.Data(), empty.Data(), valuation::Settings{}, session, segment);
  EXPECT_EQ(segment.Mark, -1);
  EXPECT_EQ(segment.EntriesUsed, 0);
}

TEST(ValuationCommon, MeanOfMarksIgnoringNoneAndPauses) {
  struct Case {
    std::vector<int> marks;
    int common;
  };
  const Case cases[] = {
      {{}, -1}, {{-1, -2}, -1}, {{8, -1, 6}, 7}, {{7, 8}, 8}, {{5, 6}, 6}, {{12, 10}, 10}, {{0}, 0},
  };
  for (const Case& c : cases) {
    // The counted array as the program passes it.
    std::vector<unsigned char> block(sizeof(TCountedHead) + c.marks.size() * sizeof(TPhonSegment) + 8);
    auto* head = reinterpret_cast<TCountedHead*>(block.data());
    head->RefCount = -1;
    head->Length = static_cast<std::int32_t>(c.marks.size());
    auto* records = reinterpret_cast<TPhonSegment*>(head + 1);
    for (std::size_t i = 0; i < c.marks.size(); ++i) records[i].Mark = c.marks[i];
    EXPECT_EQ(valuation::CommonMark(c.marks.empty() ? nullptr : records, CountedLength(records)), c.common);
  }
}

}  // namespace
