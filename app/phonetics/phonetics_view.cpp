// TPhonView, the phonetics view: construction with the valuation library, sound selection, the
// model sound file and its cut, playback, and the model-showing sequence.
#include "app/phonetics/phonetics_view.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include "app/options/course_files.h"
#include "app/options/messages.h"
#include "app/options/options.h"
#include "app/phonetics/media_view_player.h"
#include "app/windows/console_window.h"
#include "platform/files/filelock.h"
#include "platform/files/pathmap.h"
#include "platform/files/strconv.h"
#include "platform/files/textcodec.h"
#include "platform/gui/browser.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/timers.h"
#include "platform/xml/xmldoc.h"
#include "sound/files/file_coding.h"
#include "sound/files/progress.h"
#include "sound/files/sample_sources.h"
#include "sound/files/wav_receivers.h"

namespace {

constexpr char kModelTempName[] = "orv_mdl.wav";
constexpr char kRecordName[] = "orv_rec.wav";
constexpr char kNormalizedName[] = "orv_nrm.wav";
// The copies of the model sounds, under the names the sound base gives them: in a folder of their
// own, so that no name of the course's can stand for one of the view's files beside it (the cut
// model, the learner's recording, the pictures, the course fonts).
constexpr char kModelCopyFolder[] = "models";
// A model sound is a word or a phrase. Its file is copied, decoded and cut whole, and the cut is
// held in memory several times over: a course file without this bound (a sparse WAV claiming
// gigabytes, or an SF6 file of a few megabytes that decodes to a hundred times its size) filled
// the temp folder and the memory and held the window for as long.
constexpr std::uintmax_t kMaxModelFileSize = platform::kMaxWholeFileSize;

// The SF6 decoder's progress: stops the decoding once its WAV file would pass kMaxModelFileSize.
void StopLongDecoding(void* data, TPlayInfo* info) {
  constexpr std::int64_t kBytesPerSample = 2;
  if (info->SamplesDecoded * kBytesPerSample <= static_cast<std::int64_t>(kMaxModelFileSize)) return;
  *static_cast<bool*>(data) = true;
  SetPlayState(*info, PlayStateStop);
}

// The library file in the program's "Valuation" folder.
constexpr char kValuationLibrary[] = "Valuation\\valuation.so";

void Inform(const std::string& text) {
  platform::Dialogs().Show(text, ApplicationTitle(), platform::MessageButtons::Ok, platform::MessageIcon::Information);
}

void Console(const std::string& text, platform::Color colour) { ConsoleLine(text, colour); }

// Lower-case compare of a path's last three characters.
bool EndsIn(const std::string& path, const char* ending) {
  if (path.size() < 3) return false;
  std::string tail = path.substr(path.size() - 3);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ending;
}

// An XPath string literal of any text: quoted with whichever quote it lacks, or pieced together
// with concat() when it holds both.
std::string XPathLiteral(const std::string& text) {
  if (text.find('\'') == std::string::npos) return "'" + text + "'";
  if (text.find('"') == std::string::npos) return "\"" + text + "\"";
  std::string out = "concat(";
  std::size_t start = 0;
  for (;;) {
    const std::size_t quote = text.find('\'', start);
    const std::string piece = text.substr(start, quote == std::string::npos ? std::string::npos : quote - start);
    if (!piece.empty()) out += "'" + piece + "',";
    if (quote == std::string::npos) break;
    out += "\"'\",";
    start = quote + 1;
  }
  out.back() = ')';
  return out;
}

// Course texts come as the sound base holds them: UTF-8 in a UTF-8 course, else Windows-1251.
std::string CourseTextToUtf8(const std::string& text) {
  return PhonVar.BaseFileUtf8 ? text : platform::Cp1251ToUtf8(text);
}
std::string Utf16ToCourseText(const std::u16string& text) {
  return PhonVar.BaseFileUtf8 ? platform::Utf16ToUtf8(text) : platform::Utf16ToCp1251(text);
}

// The record a page's id (1 for the first) selects, or -1: an id beyond the base's end comes from
// a page written for another base, and names no sound here.
std::int32_t SoundIdIndex(std::int32_t id) {
  if (PhonVar.SoundBase == nullptr || id > PhonVar.SoundBase->Count()) return -1;
  return id - 1;
}

}  // namespace

