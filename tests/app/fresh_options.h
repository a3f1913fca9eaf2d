#pragma once
// ResetOptions: the global options object as a new run of the program has it.
#include "app/options/options.h"

namespace testutil {

// Puts a new options object in place of PhonVar: every option, folder and run-time value takes
// its built-in value, and what the old one held goes with it (its registry store, its run folder
// with the files in it, the course fonts it installed). Tests start and end with this, so that
// nothing one test leaves behind reaches the next one run in the same process.
inline void ResetOptions() { PhonVar = TPhonVar(); }

}  // namespace testutil
