// The phonetics view: loading the valuation library, sound selection, the model sound file and
// its cut, playback, and showing the model in the page.
#include "app/phonetics/phonetics_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>

#include "phonetics_view_fixture.h"
#include "platform/headless/media/nullmedia.h"
#include "platform/pictures/bitmap.h"
#include "platform/xml/xmldoc.h"

namespace phonview_test {
namespace {

namespace fs = std::filesystem;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class PhonViewTest : public PhonViewFixture {};

TEST_F(PhonViewTest, EachMissingLibraryCallGivesItsMessageAndTheViewGoesOnWithoutMarks) {
  PhonVar.UseMark = true;
  {
    TPhonView view;
    EXPECT_EQ(Texts(), std::vector<std::string>{"Cannot locate " + base_ + "/prog/Valuation/valuation.so. Error 110"});
    EXPECT_EQ(view.MarkCommonProc, nullptr);
    EXPECT_EQ(view.ModelTempFile, PhonVar.RunPath("orv_mdl.wav"));
  }
  const std::pair<const char*, const char*> cases[] = {
      {"ValuationVowel", "Error 104"}, {"LoadFilters", "Error 102"},   {"PrepareData", "Error 103"},
      {"ShowForm", "Error 105"},       {"FillDebugForm", "Error 106"}, {"MarkCommon", "Error 108"},
  };
  int copy = 0;
  for (const auto& [missing, message] : cases) {
    SCOPED_TRACE(missing);
    dialogs_->shown.clear();
    // Each stub under a name of its own: a library once loaded stays loaded for the process.
    const std::string folder = base_ + "/prog" + std::to_string(++copy);
    fs::create_directories(folder + "/Valuation");
    fs::copy_file(std::string(RUSQOR_BINARY_DIR) + "/tests/valuation_stubs/valuation_without_" + missing + ".so",
                  folder + "/Valuation/valuation.so");
    PhonVar.ProgramDir = Program(folder + "/");
    TPhonView view;
    EXPECT_EQ(Texts(), std::vector<std::string>{message});
    EXPECT_EQ(view.ValuationVowelProc, nullptr);
    EXPECT_EQ(view.LoadFiltersProc, nullptr);
    EXPECT_EQ(view.PrepareDataProc, nullptr);
    EXPECT_EQ(view.FillDebugFormProc, nullptr);
    EXPECT_EQ(view.MarkCommonProc, nullptr);
    EXPECT_EQ(view.ShowFormProc, nullptr);
    // LoadFilters is not called after a failure.
    if (void* calls = dlsym(view.LibraryHandle, "StubLoadFiltersCalls")) {
      EXPECT_EQ(*static_cast<int*>(calls), 0);
    }
  }
}

TEST_F(PhonViewTest, TheRealLibraryLoadsWithAllSixCalls) {
  PhonVar.UseMark = true;
  fs::copy_file(std::string(RUSQOR_BINARY_DIR) + "/app/Valuation/valuation.so", base_ + "/prog/Valuation/valuation.so");
  TPhonView view;
  EXPECT_TRUE(Texts().empty());
  EXPECT_TRUE(view.ValuationVowelProc && view.LoadFiltersProc && view.PrepareDataProc && view.FillDebugFormProc &&
              view.MarkCommonProc && view.ShowFormProc);
}

TEST_F(PhonViewTest, SelectSoundTakesTypeLettersTextsAndNumbers) {
  SetSounds({{"a", "[a]", "A-word", "z120\\A|240\\B", "a.wav", 100, 400},
             {"b", "[b]", "B-word", "x120\\A", "b.wav", 0, 50},
             {"c", "[c]", "C-word", "s10\\c", "c.wav", 0, 0}});
  TPhonView& view = View();
  ASSERT_TRUE(view.SelectSound("a", 0));
  EXPECT_EQ(PhonVar.SoundType, 0);
  EXPECT_EQ(view.LabelString, "120\\A|240\\B");
  EXPECT_EQ(view.Translation, "A-word");
  EXPECT_EQ(view.Transcription, "[a]");
  EXPECT_EQ(view.ModelDuration, 300);
  EXPECT_EQ(view.CurrentIndex, 0);

  ASSERT_TRUE(view.SelectSound("b", 0));
  EXPECT_EQ(Texts(), std::vector<std::string>{"Unknown type of sound"});
  EXPECT_EQ(PhonVar.SoundType, 4);
  EXPECT_EQ(view.LabelString, "x120\\A");

  ASSERT_TRUE(view.SelectSound("", 3));  // the third record, the name not looked at
  EXPECT_EQ(view.CurrentSound.Name, "c");
  EXPECT_EQ(PhonVar.SoundType, 2);

  EXPECT_FALSE(view.SelectSound("none", 0));
  EXPECT_EQ(view.CurrentIndex, -1);
  EXPECT_EQ(view.Translation, "");
  EXPECT_EQ(view.LabelString, "");
  EXPECT_EQ(view.ModelDuration, 0);
  EXPECT_EQ(PhonVar.SoundType, 2);  // unchanged
  EXPECT_EQ(view.CurrentSound.Name, "c");

  TSoundRec rec;
  EXPECT_EQ(view.GetSoundRecord("b", 0, rec), 1);
  EXPECT_EQ(rec.Extra, "b.wav");
  EXPECT_EQ(view.GetSoundRecord("zzz", 0, rec), -1);
  EXPECT_EQ(view.CurrentSound.Name, "c");  // the view did not change
}

// A record's times may be any 32-bit numbers: the length they give is the nearest one the view
// holds instead of a wrapped (and undefined) difference.
TEST_F(PhonViewTest, ALengthOfExtremeTimesIsTheNearestOneThatFits) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  SetSounds({{"wide", "", "", "z", "a.wav", kMin, kMax},
             {"backwards", "", "", "z", "a.wav", kMax, kMin},
             {"plain", "", "", "z", "a.wav", 100, 400}});
  TPhonView& view = View();
  const std::pair<const char*, std::int32_t> cases[] = {{"wide", kMax}, {"backwards", kMin}, {"plain", 300}};
  for (const auto& [name, length] : cases) {
    ASSERT_TRUE(view.SelectSound(name, 0)) << name;
    EXPECT_EQ(view.ModelDuration, length) << name;
  }
}

TEST_F(PhonViewTest, AnXmlSoundBaseFindsQuotedNamesAndSetsEveryField) {
  auto document = std::make_shared<platform::XmlDocument>();
  ASSERT_TRUE(
      document->LoadXml("<snd><name>d'or</name><tl>gold</tl><tc>[dor]</tc><c>z50\\o</c><file>dor.wav</file><start>10</"
                        "start><end>90</end></snd>"));
  PhonVar.SoundBaseDocument = document;
  PhonVar.SoundBaseIsXML = true;
  TPhonView& view = View();
  view.CurrentSound = {"old", "", "", "", "old.wav", 500, 900};
  ASSERT_TRUE(view.SelectSound("d'or", 0));
  EXPECT_EQ(view.CurrentSound.Name, "d'or");
  EXPECT_EQ(view.CurrentSound.Extra, "dor.wav");
  EXPECT_EQ(view.CurrentSound.StartMs, 10);
  EXPECT_EQ(view.CurrentSound.EndMs, 90);
  EXPECT_EQ(view.Translation, "gold");
  EXPECT_EQ(view.LabelString, "50\\o");
  // A name that would change the query finds nothing.
  EXPECT_FALSE(view.SelectSound("x' or '1'='1", 0));
  EXPECT_FALSE(view.SelectSound("d", 0));
}

TEST_F(PhonViewTest, TheOtherFormatIsTakenAndAnSf6IsDecodedOnce) {
  WriteMonoWav(WaveFile("a12.wav"), Tone(800, 3000), 8000);
  TPhonView& view = View();
  ASSERT_TRUE(view.PrepareModelFile("a12.sf6"));  // only the WAV exists: copied, not decoded
  EXPECT_EQ(view.PreparedWavFile, PhonVar.RunPath("models\\a12.wav"));
  EXPECT_TRUE(fs::exists(ModelCopy("a12.wav")));
  EXPECT_FALSE(fs::exists(ModelCopy("a12.sf6")));

  fs::remove(WaveFile("a12.wav"));
  WriteMonoWav(base_ + "/src.wav", Tone(8000, 3000), 8000);
  vwsf6dllmain::WavToSF6(CoderSettings(), base_ + "/src.wav", WaveFile("b7.sf6"), {});
  ASSERT_TRUE(view.PrepareModelFile("b7.wav"));  // only the SF6 exists: copied and decoded
  EXPECT_EQ(view.PreparedWavFile, PhonVar.RunPath("models\\b7.wav"));
  EXPECT_EQ(view.PreparedSF6Copy, PhonVar.RunPath("models\\b7.sf6"));
  EXPECT_EQ(ReadWavSamples(ModelCopy("b7.wav")).size(), 8000u);
  EXPECT_FALSE(fs::exists(ModelCopy("a12.wav")));  // the earlier copy was cleared
  // Asked again: nothing is decoded (a marker left in the decoded file stays).
  std::ofstream(ModelCopy("b7.wav"), std::ios::app) << "marker";
  const auto size = fs::file_size(ModelCopy("b7.wav"));
  ASSERT_TRUE(view.PrepareModelFile("b7.sf6"));
  EXPECT_EQ(fs::file_size(ModelCopy("b7.wav")), size);

  EXPECT_FALSE(view.PrepareModelFile("none.wav"));
  EXPECT_EQ(view.PreparedWavFile, "");
}

// A sound base whose file name ends in a separator or names a folder of the sound folder is told
// as no sound file: it made a folder of that name in the working folder, where every later copy of
// the sound of the name failed until the program ended.
TEST_F(PhonViewTest, AModelSoundNamedAsAFolderIsNoSoundAndLeavesTheNameFree) {
  WriteMonoWav(WaveFile("a.wav"), Tone(800, 3000), 8000);
  fs::create_directories(WaveFile("sub"));
  TPhonView& view = View();
  for (const char* name : {"a.wav/", "a.wav\\", "sub", "sub/"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(view.PrepareModelFile(name));
    EXPECT_EQ(view.PreparedWavFile, "");
    ASSERT_TRUE(view.PrepareModelFile("a.wav"));
    EXPECT_EQ(view.PreparedWavFile, PhonVar.RunPath("models\\a.wav"));
    EXPECT_TRUE(fs::is_regular_file(ModelCopy("a.wav")));
  }
  SetSounds({{"w", "", "", "z", "a.wav/", 0, 100}});
  try {
    view.LoadSound("w", 0);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("a.wav/ is no sound file"), std::string::npos) << error.what();
  }
}

// The sound base names the model sounds, and their copies go to the working folder: a sound that
// bears the name of one of the view's own files there (the cut model, the learner's recording)
// must neither be cut from a file that the cut itself replaced nor take the learner's recording
// for the model.
TEST_F(PhonViewTest, AModelSoundNamedLikeAWorkingFileKeepsItsOwnCopy) {
  TPhonView& view = View();
  std::string file;
  WriteMonoWav(WaveFile("orv_mdl.wav"), Tone(800, 3000), 8000);
  view.LoadModelSound({"m", "", "", "z", "orv_mdl.wav", 5, 10}, file);
  EXPECT_EQ(ReadWavSamples(platform::ToNativePath(file)).size(), 40u);
  view.LoadModelSound({"m", "", "", "z", "orv_mdl.wav", 20, 30}, file);
  EXPECT_EQ(ReadWavSamples(platform::ToNativePath(file)).size(), 80u) << "cut from the whole model sound";

  WriteMonoWav(WaveFile("orv_rec.wav"), Tone(800, 3000), 8000);
  view.LoadModelSound({"r", "", "", "z", "orv_rec.wav", 0, 0}, file);
  // The learner records the word.
  WriteMonoWav(platform::ToNativePath(view.RecordFile), Tone(4000, 3000), 8000);
  view.LoadModelSound({"r", "", "", "z", "orv_rec.wav", 0, 0}, file);
  EXPECT_EQ(ReadWavSamples(platform::ToNativePath(file)).size(), 800u) << "the model, not the recording";
  EXPECT_EQ(ReadWavSamples(platform::ToNativePath(view.RecordFile)).size(), 4000u) << "the recording stays";
}

TEST_F(PhonViewTest, AFailedDecodeIsTriedAgain) {
  std::ofstream(WaveFile("bad.sf6")) << "not a sound";
  TPhonView& view = View();
  EXPECT_FALSE(view.PrepareModelFile("bad.sf6"));
  EXPECT_EQ(view.PreparedSF6Copy, "");
  WriteMonoWav(base_ + "/src.wav", Tone(4000, 3000), 8000);
  vwsf6dllmain::WavToSF6(CoderSettings(), base_ + "/src.wav", WaveFile("bad.sf6"), {});
  ASSERT_TRUE(view.PrepareModelFile("bad.sf6"));
  EXPECT_EQ(ReadWavSamples(ModelCopy("bad.wav")).size(), 4000u);
}

TEST_F(PhonViewTest, TheCutRemovesTheMeanAndScalesLargePeaks) {
  // 8000 Hz: 1 ms is 8 samples. Samples 100 + i % 3 (mean 101, peak 1 above it: not scaled),
  // then a stretch with peak 16000 + 500 around a mean of 500.
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 160; ++i) samples.push_back(static_cast<std::int16_t>(100 + i % 3));
  for (int i = 0; i < 160; ++i) samples.push_back(static_cast<std::int16_t>(i % 2 ? 16500 : -15500));
  WriteMonoWav(WaveFile("cut.wav"), samples, 8000);
  TPhonView& view = View();
  std::string file;
  view.LoadModelSound({"cut", "", "", "z", "cut.wav", 5, 10}, file);  // samples 40..79
  EXPECT_EQ(file, view.ModelTempFile);
  auto cut = ReadWavSamples(platform::ToNativePath(file));
  ASSERT_EQ(cut.size(), 40u);
  EXPECT_EQ(view.ModelSampleCount, 40);
  EXPECT_EQ(view.ModelMs, 5);
  EXPECT_EQ(view.ModelRate, 8000);
  EXPECT_EQ(view.ModelPeak, 1);  // Trunc(102 - 101.0)
  // Sample 40 is 100 + 40 % 3 = 101 -> 0.
  EXPECT_EQ(cut[0], 0);
  EXPECT_EQ(cut[1], 1);
  EXPECT_EQ(view.ModelSound.Count(), 40);