int SoundTypeOfLetter(char Letter) {
  switch (Letter) {
    case 'z': return 0;
    case 'd': return 1;
    case 's': return 2;
    case 'f': return 3;
    default: return -1;
  }
}

TPhonView::TPhonView() : TPhonView(std::make_unique<TMCIPhonPlayer>()) {}

TPhonView::TPhonView(std::unique_ptr<TPhonPlayer> player)
    : Player(std::move(player)), Stat(std::make_unique<TPhStat>()) {
  Construct();
}

TPhonView::~TPhonView() {
  try {
    StopRecord();
    if (Player) Player->Close();
    model_image_.reset();
    user_image_.reset();
    mark_image_.reset();
    ClearTempFiles();
  } catch (...) {
    // Leaving the view must not fail: what could not be closed or deleted stays behind.
  }
}

void TPhonView::Construct() {
  if (PhonVar.UseMark) LoadValuationLibrary();
  Zoom = 1.0;
  PhoneViewAlign = PhonVar.PhoneViewAlign;
  SimpleRecord = SimpleRecord2 = false;
  RebuildSegments = true;
  ValuationPending = false;
  CurrentIndex = -1;
  model_image_id_ = PhonVar.PhonViewId1;
  user_image_id_ = PhonVar.PhonViewId2;
  translation_id_ = PhonVar.TranslViewID;
  transcription_id_ = PhonVar.TranscViewID;
  PenColor = PhonVar.GetColorOption(PhonVar.PenColor, platform::clWhite);
  // A copy: the options keep their own font.
  Font = PhonVar.PhonemeFont;
  Player->SetDeviceType(12);  // wave audio
  Player->SetTimeFormat(0);   // milliseconds
  Player->SetAutoClose(true);
  // This copy's own working folder: another copy of the program on the same user must neither
  // see nor delete them.
  RecordFile = PhonVar.RunPath(kRecordName);
  NormalizedFile = PhonVar.RunPath(kNormalizedName);
  ModelTempFile = PhonVar.RunPath(kModelTempName);
  ModelSampleCount = ModelMs = 0;
  ModelRate = RecordRate = 22050;
  UserSoundPresent = false;
  ClearTempFiles();
}

