#pragma once
// TRunState: the values that several windows share while the course runs (the learner, the
// current language, exercise and model sound, the loaded sound base), and what start-up changed
// outside the program that the end puts back.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class XmlDocument;
}  // namespace platform

class TSBFList;

class TRunState {
 public:
  // The kind of the current model sound, 0 to 4.
  std::uint8_t SoundType = 0;
  std::string CurLang;
  // The sound-base index; the main window creates and frees it.
  TSBFList* SoundBase = nullptr;
  std::shared_ptr<platform::XmlDocument> SoundBaseDocument;
  bool SoundBaseIsXML = false;
  std::string LoadedBaseName;
  // Empty while nobody is logged in.
  std::string UserName;
  bool MarkPending = false;
  // Starts as the option "/StartUp/DrawBorders"; a page command turns it over.
  bool DrawBorders = false;
  std::string CurrentEx;
  std::string CurrentSound;
  // Set when start-up failed and asked the program to end: the program then ends with a failure
  // status once its windows are gone.
  bool TerminateRequested = false;

  // The browser settings start-up switched on, to be switched back at the end.
  std::string BrowserKeyPath;
  bool ImagesWereOn = false;
  bool AnimationsWereOn = false;
};
