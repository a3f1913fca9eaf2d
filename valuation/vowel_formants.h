#pragma once
// FormantDistance: how far the learner's vowel lies from the model's, by their first two
// formants. Where each voice's vowel is read (the model's steady middle; the learner's frames the
// alignment gives, or the loud voiced stretch near them) and in which band its formants are
// modelled.
#include <cstddef>
#include <functional>

#include "formants.h"
#include "scoring.h"
#include "settings.h"

namespace valuation {

// The distance of the learner's vowel from the model's: of their first two formants, in the
// logarithm of frequency, the learner's read against the model's vocal tract. The model's frames
// are [i0, i0 + n); `user_of` gives the learner's frame of a model frame. Negative when the
// segment is no vowel (too few voiced frames) or a formant is missing; `model_out` and `user_out`
// get the formants read.
double FormantDistance(Session& s, std::size_t i0, std::size_t n,
                       const std::function<std::size_t(std::size_t)>& user_of, const Settings& settings,
                       FormantSet& model_out, FormantSet& user_out);

}  // namespace valuation