void TPhonView::LoadValuationLibrary() {
  const std::string path = PhonVar.ProgramPath(kValuationLibrary);
  // Never unloaded: the library may keep state between calls for the whole run.
  LibraryHandle = dlopen(platform::ToNativePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (LibraryHandle == nullptr) {
    // The file looked for, and for a file that is there why it did not load (a library it needs
    // is missing, it was built for another machine).
    const char* reason = dlerror();
    const bool present = platform::FileExists(path);
    std::string message = (present ? "Cannot load " : "Cannot locate ") + DisplayPath(path) + ". Error 110";
    if (present && reason != nullptr) message += "\r" + platform::Utf8ToCp1251(reason);
    Inform(message);
    return;
  }
  auto find = [this](const char* name, const char* message) {
    void* address = dlsym(LibraryHandle, name);
    if (address == nullptr) Inform(message);
    return address;
  };
  void* vowel = find("ValuationVowel", "Error 104");
  void* filters = vowel ? find("LoadFilters", "Error 102") : nullptr;
  void* prepare = filters ? find("PrepareData", "Error 103") : nullptr;
  void* show = prepare ? find("ShowForm", "Error 105") : nullptr;
  void* debug = show ? find("FillDebugForm", "Error 106") : nullptr;
  void* common = debug ? find("MarkCommon", "Error 108") : nullptr;
  // A library without all six calls is not used at all: the view goes on without marks.
  if (common == nullptr) return;
  ValuationVowelProc = reinterpret_cast<TValuationVowel>(vowel);
  LoadFiltersProc = reinterpret_cast<TLoadFilters>(filters);
  PrepareDataProc = reinterpret_cast<TPrepareData>(prepare);
  ShowFormProc = reinterpret_cast<TShowForm>(show);
  FillDebugFormProc = reinterpret_cast<TFillDebugForm>(debug);
  MarkCommonProc = reinterpret_cast<TMarkCommon>(common);
  // Not one of the six: a library without it is used all the same, only its reports are not shown.
  ValuationMessageProc = reinterpret_cast<TValuationMessage>(dlsym(LibraryHandle, "ValuationMessage"));
  const std::u16string filters_path = platform::Utf8ToUtf16(platform::ToNativePath(PhonVar.ProgramPath("Filters.xml")));
  LoadFiltersProc(filters_path.c_str());
}

void TPhonView::SetBrowser(platform::Browser* Browser) {
  browser_ = Browser;
  if (Browser != nullptr) document_ = Browser->Document();
}

std::shared_ptr<platform::Page> TPhonView::Document() {
  // The browser makes a new page object for every document it shows; the one kept at
  // SetBrowser may have been replaced since.
  if ((!document_ || !document_->Current()) && browser_ != nullptr) document_ = browser_->Document();
  return document_;
}

std::unique_ptr<platform::Element> TPhonView::ElementById(const std::string& Id) {
  const auto page = Document();
  if (!page) return nullptr;
  return page->ElementById(platform::Cp1251ToUtf16(Id));
}

std::unique_ptr<platform::PictureLookup> TPhonView::AskPicture(const std::string& Id) {
  const auto page = Document();
  if (!page) return nullptr;
  return page->AskPicture(platform::Cp1251ToUtf16(Id));
}

void TPhonView::TakePicture(platform::PictureLookup* Lookup, std::unique_ptr<platform::Element>& Element,
                            std::optional<TPictureSize>& Size) {
  platform::FoundPicture found = Lookup != nullptr ? Lookup->Take() : platform::FoundPicture{};
  Element = std::move(found.element);
  Size = Element ? std::optional<TPictureSize>(TPictureSize{found.width, found.height}) : std::nullopt;
}

TPhonView::TPictureSize TPhonView::SizeOf(const platform::Element& Element, const std::optional<TPictureSize>& Known) {
  if (Known) return *Known;
  return {Element.Width().value_or(0), Element.Height().value_or(0)};
}

bool TPhonView::IsMCIActive() { return Player && Player->Recording(); }

void TPhonView::ClearTempFiles() {
  // Only this copy's working folder: the temp folder itself holds the statistics and the user
  // file, and other copies' folders.
  const std::string folder = PhonVar.RunPath("");
  std::error_code error;
  // The pictures now shown stay: the page would lose them.
  const std::string keep[] = {ModelPictureName, UserPictureName, MarkPictureName};
  for (const char* extension : {".wav", ".sf6", ".gif"}) {
    std::filesystem::directory_iterator files(platform::ToNativePath(folder), error);
    if (error) return;
    for (const auto& entry : files) {
      std::error_code ignored;
      if (!entry.is_regular_file(ignored)) continue;
      const std::string name = platform::FromNativePath(entry.path().filename().string());
      if (name.empty() || name[0] == '.') continue;
      std::string lower = platform::ExtractFileExt(name);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower != extension) continue;
      bool shown = false;
      for (const std::string& picture : keep) shown = shown || (!picture.empty() && picture == name);
      if (shown) continue;
      platform::DeleteFile(PhonVar.RunPath(name));
    }
  }
  // Model copies, in the sub-folders their names give them too.
  std::vector<std::filesystem::path> copies;
  std::filesystem::recursive_directory_iterator entries(platform::ToNativePath(PhonVar.RunPath(kModelCopyFolder)),
                                                        error);
  for (; !error && entries != std::filesystem::recursive_directory_iterator(); entries.increment(error)) {
    std::error_code ignored;
    if (entries->is_regular_file(ignored)) copies.push_back(entries->path());
  }
  for (const auto& copy : copies) {
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
  }
}

std::int32_t TPhonView::GetSoundRecord(const std::string& Name, std::int32_t Index, TSoundRec& Rec) {
  if (PhonVar.SoundBase == nullptr) return -1;
  const std::int32_t index = Index >= 1 ? SoundIdIndex(Index) : PhonVar.SoundBase->IndexOf(Name);
  if (index >= 0) PhonVar.SoundBase->GetRecord(index, Rec);
  return index;
}