  view.LoadModelSound({"cut", "", "", "z", "cut.wav", 20, 30}, file);  // samples 160..239
  cut = ReadWavSamples(platform::ToNativePath(file));
  ASSERT_EQ(cut.size(), 80u);
  EXPECT_EQ(view.ModelPeak, 16000);  // 16500 - mean 500
  EXPECT_EQ(cut[0], -32767);         // (-15500 - 500) * 32767 / 16000 = -32767
  EXPECT_EQ(cut[1], 32767);

  // An end not after the start: to the end of the file.
  view.LoadModelSound({"cut", "", "", "z", "cut.wav", 30, 30}, file);
  EXPECT_EQ(ReadWavSamples(platform::ToNativePath(file)).size(), 80u);

  // A start beyond the end has no samples to cut.
  EXPECT_THROW(view.LoadModelSound({"cut", "", "", "z", "cut.wav", 900, 950}, file), Exception);
  // A missing sound.
  try {
    view.LoadModelSound({"x", "", "", "z", "missing.wav", 0, 10}, file);
    FAIL();
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Error opening \"missing.wav\": " + WaveFile("missing.wav") + " does not exist");
  }
}

// The message of a model sound that cannot be opened says why, since a missing sound, a damaged
// one and a working folder that cannot take the copy each ask something else of the reader.
TEST_F(PhonViewTest, AModelSoundThatCannotBeOpenedSaysWhy) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> message_parts;
  };
  const std::vector<Case> cases = {
      {"missing in both forms", [] {}, {"Error opening \"word.sf6\": ", "/prog/Wav/word.sf6 does not exist"}},
      {"damaged",
       [this] { std::ofstream(WaveFile("word.sf6")) << "not a sound"; },
       {"Error opening \"word.sf6\": ", "word.sf6 "}},
      // A full disk cannot be made here; a folder where the copy goes refuses it as well.
      {"copy refused",
       [this] {
         WriteMonoWav(base_ + "/src.wav", Tone(4000, 3000), 8000);
         vwsf6dllmain::WavToSF6(CoderSettings(), base_ + "/src.wav", WaveFile("word.sf6"), {});
         fs::create_directories(ModelCopy("word.sf6"));
       },
       {"Error opening \"word.sf6\": Cannot copy ", "/prog/Wav/word.sf6 to " + ModelCopy("word.sf6") + ": "}},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    std::error_code ignored;
    fs::remove(WaveFile("word.sf6"), ignored);
    fs::remove_all(ModelCopy("word.sf6"), ignored);
    TPhonView& view = View();
    item.arrange();
    std::string file;
    try {
      view.LoadModelSound({"word", "", "", "z", "word.sf6", 0, 10}, file);
      ADD_FAILURE() << "the sound opened";
    } catch (const Exception& error) {
      for (const std::string& part : item.message_parts) {
        EXPECT_NE(error.Message().find(part), std::string::npos) << error.Message();
      }
    }
  }
}

