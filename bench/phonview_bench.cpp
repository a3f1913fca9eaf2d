// Speed of the phonetics view from a sound link's page command to the model picture written
// and playback started, for a word of 2 seconds spoken by espeak-ng and coded to SF6 (22050 Hz,
// 512-sample frames) with a label per phoneme, shown in a 400 x 100 picture of a headless page.
//
//  - BM_SoundLinkNewSound: another sound than the last, so the SF6 file is copied and decoded
//    (two sounds taken in turn);
//  - BM_SoundLinkSameSound: the same sound again: the decoded file is reused;
//  - BM_DecodeOnly: the SF6 decoding alone, for comparison;
//  - BM_RecordingToMarks: from the end of a timed recording of 2 seconds (a learner's voice, the
//    null player "records" a prepared file) to the marks of the valuation library shown in the
//    popup's mark page and the mark picture written.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/course/sound_base_index.h"
#include "app/options/options.h"
#include "app/phonetics/phonetics_view.h"
#include "app/windows/popup_window.h"
#include "demo/tools/espeak_words.h"
#include "demo/tools/mono_wav.h"
#include "demo/tools/speech_settings.h"
#include "platform/files/pathmap.h"
#include "platform/gui/gui.h"
#include "platform/gui/messagebox.h"
#include "platform/headless/headlessbrowser.h"
#include "platform/headless/headlessgui.h"
#include "sound/files/file_coding.h"
#include "tests/app/silent_phon_player.h"