bool TPhonView::SelectSound(const std::string& Name, std::int32_t Index) {
  std::int32_t index = -1;
  platform::XmlNode node;
  const bool xml = Index <= 0 && PhonVar.SoundBaseIsXML;
  if (Index > 0) {
    index = SoundIdIndex(Index);
  } else if (xml) {
    if (PhonVar.SoundBaseDocument) {
      // The name is quoted, so that any name selects its own node and nothing else.
      node = PhonVar.SoundBaseDocument->DocumentElement().SelectSingleNode(
          "/snd[name=" + XPathLiteral(CourseTextToUtf8(Name)) + "]");
      if (!node) {
        // A base whose root holds the sounds: look among its children too.
        node = PhonVar.SoundBaseDocument->DocumentElement().SelectSingleNode(
            "snd[name=" + XPathLiteral(CourseTextToUtf8(Name)) + "]");
      }
    }
    index = node ? 0 : -1;
  } else if (PhonVar.SoundBase != nullptr) {
    index = PhonVar.SoundBase->IndexOf(Name);
  }
  CurrentIndex = index;
  if (index < 0 || (!xml && PhonVar.SoundBase == nullptr)) {
    Translation.clear();
    Transcription.clear();
    LabelString.clear();
    ModelDuration = 0;
    return false;
  }
  if (xml) {
    auto text = [&node](const char* path) { return Utf16ToCourseText(node.SelectSingleNode(path).Text()); };
    auto number = [&text](const char* path) { return platform::TryStrToInt(text(path)).value_or(0); };
    // Every field of the record comes from the node, so that no field is left from the
    // previous sound.
    CurrentSound.Name = Name;
    CurrentSound.Translation = text("./tl");
    CurrentSound.Transcription = text("./tc");
    CurrentSound.Code = text("./c");
    CurrentSound.Extra = text("./file");
    CurrentSound.StartMs = number("./start");
    CurrentSound.EndMs = number("./end");
  } else {
    PhonVar.SoundBase->GetRecord(index, CurrentSound);
  }
  Translation = CurrentSound.Translation;
  Transcription = CurrentSound.Transcription;
  LabelString = CurrentSound.Code;
  // A record's times are any 32-bit numbers the sound base holds: their difference may not be one.
  ModelDuration = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{CurrentSound.EndMs} - CurrentSound.StartMs,
                               std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  if (CurrentSound.Code.empty()) throw Exception("The sound \"" + Name + "\" has no type letter");
  const int type = SoundTypeOfLetter(CurrentSound.Code[0]);
  if (type < 0) {
    Inform("Unknown type of sound");
    PhonVar.SoundType = 4;
  } else {
    PhonVar.SoundType = static_cast<std::uint8_t>(type);
    LabelString = CurrentSound.Code.substr(1);
  }
  return true;
}

void TPhonView::ShowTexts() {
  auto translation = translation_id_.empty() ? nullptr : ElementById(translation_id_);
  auto transcription = transcription_id_.empty() ? nullptr : ElementById(transcription_id_);
  auto show = [](platform::Element* element, const std::string& text) {
    if (element == nullptr) return;
    if (PhonVar.BaseFileUtf8) {
      element->SetInnerHtml(platform::Cp1251ToUtf16(TPhonVar::Utf8ToHtml(text)));
    } else {
      element->SetInnerText(platform::Cp1251ToUtf16(text));
    }
  };
  show(translation.get(), Translation);
  show(transcription.get(), Transcription);
}

bool TPhonView::ModelFileFailed(std::string Why) {
  model_file_error_ = std::move(Why);
  PreparedWavFile.clear();
  PreparedSF6Copy.clear();
  return false;
}