// A model sound is copied, decoded and cut whole, and its cut is held in memory several times
// over. A course file far too long for a word (a sparse WAV claiming hundreds of megabytes, an
// SF6 file of a few hundred kilobytes that decodes to a hundred times its size) filled the temp
// folder and the memory and held the window while it did; it is refused, naming the sound, and
// leaves no decoded sound behind.
TEST_F(PhonViewTest, AModelSoundTooLongForAWordIsRefusedUnread) {
  constexpr std::uint32_t kOverLimit = 65 * 1024 * 1024;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"sparse.wav",
       [this] {
         fs::create_directories(WaveFile(""));
         // A header whose sizes are the file's, as a genuine recording of that length has them.
         const std::vector<std::uint8_t> header = WaveHeaderBytes(1, 8000, 2, kOverLimit);
         std::ofstream(WaveFile("sparse.wav"), std::ios::binary)
             .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
         fs::resize_file(WaveFile("sparse.wav"), header.size() + kOverLimit);
       },
       " is larger than 64 MB, too long for a model sound"},
      {"long.sf6",
       [this] {
         // 70 minutes of near silence: some 300 kB of SF6, a WAV of 67 MB.
         std::vector<std::int16_t> samples(8000 * 60 * 70, 0);
         const std::vector<std::int16_t> tone = Tone(8000, 100);
         std::copy(tone.begin(), tone.end(), samples.begin());
         WriteMonoWav(base_ + "/long.wav", samples, 8000);
         vwsf6dllmain::WavToSF6(CoderSettings(), base_ + "/long.wav", WaveFile("long.sf6"), {});
         fs::remove(base_ + "/long.wav");
       },
       " decodes to a sound larger than 64 MB, too long for a model sound"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    TPhonView& view = View();
    item.arrange();
    std::string file;
    try {
      view.LoadModelSound({"word", "", "", "z", item.name, 0, 0}, file);
      ADD_FAILURE() << "the sound opened";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), "Error opening \"" + std::string(item.name) + "\": " + WaveFile(item.name) + item.why);
    }
    EXPECT_FALSE(fs::exists(ModelCopy("long.wav")));
    EXPECT_FALSE(fs::exists(TempFile("orv_mdl.wav")));
    EXPECT_EQ(view.PreparedWavFile, "");
  }
}

