/*
 * Builds on CourseFixture to give each phonetics-view test folders for the program, its sounds,
 * the valuation library and temp files, points PhonVar at them, and sets the drawing colours and
 * fonts. SetUp installs a headless GUI with a form whose browser holds kPage, and sets the console
 * as the global FormConsole. View() builds the view with a silent player on its first call only,
 * so a test can change PhonVar or write files before that call. TearDown destroys the view first,
 * then the console, then the form, and clears the global GUI. Helpers write a sound base, make
 * tones, read WAV samples back and read page elements.
 */
#pragma once
// PhonViewFixture: a course for the phonetics view, with a sound folder, the temp folder, a
// sound base, and a page in the headless browser with the view's pictures and text elements.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/course/sound_base_index.h"
#include "app/options/options.h"
#include "app/phonetics/phonetics_view.h"
#include "app/windows/console_window.h"
#include "course_fixture.h"
#include "demo/tools/mono_wav.h"
#include "platform/files/pathmap.h"
#include "platform/files/textcodec.h"
#include "platform/gui/gui.h"
#include "platform/headless/headlessbrowser.h"
#include "platform/headless/headlessgui.h"
#include "reference_settings.h"
#include "silent_phon_player.h"
#include "sound/files/file_coding.h"

namespace phonview_test {

// Skips a fixed 44-byte header, so it only fits files whose samples start at byte 44. It joins
// little-endian byte pairs into 16-bit samples, drops an odd trailing byte, and gives an empty
// vector for a missing file.
inline std::vector<std::int16_t> ReadWavSamples(const std::string& native) {
  std::ifstream in(native, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples;
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
    samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8));
  return samples;
}

// A tone of the given peak.
inline std::vector<std::int16_t> Tone(std::size_t count, double peak, double period = 20.0) {
  // The period is counted in samples. With peak 1000 and period 20, sample 5 is a quarter period
  // and rounds to 1000, and sample 0 is 0.
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] =
        static_cast<std::int16_t>(std::lround(peak * std::sin(2 * 3.14159265358979 * static_cast<double>(i) / period)));
  return samples;
}

inline TCoderSettings CoderSettings() { return testutil::ReferenceCoderSettings<TCoderSettings>(); }

// The ids match PhonVar's view ids set in SetUp. The text elements start as "old", so a test can
// tell whether the view has replaced them.
constexpr char kPage[] = R"(<html><body>
<div id="TRANSLATION">old</div><div id="TRANSCRIPTION">old</div>
<img id="phonemview1" src="none.gif" width="200" height="60">
<img id="phonemview2" src="none.gif" width="200" height="60">
<img id="otsenka" src="none.gif" width="200" height="12">
</body></html>)";

class PhonViewFixture : public CourseFixture {
 protected:
  void SetUp() override {
    CourseFixture::SetUp();
    std::filesystem::create_directories(base_ + "/prog/Wav");
    std::filesystem::create_directories(base_ + "/prog/Valuation");
    PhonVar.ProgramDir = Program(base_ + "/prog/");
    PhonVar.WaveDir = Program(base_ + "/prog/Wav/");
    PhonVar.TempDir = Program(base_ + "/tmp/");
    // Course names are read as UTF-8 unless a test sets this to false.
    PhonVar.BaseFileUtf8 = true;
    PhonVar.PhonViewId1 = "phonemview1";
    PhonVar.PhonViewId2 = "phonemview2";
    PhonVar.TranslViewID = "TRANSLATION";
    PhonVar.TranscViewID = "TRANSCRIPTION";
    PhonVar.PenColor = "clWhite";
    PhonVar.BgColor = platform::RgbColor(0, 0, 0x80);
    PhonVar.PhonemeFont.Name = "DejaVu Sans";
    PhonVar.PhonemeFont.Size = 8;
    PhonVar.PhonemeFont.Color = platform::RgbColor(255, 255, 0);
    PhonVar.Color_1 = "clRed";
    PhonVar.Color_2 = "clYellow";
    PhonVar.Color_3 = "clLime";
    PhonVar.Color_4 = "clGreen";
    PhonVar.DrawBorders = true;
    // The view reads the sound base through this pointer, so base_list_ must outlive it. SetSounds
    // refills it.
    PhonVar.SoundBase = &base_list_;
    gui_ = std::make_shared<platform::HeadlessGui>();
    platform::SetGui(gui_);
    form_ = gui_->CreateForm("Form1");
    // This assumes the headless GUI's AddBrowser returns a HeadlessBrowser.
    browser_ = &static_cast<platform::HeadlessBrowser&>(form_->AddBrowser("WebBrowser1"));
    browser_->LoadHtml(kPage, u"file:///course/page.htm");
    // Messages that go to FormConsole end up as RichEdit1 lines, which ConsoleLines and the tests
    // read.
    console_ = std::make_unique<TFormConsole>();
    FormConsole = console_.get();
  }

  void TearDown() override {
    // The view keeps a pointer to the browser, which lives in form_, so the view is destroyed
    // first.
    view_.reset();
    FormConsole = nullptr;
    console_.reset();
    form_.reset();
    platform::SetGui(nullptr);
    CourseFixture::TearDown();
  }

  // Writes the sound base from these records and loads it.
  void SetSounds(std::vector<TSoundRec> records) {
    const std::string file = base_ + "/prog/base.sbf";
    // The records are moved into the file and then read back, so base_list_ holds what the file
    // holds.
    SaveSoundBase(Program(file), std::move(records));
    base_list_.LoadFromFile(Program(file));
  }

  TPhonView& View() {
    if (!view_) {
      auto player = std::make_unique<TSilentPhonPlayer>();
      // This pointer stays valid only while view_ owns the player.
      player_ = player.get();
      view_ = std::make_unique<TPhonView>(std::move(player));
      view_->SetBrowser(browser_);
      // A fixed clock text keeps the view's time output the same in every run.
      view_->TimeText = [this] { return time_text_; };
    }
    return *view_;
  }

  std::string WaveFile(const std::string& name) const { return base_ + "/prog/Wav/" + name; }
  // A file of the running copy's own working folder, where the view keeps what it makes.
  std::string TempFile(const std::string& name) const { return platform::ToNativePath(PhonVar.RunPath(name)); }
  // The view's copy of a model sound of the sound folder.
  std::string ModelCopy(const std::string& name) const {
    return platform::ToNativePath(PhonVar.RunPath("models\\" + name));
  }
  // Returns an empty string for a missing element or a missing src. Any value of what other than
  // "src" reads the inner text.
  std::u16string Attribute(const char* id, const char* what) {
    auto element = browser_->Document()->ElementById(platform::Utf8ToUtf16(id));
    if (!element) return u"";
    if (std::string(what) == "src") return element->Src().value_or(u"");
    return element->InnerText();
  }
  // Every line is returned, whatever its colour, with its tick prefix kept.
  std::vector<std::string> ConsoleLines() const {
    std::vector<std::string> lines;
    for (const auto& line : console_->RichEdit1().Lines()) lines.push_back(line.text);
    return lines;
  }

  TSBFList base_list_;
  std::shared_ptr<platform::HeadlessGui> gui_;
  std::unique_ptr<platform::Form> form_;
  platform::HeadlessBrowser* browser_ = nullptr;
  std::unique_ptr<TFormConsole> console_;
  std::unique_ptr<TPhonView> view_;
  TSilentPhonPlayer* player_ = nullptr;
  std::string time_text_ = "9:05:07";
};

}  // namespace phonview_test