bool TPhonView::PrepareModelFile(const std::string& FileName) {
  model_file_error_.clear();
  try {
    // The name comes from the sound base: it reads nothing outside the sound folder and writes
    // nothing outside this copy's working folder.
    const std::optional<std::string> wave = CourseFilePath(PhonVar.WavePath(""), FileName);
    const std::optional<std::string> copy =
        wave ? CourseFilePath(PhonVar.RunPath(kModelCopyFolder), FileName) : std::nullopt;
    const auto refuse = [this](std::string_view name) {
      ModelFileFailed(RefusedFileMessage("The model sound", name));
      Console("Error: " + model_file_error_, kConsoleRed);
      return false;
    };
    if (!copy) return refuse(FileName);
    std::string source = *wave;
    std::string target = *copy;
    // A name of a folder, or one ending in a separator, would make a folder of the copy's name in
    // the working folder, where it stays: every later copy of the sound of that name would fail
    // until the program ends.
    if (FileName.ends_with('\\') || FileName.ends_with('/') || platform::DirectoryExists(source)) {
      return ModelFileFailed(DisplayPath(source) + " is no sound file");
    }
    if (!platform::FileExists(source)) {
      // The other format is a file of its own: a link of that name may lead out of the sound folder
      // where the name that was given does not.
      const auto other_format = [&](const char* extension) {
        const std::string other = platform::ChangeFileExt(source, extension);
        return platform::FileExists(other) ? std::optional<std::string>(other) : std::nullopt;
      };
      const bool sf6 = EndsIn(target, "sf6");
      const bool wav = EndsIn(target, "wav");
      const std::optional<std::string> other = sf6 ? other_format(".wav") : wav ? other_format(".sf6") : std::nullopt;
      if (other && !IsInsideFolder(*other, PhonVar.WavePath(""))) {
        return refuse(platform::ChangeFileExt(FileName, sf6 ? ".wav" : ".sf6"));
      }
      if (other && sf6) {
        source = *other;
        target = platform::ChangeFileExt(target, ".wav");
        PreparedSF6Copy.clear();
      } else if (other) {
        source = *other;
        target = platform::ChangeFileExt(target, ".sf6");
      } else if (sf6 || wav) {
        ModelFileFailed(DisplayPath(source) + " does not exist");
        ClearTempFiles();
        return false;
      }
    }
    if (EndsIn(target, "wav")) PreparedSF6Copy.clear();
    if (!target.empty() && (target == PreparedSF6Copy || target == PreparedWavFile)) return true;
    ClearTempFiles();
    PreparedWavFile.clear();
    PreparedSF6Copy.clear();
    std::error_code ignored;
    if (std::filesystem::file_size(platform::ToNativePath(source), ignored) > kMaxModelFileSize && !ignored) {
      return ModelFileFailed(DisplayPath(source) + " is " + platform::LargerThanWholeFileLimit() +
                             ", too long for a model sound");
    }
    // A sound in a sub-folder of the sound folder gets the same sub-folder here.
    std::filesystem::create_directories(std::filesystem::path(platform::ToNativePath(target)).parent_path(), ignored);
    // A copy that fails (a full disk, a folder that cannot be written) is what the learner must
    // be told of: the decoder would only find a short or missing file and blame the course's sound.
    std::error_code copy_error;
    std::filesystem::copy_file(platform::ToNativePath(source), platform::ToNativePath(target),
                               std::filesystem::copy_options::overwrite_existing, copy_error);
    if (copy_error) {
      if (std::filesystem::is_regular_file(platform::ToNativePath(target), ignored)) {
        std::filesystem::remove(platform::ToNativePath(target), ignored);
      }
      return ModelFileFailed("Cannot copy " + DisplayPath(source) + " to " + DisplayPath(target) + ": " +
                             copy_error.message());
    }
    if (EndsIn(target, "sf6")) {
      const std::string wav = platform::ChangeFileExt(target, ".wav");
      TCoderSettings settings{};
      bool too_long = false;
      vwsf6dllmain::SF6toWav(settings, platform::ToNativePath(target), platform::ToNativePath(wav),
                             {&StopLongDecoding, &too_long});
      if (too_long) {
        std::filesystem::remove(platform::ToNativePath(wav), ignored);
        return ModelFileFailed(DisplayPath(source) + " decodes to a sound " + platform::LargerThanWholeFileLimit() +
                               ", too long for a model sound");
      }
      // Only a decoding that succeeded is remembered: a failed one is tried again next time.
      PreparedSF6Copy = target;
      target = wav;
    }
    PreparedWavFile = target;
    return true;
  } catch (const std::exception& error) {
    // The sound layer names native paths in UTF-8; messages are in the program's code page.
    return ModelFileFailed(platform::Utf8ToCp1251(error.what()));
  }
}