TEST_F(PhonViewTest, PlaybackPositionsStayInsideTheFile) {
  TPhonView& view = View();                                 // clears the temp folder first
  WriteMonoWav(TempFile("p.wav"), Tone(8000, 1000), 8000);  // 1000 ms
  player_->Log.clear();
  const std::string file = PhonVar.RunPath("p.wav");
  EXPECT_TRUE(view.PlayWaveFilePos(file, 200.4, 700.6));
  EXPECT_TRUE(view.PlayWaveFilePos(file, 2000, 5000));
  EXPECT_EQ(player_->Log, (std::vector<std::string>{"Open " + file, "From 200", "To 701", "Play", "Open " + file,
                                                    "From 0", "To 1000", "Play"}));
  EXPECT_FALSE(view.PlayWaveFile(PhonVar.RunPath("none.wav")));
  ASSERT_FALSE(ConsoleLines().empty());
  EXPECT_TRUE(EndsWith(ConsoleLines().back(), "> Error: PlayWaveFilePos>>EMCIDeviceError"));
  EXPECT_EQ(console_->RichEdit1().Lines().back().color, kConsoleRed);
}

TEST_F(PhonViewTest, UrlToFileNameTakesTheLocalPath) {
  std::string file;
  TPhonView::UrlToFileName("file:///C:/Temp/orv_i1.GIF", file);
  EXPECT_EQ(file, "C:\\Temp\\orv_i1.GIF");
  TPhonView::UrlToFileName(" file:///C:/My%20Temp/a.gif ", file);
  EXPECT_EQ(file, "C:\\My Temp\\a.gif");
}

