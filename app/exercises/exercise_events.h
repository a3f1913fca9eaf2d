#pragma once
// TPlayEvent, TRepeatEvent, TGetSoundEvent, TExerciseHost: what the main window hands to the
// exercise objects, so that an exercise can reach its page, play a sound of the sound base, replay
// the last model sound and look a sound up without knowing the main window or the phonetics view.
// Sender is the exercise object that calls.
#include <cstdint>
#include <functional>
#include <string>

#include "app/course/sound_base_index.h"

namespace platform {
class Browser;
}  // namespace platform

// Plays the sound Name; an Id of 1 or more selects record Id - 1 of the sound base instead.
using TPlayEvent = std::function<void(void* Sender, const std::string& Name, std::int32_t Id)>;
// Replays the last model sound.
using TRepeatEvent = std::function<void(void* Sender)>;
// Looks a sound up (by Index when it is 0 or more, else by Name) and fills Rec; the answer is
// its position in the sound base, negative when it is not there.
using TGetSoundEvent =
    std::function<std::int32_t(void* Sender, const std::string& Name, std::int32_t Index, TSoundRec& Rec)>;

// Everything the main window offers an exercise, under the names of the exercises' own fields;
// each exercise keeps what it uses.
struct TExerciseHost {
  // The main pane, whose page the exercise reads and writes.
  platform::Browser* Browser = nullptr;
  TPlayEvent OnPlay;
  TRepeatEvent OnRepeat;
  TGetSoundEvent OnGetSound;
};
