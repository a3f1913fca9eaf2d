#include "scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "dtw.h"
#include "spectra.h"

namespace valuation {

namespace {

int RateOf(const TWaveData& wave, int remembered, const Settings& settings) {
  if (wave.SampleRate > 0) return wave.SampleRate;
  if (remembered > 0) return remembered;
  return settings.DefaultRate;
}

Features FeaturesOf(const TWaveData& wave, int rate, const Settings& settings, double warp = 1.0) {
  return Analyse(wave.Samples, SampleCount(wave), rate, settings, warp);
}

// Frequency warps tried for the learner's voice: from a longer vocal tract than the model's to a
// shorter one (a child's or a woman's voice against a man's).
constexpr double kWarps[] = {0.84, 0.88, 0.92, 0.96, 1.0, 1.04, 1.08, 1.12, 1.16, 1.2, 1.24};

// Mean distance of the sounding frames from their mean cepstrum: how much the model's own
// spectrum moves. Dividing by it puts voices of different spectral range on one scale.
double Spread(const Features& features, const Settings& settings) {
  double loudest = -1e300;
  for (const Frame& f : features.Frames) loudest = std::max(loudest, f.LevelDb);
  Frame mean;
  mean.Cepstrum.assign(static_cast<std::size_t>(settings.Cepstra), 0.0);
  std::size_t n = 0;
  for (const Frame& f : features.Frames) {
    if (f.LevelDb < loudest - settings.SilenceDb) continue;
    for (std::size_t c = 0; c < mean.Cepstrum.size() && c < f.Cepstrum.size(); ++c) mean.Cepstrum[c] += f.Cepstrum[c];
    ++n;
  }
  if (n == 0) return 0.0;
  for (double& c : mean.Cepstrum) c /= static_cast<double>(n);
  double sum = 0.0;
  for (const Frame& f : features.Frames)
    if (f.LevelDb >= loudest - settings.SilenceDb) sum += CepstralDistance(f, mean);
  return sum / static_cast<double>(n);
}

std::size_t FirstSounding(const Features& features, const Settings& settings) {
  double loudest = -1e300;
  for (const Frame& f : features.Frames) loudest = std::max(loudest, f.LevelDb);
  for (std::size_t i = 0; i < features.Frames.size(); ++i)
    if (features.Frames[i].LevelDb >= loudest - settings.SilenceDb / 2.0) return i;
  return 0;
}

void ClearValues(TPhonSegment& segment) {
  segment.EntriesUsed = 0;
  for (int i = 0; i < kPhonSegmentEntries; ++i) {
    segment.Pairs[i] = {0.0, 0.0};
    segment.A[i] = segment.B[i] = segment.C[i] = segment.D[i] = 0.0;
  }
}

// A level in dB as a share 0..1 of the range from `floor` to `top`.
double Share(double level, double floor, double top) {
  if (top <= floor) return 0.0;
  return std::clamp((level - floor) / (top - floor), 0.0, 1.0);
}

}  // namespace

std::int32_t SampleCount(const TWaveData& wave) {
  if (wave.Samples == nullptr) return 0;
  const std::int32_t counted = CountedLength(wave.Samples);
  if (wave.Count > 0) return std::min(wave.Count, counted);
  return counted;
}

Session& CurrentSession() {
  static Session session;
  return session;
}

bool FindShift(const TWaveData& model, const TWaveData& user, const Settings& settings, Session& session,
               double& shift_ms) {
  session.ModelRate = RateOf(model, session.ModelRate, settings);
  session.UserRate = RateOf(user, session.UserRate, settings);
  Features m = FeaturesOf(model, session.ModelRate, settings);
  session.ModelSpread = Spread(m, settings);
  session.ModelMean = MeanCepstrum(m, settings.SilenceDb);
  SubtractMean(m, session.ModelMean);
  session.UserWarp = 1.0;
  session.UserMean.clear();
  if (m.Frames.empty() || SampleCount(user) == 0) return false;
  // The warp whose learner's frames lie closest to the model's along the best path.
  Warp best;
  best.MeanDistance = std::numeric_limits<double>::infinity();
  for (double warp : kWarps) {
    Features u = FeaturesOf(user, session.UserRate, settings, warp);
    std::vector<double> mean = MeanCepstrum(u, settings.SilenceDb);
    SubtractMean(u, mean);
    Warp w = TimeWarp(m, u, true);
    if (w.MeanDistance < best.MeanDistance) {
      best = std::move(w);
      session.UserWarp = warp;
      session.UserMean = std::move(mean);
    }
  }
  if (best.Path.empty()) return false;
  // The learner's frame matched to the model's first sounding frame; the model's silence before
  // it may match anything, so it is not trusted for the alignment.
  const std::size_t first = FirstSounding(m, settings);
  std::size_t user_frame = best.Path.front().second;
  for (const auto& [mi, uj] : best.Path)
    if (mi == first) {
      user_frame = uj;
      break;
    }
  shift_ms = (static_cast<double>(user_frame) - static_cast<double>(first)) * settings.HopMs;
  return true;
}

void MarkSegment(const TWaveData& model_part, const TWaveData& user_part, const Settings& settings,
                 const Session& session, TPhonSegment& segment) {
  ClearValues(segment);
  const int model_rate = RateOf(model_part, session.ModelRate, settings);
  const int user_rate = RateOf(user_part, session.UserRate, settings);
  Features m = FeaturesOf(model_part, model_rate, settings);
  Features u = FeaturesOf(user_part, user_rate, settings, session.UserWarp);
  // Each side loses its whole sound's mean, known from the alignment; without one the part's own
  // mean stands in.
  SubtractMean(m, session.ModelMean.empty() ? MeanCepstrum(m, settings.SilenceDb) : session.ModelMean);
  SubtractMean(u, session.UserMean.empty() ? MeanCepstrum(u, settings.SilenceDb) : session.UserMean);
  if (m.Frames.empty() || u.Frames.empty()) {
    segment.Mark = -1;
    return;
  }
  const Warp warp = TimeWarp(m, u, false);
  double spread = session.ModelSpread;
  if (!(spread > 0.0)) spread = Spread(m, settings);
  if (!(spread > 0.0)) spread = 1.0;
  const double relative = warp.MeanDistance / spread;
  const double scaled = 10.0 * (settings.WorstDistance - relative) / (settings.WorstDistance - settings.BestDistance);
  segment.Mark = static_cast<std::int32_t>(std::clamp(std::nearbyint(scaled), 0.0, 10.0));

  // The value arrays: the model's frames in up to 20 equal slices; per slice the levels of the
  // model and of the learner's frames warped onto it (pairs, as shares of each sound's range),
  // and the spectral centroids at the slice's first and last frame (A and C the model's, B and D
  // the learner's).
  const std::size_t slices = std::min<std::size_t>(kPhonSegmentEntries, m.Frames.size());
  double model_top = -1e300, user_top = -1e300;
  for (const Frame& f : m.Frames) model_top = std::max(model_top, f.LevelDb);
  for (const Frame& f : u.Frames) user_top = std::max(user_top, f.LevelDb);
  std::vector<std::vector<std::size_t>> matched(m.Frames.size());
  for (const auto& [mi, uj] : warp.Path) matched[mi].push_back(uj);
  for (std::size_t s = 0; s < slices; ++s) {
    const std::size_t first = s * m.Frames.size() / slices;
    const std::size_t last = std::max(first, (s + 1) * m.Frames.size() / slices - 1);
    double model_level = 0.0, user_level = 0.0;
    std::size_t model_n = 0, user_n = 0;
    for (std::size_t i = first; i <= last; ++i) {
      model_level += m.Frames[i].LevelDb;
      ++model_n;
      for (std::size_t j : matched[i]) {
        user_level += u.Frames[j].LevelDb;
        ++user_n;
      }
    }
    segment.Pairs[s].First = Share(model_level / static_cast<double>(model_n), model_top - 60.0, model_top);
    segment.Pairs[s].Second =
        user_n == 0 ? 0.0 : Share(user_level / static_cast<double>(user_n), user_top - 60.0, user_top);
    segment.A[s] = m.Frames[first].CentroidHz;
    segment.C[s] = m.Frames[last].CentroidHz;
    segment.B[s] = matched[first].empty() ? 0.0 : u.Frames[matched[first].front()].CentroidHz;
    segment.D[s] = matched[last].empty() ? 0.0 : u.Frames[matched[last].back()].CentroidHz;
  }
  segment.EntriesUsed = static_cast<std::int32_t>(slices);
}

std::int32_t CommonMark(const TPhonSegment* segments, std::int32_t count) {
  if (segments == nullptr || count <= 0) return -1;
  double sum = 0.0;
  int n = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t mark = segments[i].Mark;
    if (mark < 0) continue;
    sum += std::min(mark, 10);
    ++n;
  }
  if (n == 0) return -1;
  return static_cast<std::int32_t>(std::nearbyint(sum / n));
}

std::string DebugText(const TWaveData& model, const TWaveData& user, const TPhonSegment* segments, double shift,
                      double model_ms_by_zoom, const Session& session) {
  char line[256];
  std::snprintf(line, sizeof line,
                "Valuation: model %d samples at %d Hz, user %d samples at %d Hz, shift %.1f ms, window %.1f ms",
                SampleCount(model), model.SampleRate, SampleCount(user), user.SampleRate, shift, model_ms_by_zoom);
  std::string text = line;
  std::snprintf(line, sizeof line, ", model spread %.3f\n", session.ModelSpread);
  text += line;
  const std::int32_t count = segments == nullptr ? 0 : CountedLength(segments);
  for (std::int32_t i = 0; i < count; ++i) {
    const TPhonSegment& s = segments[i];
    std::snprintf(line, sizeof line, "Valuation: segment %d \"%s\" %.0f-%.0f ms, mark %d, entries %d\n", i,
                  s.Name == nullptr ? "" : s.Name, s.StartMs, s.EndMs, s.Mark, s.EntriesUsed);
    text += line;
  }
  return text;
}

}  // namespace valuation