TEST_F(PhonViewTest, LoadSoundShowsTextsPlaysAndPointsThePageAtTheNewPicture) {
  WriteMonoWav(base_ + "/src.wav", Tone(8000, 12000), 8000);
  vwsf6dllmain::WavToSF6(CoderSettings(), base_ + "/src.wav", WaveFile("word.sf6"), {});
  SetSounds({{"word", "[w\xC9\x99rd]", "a word", "z250\\a|500\\b", "word.sf6", 0, 500}});
  TPhonView& view = View();
  player_->Log.clear();
  ASSERT_TRUE(view.LoadSound("word", 0));
  EXPECT_EQ(Attribute("TRANSLATION", "text"), u"a word");
  EXPECT_EQ(Attribute("TRANSCRIPTION", "text"), u"[w\u0259rd]");
  EXPECT_EQ(PhonVar.CurrentSound, "word");
  EXPECT_EQ(view.ModelSampleCount, 4000);
  EXPECT_TRUE(std::find(player_->Log.begin(), player_->Log.end(), "Play") != player_->Log.end());
  const std::string picture = TempFile("orv_i19_05_07.GIF");
  EXPECT_EQ(Attribute("phonemview1", "src"), u"file://" + platform::Utf8ToUtf16(picture));
  auto gif = platform::Bitmap::LoadGif(picture);
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->Width(), 200);
  EXPECT_EQ(gif->Height(), 60);
  // The border of a at x(250 ms) = 100, dotted from the top below the labels: three on, three
  // off. The envelope is drawn in white above and below the zero line at y 30.
  EXPECT_EQ(gif->Pixel(100, 12), PhonVar.PhonemeFont.Color);
  EXPECT_EQ(gif->Pixel(100, 10), PhonVar.BgColor);
  int above = 0, below = 0;
  for (int y = 0; y < 60; ++y) (y < 30 ? above : below) += gif->Pixel(50, y) == platform::clWhite;
  EXPECT_GT(above, 0);
  EXPECT_GT(below, 0);
  EXPECT_EQ(gif->Pixel(50, 30), PhonVar.BgColor);
  ASSERT_EQ(view.Segments.Count(), 2);
  EXPECT_EQ(view.Segments.Name(0), "a");
  EXPECT_EQ(view.Segments[1].StartMs, 250.0);
  // The empty learner and mark pictures were drawn too.
  EXPECT_TRUE(fs::exists(TempFile("orv_i29_05_07.GIF")));
  EXPECT_TRUE(fs::exists(TempFile("orv_mark9_05_07.GIF")));

  // Shown again in the same second: a new name, the old file gone.
  view.Redraw();
  EXPECT_EQ(Attribute("phonemview1", "src"), u"file://" + platform::Utf8ToUtf16(TempFile("orv_i19_05_07_1.GIF")));
  EXPECT_FALSE(fs::exists(picture));
  // Clearing the temp files keeps the pictures the page shows.
  view.ClearTempFiles();
  EXPECT_TRUE(fs::exists(TempFile("orv_i19_05_07_1.GIF")));
  EXPECT_FALSE(fs::exists(ModelCopy("word.sf6")));
}