void TPhonView::LoadModelSound(const TSoundRec& Rec, std::string& FileName) {
  ModelPeak = 0;
  if (!PrepareModelFile(Rec.Extra)) {
    // What went wrong follows the name: a missing sound, a damaged one and a full disk differ in
    // what the learner or the course's author must do.
    throw Exception("Error opening \"" + Rec.Extra + "\"" +
                    (model_file_error_.empty() ? "" : ": " + model_file_error_));
  }
  TWavFileSource source;
  TWavFileReceive receiver;
  try {
    source.Open(platform::ToNativePath(PreparedWavFile));
  } catch (const std::exception& error) {
    // The reader names only this copy's working file and not why: the sound base's name comes
    // first, as in every other failure here, so that the course's author knows which file to mend.
    throw Exception("Error opening \"" + Rec.Extra + "\": it is no WAV sound that can be read (" +
                    platform::Utf8ToCp1251(error.what()) + ")");
  }
  // A header whose rate is 0, or beyond 31 bits, gives the sound no time scale: the cut, the
  // picture's columns and the playing times would all divide by it.
  if (source.Rate() <= 0) {
    throw Exception("Error opening \"" + Rec.Extra + "\": its header gives no sample rate (" +
                    std::to_string(static_cast<std::uint32_t>(source.Rate())) + ")");
  }
  ModelRate = source.Rate();
  FileName = ModelTempFile;
  const double rate = ModelRate;
  const std::int64_t first = std::llrint(Rec.StartMs * (rate / 1000.0));
  std::int64_t count = std::llrint(Rec.EndMs * (rate / 1000.0)) - first;
  if (count <= 0) count = source.Length() - first;
  // Pass 1: the mean and the largest magnitude.
  std::vector<std::int16_t> samples;
  if (first >= 0 && first < source.Length()) {
    source.Reader().Seek(first);
    samples.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(count, source.Length() - first))));
    while (!source.Eof() && static_cast<std::int64_t>(samples.size()) < count) samples.push_back(source.ReadSample(0));
  }
  source.Close();
  // A cut without samples has no mean: the sound's times lie outside its file.
  if (samples.empty())
    throw Exception("Error opening \"" + Rec.Extra + "\": no samples between " + std::to_string(Rec.StartMs) + " and " +
                    std::to_string(Rec.EndMs) + " ms");
  double sum = 0.0;
  double peak = 0.0;
  for (std::int16_t v : samples) {
    sum += v;
    peak = std::max(peak, std::abs(static_cast<double>(v)));
  }
  const double mean = sum / static_cast<double>(samples.size());
  ModelPeak = static_cast<std::int32_t>(std::trunc(peak - mean));
  const double scale = ModelPeak > 1000 ? 32767.0 / ModelPeak : 1.0;
  // Pass 2: mean removed, scaled, limited.
  receiver.Open(platform::ToNativePath(ModelTempFile), ModelRate, static_cast<std::uint16_t>(source.Channels()),
                static_cast<std::uint16_t>(source.BytesPerSample()));
  for (std::int16_t v : samples) {
    const double w = std::clamp(std::trunc((v - mean) * scale), -32767.0, 32767.0);
    receiver.PutSample(0, static_cast<std::int16_t>(w));
  }
  receiver.Close();
  ModelSampleCount = static_cast<std::int32_t>(samples.size());
  ModelMs = static_cast<std::int32_t>(std::nearbyint(1000.0 / rate * static_cast<double>(ModelSampleCount)));
  ModelSound.LoadFromFile(ModelTempFile);
}

bool TPhonView::ShowPhonModel(const TSoundRec& Rec, bool Play) {
  ModelSampleCount = 0;
  ModelMs = 0;
  bool result = false;
  StopRecord();
  Player->Close();
  Console("Test: ShowPhonModel>>MCISystem.Close", kConsoleWhite);
  if (!Document()) return false;
  const TSizesOfThisCall sizes(*this);
  // The learner hears the word first, and the picture waits for no page read: the page is asked
  // for the picture now and answers while the sound is cut and started.
  auto lookup = model_image_id_.empty() ? nullptr : AskPicture(model_image_id_);
  std::string path;
  LoadModelSound(Rec, path);
  PhonVar.CurrentSound = Rec.Name;
  const bool present = platform::FileExists(ModelTempFile);
  if (present && Play) result = PlayWaveFile(ModelTempFile);
  TakePicture(lookup.get(), model_image_, model_size_);
  if (present) {
    if (model_image_) BuildModelEnvelope(ModelSound, 0, 0, SizeOf(*model_image_, model_size_).Width, ModelEnvelope);
    MakeModelPicture(true);
  }
  return result;
}

void TPhonView::UrlToFileName(const std::string& Url, std::string& FileName) {
  std::string s = TPhonVar::UnescapeSpaces(TPhonVar::SlashToBackslash(Url));
  const auto first = s.find_first_not_of(" \t\r\n");
  const auto last = s.find_last_not_of(" \t\r\n");
  s = first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
  const auto p = s.find("file:");
  if (p != std::string::npos) s.erase(0, std::min(s.size(), p + 8));
  FileName = s;
}