namespace {

namespace fs = std::filesystem;

// A course folder with two 2-second words and a page with the view's elements.
class Course {
 public:
  Course() {
    folder_ = fs::temp_directory_path() / ("rusqor_phonview_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder_ / "Wav");
    fs::create_directories(folder_ / "tmp");
    Speaker speaker(true);
    std::vector<TSoundRec> records;
    int n = 0;
    for (const char* text : {"здравствуйте, спасибо", "до свидания, хорошо"}) {
      SpokenWord word = speaker.Speak(text, "ru", 110);
      word.Samples.resize(static_cast<std::size_t>(word.Rate) * 2, 0);  // exactly 2 seconds
      const std::string name = "w" + std::to_string(++n);
      WriteMonoWav((folder_ / "src.wav").string(), word.Samples, word.Rate);
      vwsf6dllmain::WavToSF6(DemoSpeechSettings(), (folder_ / "src.wav").string(),
                             (folder_ / "Wav" / (name + ".sf6")).string(), {});
      std::string code = "s";
      for (const SpokenPhoneme& p : word.Phonemes)
        code += (code.size() > 1 ? "|" : "") + std::to_string(std::lround(p.EndMs)) + "\\" + p.Name;
      records.push_back({name, "[t]", "translation", code, name + ".sf6", 0, 2000});
    }
    SaveSoundBase((folder_ / "base.sbf").string(), records);
    base_.LoadFromFile((folder_ / "base.sbf").string());
    PhonVar.ProgramDir = platform::FromNativePath(folder_.string() + "/");
    PhonVar.WaveDir = platform::FromNativePath((folder_ / "Wav").string() + "/");
    PhonVar.TempDir = platform::FromNativePath((folder_ / "tmp").string() + "/");
    PhonVar.SoundBase = &base_;
    PhonVar.BaseFileUtf8 = true;
    PhonVar.PhonViewId1 = "phonview1";
    PhonVar.PhonViewId2 = "phonview2";
    PhonVar.TranslViewID = "translation";
    PhonVar.TranscViewID = "transcription";
    PhonVar.BgColor = platform::clWhite;
    PhonVar.PhonemeFont.Name = "DejaVu Sans";
    PhonVar.PhonemeFont.Size = 10;
    gui_ = std::make_shared<platform::HeadlessGui>();
    platform::SetGui(gui_);
    form_ = gui_->CreateForm("Form1");
    browser_ = &static_cast<platform::HeadlessBrowser&>(form_->AddBrowser("WebBrowser1"));
    browser_->LoadHtml(R"(<html><body><span id="transcription"></span><span id="translation"></span>
<img id="phonview1" width="400" height="100"><img id="phonview2" width="400" height="100">
<img id="otsenka" width="400" height="14"></body></html>)",
                       u"file:///course/page.htm");
    fs::create_directories(folder_ / "Valuation");
    fs::copy_file(RUSQOR_VALUATION_LIBRARY, folder_ / "Valuation" / "valuation.so");
    PhonVar.UseMark = true;
    PhonVar.UseMarkWord = true;
    PhonVar.StatFile = "stat.ini";
    PhonVar.WorkDir = PhonVar.TempDir;
    PhonVar.CurrentEx = "bench";
    // The learner: the first word in another voice, within a 2-second recording.
    SpokenWord learner = speaker.Speak("здравствуйте, спасибо", "ru+m3", 110);
    learner.Samples.insert(learner.Samples.begin(), static_cast<std::size_t>(learner.Rate / 10), 0);
    learner.Samples.resize(static_cast<std::size_t>(learner.Rate) * 2, 0);
    WriteMonoWav((folder_ / "learner.wav").string(), learner.Samples, learner.Rate);
    auto player = std::make_unique<TSilentPhonPlayer>();
    player_ = player.get();
    player_->RecordingSource = (folder_ / "learner.wav").string();
    view_ = std::make_unique<TPhonView>(std::move(player));
    view_->SetBrowser(browser_);
    blank_ = std::make_unique<TFormBlank>();
    FormBlank = blank_.get();
  }
  ~Course() {
    FormBlank = nullptr;
    view_.reset();
    blank_.reset();
    form_.reset();
    platform::SetGui(nullptr);
    PhonVar.SoundBase = nullptr;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  TPhonView& View() { return *view_; }
  platform::HeadlessGui& Gui() { return *gui_; }
  std::string Folder() const { return folder_.string(); }

 private:
  fs::path folder_;
  TSBFList base_;
  std::shared_ptr<platform::HeadlessGui> gui_;
  std::unique_ptr<platform::Form> form_;
  platform::HeadlessBrowser* browser_ = nullptr;
  std::unique_ptr<TPhonView> view_;
  TSilentPhonPlayer* player_ = nullptr;
  std::unique_ptr<TFormBlank> blank_;
};

Course& TheCourse() {
  static Course course;
  return course;
}

void BM_SoundLinkNewSound(benchmark::State& state) {
  TPhonView& view = TheCourse().View();
  int n = 0;
  for (auto _ : state) {
    const bool played = view.LoadSound(n++ % 2 == 0 ? "w1" : "w2", 0);
    if (!played || view.ModelPictureName.empty()) state.SkipWithError("no model shown");
  }
}
BENCHMARK(BM_SoundLinkNewSound)->Unit(benchmark::kMillisecond);

void BM_SoundLinkSameSound(benchmark::State& state) {
  TPhonView& view = TheCourse().View();
  view.LoadSound("w1", 0);
  for (auto _ : state) {
    if (!view.LoadSound("w1", 0)) state.SkipWithError("no model shown");
  }
}
BENCHMARK(BM_SoundLinkSameSound)->Unit(benchmark::kMillisecond);

void BM_DecodeOnly(benchmark::State& state) {
  const std::string folder = TheCourse().Folder();
  for (auto _ : state) {
    TCoderSettings settings{};
    vwsf6dllmain::SF6toWav(settings, folder + "/Wav/w1.sf6", folder + "/decoded.wav", {});
  }
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

void BM_RecordingToMarks(benchmark::State& state) {
  Course& course = TheCourse();
  TPhonView& view = course.View();
  view.LoadSound("w1", 0);
  for (auto _ : state) {
    state.PauseTiming();
    view.StartRecord();
    course.Gui().TestClock().Advance(view.RecordStopTick - view.RecordStartTick);
    state.ResumeTiming();
    view.ShowUserSound();  // stop, normalise, align, valuate, draw the learner and mark pictures
    view.FillMarkCommon();
    if (view.Segments.Empty() || view.MarkPictureName.empty()) state.SkipWithError("no marks");
  }
}
BENCHMARK(BM_RecordingToMarks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