// Every file below a folder but one, with its contents, for telling whether anything changed.
std::map<std::string, std::string> FilesBelow(const std::string& folder, const std::string& except) {
  std::map<std::string, std::string> files;
  for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
    if (entry->path() == except) {
      entry.disable_recursion_pending();
    } else if (entry->is_symlink()) {
      files[entry->path().string()] = "-> " + fs::read_symlink(entry->path()).string();
    } else if (entry->is_regular_file()) {
      std::ifstream in(entry->path(), std::ios::binary);
      files[entry->path().string()] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      files[entry->path().string()] = "<folder>";
    }
  }
  return files;
}

// The sounds in a folder and its sub-folders.
std::vector<std::string> SoundsBelow(const std::string& folder) {
  std::vector<std::string> sounds;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".wav" || extension == ".sf6") sounds.push_back(entry.path().string());
  }
  return sounds;
}

// A sound base names its sounds' files: one that leads out of the sound folder, by "..", by an
// absolute path or through a link, must neither be read nor have its decoded copy written
// beside it or anywhere else (a learner's "victim.wav" would be overwritten by the decoded sound).
TEST_F(PhonViewTest, ASoundFileOutsideTheSoundFolderIsRefusedAndNothingIsTouched) {
  const std::string victims = base_ + "/home/victims";
  fs::create_directories(victims);
  WriteMonoWav(base_ + "/src.wav", Tone(800, 3000), 8000);
  vwsf6dllmain::WavToSF6(CoderSettings(), base_ + "/src.wav", victims + "/victim.sf6", {});
  std::ofstream(victims + "/victim.wav") << "the learner's own file";
  fs::create_symlink(victims + "/victim.sf6", WaveFile("link.sf6"));
  fs::create_directory_symlink(victims, WaveFile("linked"));
  // Named in one format, found only in the other, which is a link out.
  fs::create_symlink(victims + "/victim.wav", WaveFile("other.wav"));
  fs::create_symlink(victims + "/victim.sf6", WaveFile("other2.sf6"));
  const std::vector<std::string> names = {
      "../../home/victims/victim.sf6",
      "..\\..\\home\\victims\\victim.sf6",
      "sub/../../../home/victims/victim.wav",
      victims + "/victim.sf6",
      Program(victims + "/victim.sf6"),
      "link.sf6",
      "linked/victim.sf6",
      "../../tmp/stat.ini",
      "other.sf6",
      "other2.wav",
  };
  std::vector<TSoundRec> records;
  for (std::size_t i = 0; i < names.size(); ++i)
    records.push_back({"w" + std::to_string(i), "", "", "z", names[i], 0, 0});
  SetSounds(records);
  TPhonView& view = View();
  std::string working_folder = platform::ToNativePath(PhonVar.RunPath(""));
  if (working_folder.ends_with('/')) working_folder.pop_back();
  const auto before = FilesBelow(base_, working_folder);

  const auto refused_each = [&](const std::string& how) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(how + " " + names[i]);
      console_->Button1Click();
      EXPECT_THROW(view.LoadSound("w" + std::to_string(i), 0), Exception);
      const auto lines = console_->RichEdit1().Lines();
      const bool refused = std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
        return line.color == kConsoleRed && line.text.find("is not a file of the course") != std::string::npos;
      });
      EXPECT_TRUE(refused) << "no red console line";
      // Compared as a whole only when it differs, so that a failure names the file.
      const auto after = FilesBelow(base_, working_folder);
      for (const auto& [path, content] : after)
        EXPECT_TRUE(before.contains(path) && before.at(path) == content) << path;
      for (const auto& [path, content] : before) EXPECT_TRUE(after.contains(path)) << path << " is gone";
      EXPECT_THAT(SoundsBelow(working_folder), testing::IsEmpty());
    }
  };
  refused_each("sound base");

  // An XML sound base names the file in its "file" node.
  std::string xml = "<base>";
  for (std::size_t i = 0; i < names.size(); ++i) {
    xml += "<snd><name>w" + std::to_string(i) + "</name><c>z</c><file>" + names[i] + "</file></snd>";
  }
  auto document = std::make_shared<platform::XmlDocument>();
  ASSERT_TRUE(document->LoadXml(xml + "</base>"));
  PhonVar.SoundBaseDocument = document;
  PhonVar.SoundBaseIsXML = true;
  refused_each("XML sound base");
}