bool TPhonView::PlayWaveFilePos(const std::string& FileName, double StartMs, double EndMs) {
  StopRecord();
  try {
    Player->SetFileName(FileName);
    Player->Open();
    const std::int32_t length = Player->GetLength();
    const std::int32_t from =
        StartMs > 0.0 && length > StartMs ? static_cast<std::int32_t>(std::nearbyint(StartMs)) : 0;
    Player->SetStartPos(from);
    const std::int32_t to = EndMs > from && EndMs <= length ? static_cast<std::int32_t>(std::nearbyint(EndMs)) : length;
    Player->SetEndPos(to);
    Player->Play();
  } catch (const EMCIDeviceError&) {
    Console("Error: PlayWaveFilePos>>EMCIDeviceError", kConsoleRed);
    return false;
  }
  return true;
}

bool TPhonView::PlayWaveFile(const std::string& FileName) { return PlayWaveFilePos(FileName, 0.0, 0.0); }

bool TPhonView::PlayUserSegment(const std::string& FileName) {
  if (Segments.Empty()) return PlayWaveFile(FileName);
  const std::int32_t chosen = std::clamp(ChosenSegment, 0, Segments.Count() - 1);
  const TPhonSegment& s = Segments[chosen];
  double a = std::nearbyint(s.StartMs / Zoom + Shift);
  const double b = std::nearbyint(s.EndMs / Zoom + Shift);
  if (b <= 0) return false;
  a = std::max(a, 0.0);
  return PlayWaveFilePos(FileName, a, b);
}

bool TPhonView::PlayModelSegment(const std::string& FileName) {
  if (Segments.Empty()) return PlayWaveFile(FileName);
  const std::int32_t chosen = std::clamp(ChosenModelSegment, 0, Segments.Count() - 1);
  return PlayWaveFilePos(FileName, Segments[chosen].StartMs, Segments[chosen].EndMs);
}

bool TPhonView::LoadSound(const std::string& Name, std::int32_t Index) {
  if (!SelectSound(Name, Index)) return false;
  RebuildSegments = true;
  Segments.Resize(1);
  Segments.SetName(0, "Default");
  UserSoundPresent = false;
  // The sound and its picture first; the texts and the emptied learner's pictures follow.
  const bool result = ShowPhonModel(CurrentSound, true);
  ShowTexts();
  ShowUserEmpty();
  ModelPicture = true;
  return result;
}

bool TPhonView::PlaySound(const std::string& Name, std::int32_t Index) {
  if (!SelectSound(Name, Index)) return false;
  Player->Close();
  Console("Test: PlaySound>>MCISystem.Close", kConsoleWhite);
  std::string path;
  LoadModelSound(CurrentSound, path);
  return PlayWaveFile(ModelTempFile);
}

void TPhonView::StopPlay() {
  Player->Close();
  Console("Test: StopPlay>>MCISystem.Close", kConsoleWhite);
}

void TPhonView::RePlayModel() {
  if (CurrentIndex < 0) return;
  Player->Close();
  Console("Test: RePlayModel>>MCISystem.Close", kConsoleWhite);
  ShowProgress(false);
  PlayWaveFile(ModelTempFile);
}

void TPhonView::Redraw() {
  if (CurrentIndex < 0) return;
  ShowPhonModel(CurrentSound, false);
  if (UserSoundPresent) {
    ShowPhonUser(false);
  } else {
    ShowUserEmpty();
  }
}

void TPhonView::ShowUserEmpty() {
  if (!Document()) return;
  const TSizesOfThisCall sizes(*this);
  // Asked together: one wait for both answers.
  const auto user = user_image_id_.empty() ? nullptr : AskPicture(user_image_id_);
  const auto mark = AskPicture("otsenka");
  TakePicture(user.get(), user_image_, user_size_);
  TakePicture(mark.get(), mark_image_, mark_size_);
  MakeUserPicture(false);
  MakeMarkPicture(false);
  ValuationPending = false;
  UserPresent = false;
}

std::int32_t TPhonView::MsToUserSample(double Ms) const {
  const int rate = UserSound.SampleRate() > 0 ? UserSound.SampleRate() : RecordRate;
  return static_cast<std::int32_t>(std::nearbyint(rate * Ms / 1000.0));
}