TEST_F(PhonViewTest, WithoutAPageNothingIsCutOrDrawn) {
  SetSounds({{"word", "", "", "z", "word.wav", 0, 0}});
  TPhonView view;  // no browser
  ASSERT_TRUE(view.SelectSound("word", 0));
  EXPECT_FALSE(view.ShowPhonModel(view.CurrentSound, true));
  EXPECT_EQ(view.ModelSampleCount, 0);
}

}  // namespace
}  // namespace phonview_test

namespace phonview_test {
namespace {

// The view with the program's MCI player over the null media device of the tests.
TEST_F(PhonViewFixture, TheModelPlaysThroughTheMediaPlayer) {
  auto media = std::make_shared<platform::NullMedia>();
  platform::SetMedia(media);
  WriteMonoWav(WaveFile("w.wav"), Tone(8000, 8000), 8000);  // 1000 ms
  SetSounds({{"w", "", "", "z500\\a", "w.wav", 100, 600}});
  {
    TPhonView view;
    view.SetBrowser(browser_);
    ASSERT_TRUE(view.LoadSound("w", 0));
    const std::string model = platform::ToNativePath(view.ModelTempFile);
    const auto& log = media->Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "open type=WaveAudio element=" + model + " wait"), log.end());
    EXPECT_EQ(log.back(), "play 1 notify from=0 to=500");
    gui_->AdvanceTime(600);
    EXPECT_EQ(media->OpenDevices(), 0u);  // a finished sound closes its device
  }
  platform::SetMedia(nullptr);
}

}  // namespace
}  // namespace phonview_test
