// TPhonView's learner side: timed and simple recording through the player, the normalisation
// of the recording, the user sound's alignment, and the shown window's shift and zoom.
#include <algorithm>
#include <array>
#include <cmath>

#include "app/options/messages.h"
#include "app/options/options.h"
#include "app/phonetics/phonetics_view.h"
#include "app/windows/console_window.h"
#include "platform/files/pathmap.h"
#include "platform/files/textcodec.h"
#include "platform/gui/browser.h"
#include "platform/gui/gui.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/timers.h"
#include "sound/files/sample_sources.h"
#include "sound/files/wav_receivers.h"

namespace {

void Log(const std::string& text) { ConsoleLine(text, kConsoleWhite); }

std::uint32_t Ticks() { return platform::Gui().GetClock().TickCount(); }

// Shifts v into the window of three and tells whether the middle value is a peak: above 0 and
// above both neighbours, or 0 or below and below both.
template <typename T>
bool IsPeak(T Value, std::array<T, 3>& Window) {
  Window[0] = Window[1];
  Window[1] = Window[2];
  Window[2] = Value;
  const T middle = Window[1];
  if (middle > 0) return middle > Window[0] && middle > Window[2];
  return middle < Window[0] && middle < Window[2];
}

}  // namespace

// Creates the record timer on first use, disabled, with TimerTimer as its handler; later calls
// reuse it.
platform::Timer& TPhonView::Timer() {
  if (!RecordTimer) {
    RecordTimer = platform::Gui().CreateTimer();
    RecordTimer->SetEnabled(false);
    RecordTimer->OnTimer = [this] { TimerTimer(); };
  }
  return *RecordTimer;
}

// Writes "True" or "False" into the page element with id ShowProgress, if the page has one.
void TPhonView::ShowProgress(bool On) {
  if (auto element = ElementById("ShowProgress")) element->SetInnerText(On ? u"True" : u"False");
}

// Opens and closes a WAV file at RecordFile with RecordRate, one channel and two bytes per sample,
// for the player to open and record into.
void TPhonView::CreateRecordFile(std::string& FileName) {
  FileName = RecordFile;
  TWavFileReceive receiver;
  receiver.Open(platform::ToNativePath(FileName), RecordRate, 1, 2);
  receiver.Close();
}

void TPhonView::StartRecord() {
  // The next BordersAndLabels call rebuilds the segment records for this recording.
  RebuildSegments = true;
  StopRecord();
  SimpleRecord = SimpleRecord2 = false;
  Player->Close();
  Log("Test: StartRecord>>MCISystem.Close");
  if (!BeginRecording()) return;
  // The timer is armed now, so that a timed recording always ends even when the page never asks.
  RecordStartTick = Ticks();
  const std::int32_t model_ms = ModelSound.DurationMs();
  // The recording lasts the model's whole seconds plus one, plus 300 ms: a 2500 ms model gives 3 *
  // 1000 + 300 = 3300 ms.
  const std::uint32_t length = static_cast<std::uint32_t>((model_ms / 1000 + 1) * 1000 + 300);
  RecordStopTick = RecordStartTick + length;
  Timer().SetInterval(length);
  Timer().SetEnabled(true);
  ShowProgress(true);
}

void TPhonView::StartSimpleRecord() {
  StopRecord();
  ShowProgress(true);
  Player->Close();
  Log("Test: StartSimpleRecord>>MCISystem.Close");
  if (!BeginRecording()) {
    ShowProgress(false);
    return;
  }
  // Both flags are set only once recording has started, so a failed start leaves a simple
  // recording off.
  SimpleRecord = SimpleRecord2 = true;
}

// Points the player at a fresh record file and starts recording; it returns false only on a device
// error.
bool TPhonView::BeginRecording() {
  std::string file;
  CreateRecordFile(file);
  try {
    Player->SetFileName(file);
    Player->Open();
    Player->StartRecording();
  } catch (const EMCIDeviceError& error) {
    // Without a microphone the course goes on without recording: one message, nothing left open.
    Player->Close();
    platform::Dialogs().Show("Cannot record: the sound input cannot be opened.\r" + error.Message(), ApplicationTitle(),
                             platform::MessageButtons::Ok, platform::MessageIcon::Error);
    return false;
  }
  return true;
}

void TPhonView::StopRecord() {
  // Does nothing unless recording is under way, so callers may call it before any new start.
  if (!Player || !Player->Recording()) return;
  Player->Stop();
  Player->Save();
  Player->Close();
  Log("Test: StopRecord");
  ShowProgress(false);
  if (RecordTimer) RecordTimer->SetEnabled(false);
  // A simple recording is not taken as the learner's sound: nothing is marked present and Zoom
  // keeps its value.
  if (!SimpleRecord) {
    UserSoundPresent = true;
    ValuationPending = true;
    UserPresent = true;
    Zoom = 1.0;
  }
}

void TPhonView::TimerTimer() {
  Timer().SetEnabled(false);
  ShowUserSound();
}

// Ends a recording when its time is up and shows it. A simple recording is stopped, normalised and
// played back at once. A timed recording that is still running re-arms the timer, if it is off,
// for the time left and returns false.
bool TPhonView::ShowUserSound() {
  Log("Test: ShowUserSound>>");
  if (SimpleRecord) {
    StopRecord();
    Player->Close();
    Log("Test: ShowUserSound>>MCISystem.Close");
    if (PrepareUserSound()) PlayWaveFile(NormalizedFile);
    return false;
  }
  if (!IsMCIActive()) {
    RebuildSegments = false;
    return false;
  }
  if (RecordStopTick == 0) {
    // "Error TPhonView.ShowUserSound" in the course's code page.
    platform::Dialogs().Show("\xCE\xF8\xE8\xE1\xEA\xE0 TPhonView.ShowUserSound", ApplicationTitle(),
                             platform::MessageButtons::Ok, platform::MessageIcon::None);
  }
  const std::uint32_t now = Ticks();
  // The tick count may wrap during a recording: the time left is taken modulo 2^32.
  const auto left = static_cast<std::int32_t>(RecordStopTick - now);
  if (RecordStopTick != 0 && left > 0) {
    if (!Timer().Enabled()) {
      Timer().SetInterval(static_cast<std::uint32_t>(left));
      Timer().SetEnabled(true);
    }
    return false;
  }
  StopRecord();
  Player->Close();
  Log("Test: ShowUserSound>>MCISystem.Close2");
  if (Segments.Empty()) {
    // With no records at all, one "Default" record is made, which the mark picture paints across
    // its whole width.
    Segments.Resize(1);
    Segments.SetName(0, "Default");
  }
  bool result = false;
  if (PrepareUserSound()) result = ShowPhonUser(true);
  RebuildSegments = false;
  return result;
}

// Writes the recording, less its first 40 ms, to NormalizedFile with the mean removed. Samples are
// scaled so that level, the peak or a lower value when the top peaks are rare, maps to full scale;
// samples beyond it clip to ±32767. Always returns true.
bool TPhonView::NormalizeRecording(const std::string& Source, std::string& Result) {
  Result = NormalizedFile;
  TWavFileSource source;
  source.Open(platform::ToNativePath(Source));
  RecordRate = source.Rate();
  // At 22050 samples per second, 882 samples are skipped.
  const std::int64_t skip = std::llrint(RecordRate * 0.04);
  const std::int64_t length = source.Length();
  // The first 40 ms hold the device's start-up noise and are left out.
  std::vector<std::int32_t> samples;
  if (length > skip) {
    source.Reader().Seek(skip);
    samples.reserve(static_cast<std::size_t>(length - skip));
    while (!source.Eof() && static_cast<std::int64_t>(samples.size()) < length - skip)
      samples.push_back(source.ReadSample(0));
  }
  const std::int32_t channels = source.Channels(), bytes = source.BytesPerSample();
  source.Close();
  // A recording of 40 ms or less gives an empty normalised sound: there is no mean to take.
  double sum = 0.0;
  for (std::int32_t v : samples) sum += v;
  const std::int32_t mean =
      samples.empty() ? 0 : static_cast<std::int32_t>(std::nearbyint(sum / static_cast<double>(samples.size())));
  std::int32_t peak = 0;
  // peak is the largest distance from the mean in either direction.
  for (std::int32_t v : samples) peak = std::max({peak, v - mean, -(v - mean)});
  std::array<std::int32_t, 20> counters{};
  std::array<std::int32_t, 3> window{};
  std::int64_t peaks = 0;
  const std::int64_t histogram_count = static_cast<std::int64_t>(samples.size()) - 2;
  for (std::int64_t i = 0; i < histogram_count; ++i) {
    const std::int32_t v = samples[static_cast<std::size_t>(i)] - mean;
    if (IsPeak(v, window) && peak > 0) {
      // Peaks are binned by size against peak into bins 0 to 19: a value a quarter of peak gives
      // 4.75, rounded to bin 5.
      const auto bin = static_cast<std::size_t>(std::nearbyint(std::abs(v) / static_cast<double>(peak) * 19.0));
      ++counters[std::min<std::size_t>(bin, 19)];
      ++peaks;
    }
  }
  int k = 0;
  while (k < 19 && counters[static_cast<std::size_t>(19 - k)] < peaks * 0.0005) ++k;
  std::int32_t level = peak;
  if (k > 0) {
    // With peak 19000 and k 1, the limit is 19000 - 1000 = 18000, and level becomes the largest
    // distance from the mean not above it.
    const double limit = peak - peak / static_cast<double>(20 - k);
    level = 0;
    for (std::int32_t v : samples)
      if (std::abs(v - mean) <= limit) level = std::max(level, std::abs(v - mean));
  }
  TWavFileReceive receiver;
  receiver.Open(platform::ToNativePath(Result), RecordRate, static_cast<std::uint16_t>(channels),
                static_cast<std::uint16_t>(bytes));
  for (std::int32_t sample : samples) {
    const std::int32_t v = sample - mean;
    std::int32_t out = v;
    if (v > level) {
      out = 32767;
    } else if (v < -level) {
      out = -32767;
    } else if (level != 0) {
      // Samples within the level scale linearly to full range: level 16000 turns 8000 into 16383.
      out = static_cast<std::int32_t>(std::trunc(v * (32767.0 / level)));
    }
    receiver.PutSample(0, static_cast<std::int16_t>(std::clamp(out, -32768, 32767)));
  }
  receiver.Close();
  Player->Close();
  return true;
}

// Normalises the recording and, for a timed one, loads it as UserSound and passes both sounds and
// Shift to PrepareDataProc when it is set. It then reports the library's messages and runs the
// valuation where marks apply. A false result means a dialog has already told the learner why.
bool TPhonView::PrepareUserSound() {
  Shift = 0.0;
  // A missing recording is reported; the normalised file of an earlier recording must not
  // stand in for it.
  if (!platform::FileExists(RecordFile)) {
    platform::Dialogs().Show("No recording was made: \"" + RecordFile + "\" is missing", ApplicationTitle(),
                             platform::MessageButtons::Ok, platform::MessageIcon::Error);
    return false;
  }
  std::string normalized;
  try {
    NormalizeRecording(RecordFile, normalized);
  } catch (const std::exception& error) {
    platform::Dialogs().Show("The recording cannot be read: " + std::string(error.what()), ApplicationTitle(),
                             platform::MessageButtons::Ok, platform::MessageIcon::Error);
    return false;
  }
  // A simple recording is only played back, so it is neither loaded nor valued.
  if (SimpleRecord) return true;
  UserSound.LoadFromFile(NormalizedFile);
  if (PrepareDataProc != nullptr)
    PrepareDataProc(ModelSound.DataPointer(), UserSound.DataPointer(), PhonVar.SoundType, &Shift);
  // A new recording: whatever the library reports of it is news.
  ToldValuationMessage.clear();
  ReportValuationMessage();
  if (PhonVar.UseMark && PhonVar.SoundType != 1 && PhonVar.SoundType != 3) Valuation();
  return true;
}

// Moves the learner's window later in the recording by a fiftieth of its duration over Zoom, so
// 2000 ms at Zoom 1 moves 40 ms. While IsMCIActive() is true, it calls ShowUserSound instead.
void TPhonView::ShiftUserLeft() {
  if (IsMCIActive()) {
    ShowUserSound();
    ValuationPending = true;
    return;
  }
  Player->Close();
  Log("Test: ShiftUserLeft>>MCISystem.Close");
  const double u = UserSound.DurationMs();
  const double step = u / 50.0 / Zoom;
  // Shift moves only while it is below the duration less one step, and a valuation is marked
  // pending even when nothing moved.
  if (Shift < u - step) {
    Shift += step;
    ShowPhonUser(false);
  }
  ValuationPending = true;
}

// The reverse of ShiftUserLeft: Shift moves only while it is above one step, and ValuationPending
// is set only when it moves.
void TPhonView::ShiftUserRight() {
  if (IsMCIActive()) {
    ShowUserSound();
    return;
  }
  Player->Close();
  Log("Test: ShiftUserRight>>MCISystem.Close");
  const double step = UserSound.DurationMs() / 50.0 / Zoom;
  if (Shift > step) {
    ValuationPending = true;
    Shift -= step;
    ShowPhonUser(false);
  }
}

// Zoom grows by 0.03 up to 2.0. With alignment, Shift drops by half the model's window in ms at
// the new zoom: 8000 samples at Zoom 1.03 and 16000 per second give about 242.7 ms.
void TPhonView::WidthUserExpand() {
  if (IsMCIActive()) {
    ShowUserSound();
    return;
  }
  Player->Close();
  Log("Test: WidthUserExpand>>MCISystem.Close");
  if (Zoom < 2.0) {
    ValuationPending = true;
    Zoom += 0.03;
    if (PhoneViewAlign) Shift -= (ModelSampleCount / 2.0 / Zoom * 1000.0) / RecordRate;
    ShowPhonUser(false);
  }
}

// The reverse of WidthUserExpand: Zoom is kept above 0.5, and the aligned shift is raised by the
// same measure.
void TPhonView::WidthUserCramp() {
  if (IsMCIActive()) {
    ShowUserSound();
    return;
  }
  Player->Close();
  Log("Test: WidthUserCramp>>MCISystem.Close");
  if (Zoom > 0.5) {
    ValuationPending = true;
    Zoom -= 0.03;
    if (PhoneViewAlign) Shift += (ModelSampleCount / 2.0 / Zoom * 1000.0) / RecordRate;
    ShowPhonUser(false);
  }
}

// Replays the learner's sound with its picture, or shows the empty view when no recording was
// taken. A simple recording or an active device goes through ShowUserSound instead.
void TPhonView::RePlayUser() {
  if (SimpleRecord || IsMCIActive()) {
    ShowUserSound();
    return;
  }
  ShowProgress(false);
  Player->Close();
  Log("Test: RePlayUser>>MCISystem.Close");
  if (UserSoundPresent) {
    ShowPhonUser(true);
  } else {
    ShowUserEmpty();
  }
}

void TPhonView::ClearUserSound() {
  UserPresent = false;
  UserSound.Clear();
  if (platform::FileExists(NormalizedFile)) platform::DeleteFile(NormalizedFile);
}

void TPhonView::TestValuation() {
  // The test action: both sounds of the working folder through the normalisation in memory;
  // nothing is shown, stored or played.
  for (const char* name : {"orv_mdl.wav", "orv_rec.wav"}) {
    TWave wave;
    if (!platform::FileExists(PhonVar.RunPath(name)) || !wave.LoadFromFile(PhonVar.RunPath(name))) continue;
    const auto skip = static_cast<std::int32_t>(std::nearbyint(wave.SampleRate() * 0.035));
    // The first 35 ms are silenced before the peak is taken.
    for (std::int32_t i = 0; i < std::min(skip, wave.Count()); ++i) wave.SetSample(i, 0.0);
    double peak = 0.0;
    for (std::int32_t i = 0; i < wave.Count(); ++i) peak = std::max(peak, std::abs(wave.GetSample(i)));
    std::array<double, 3> window{};
    std::array<std::int32_t, 20> counters{};
    for (std::int32_t i = 0; i < wave.Count() && peak > 0; ++i)
      if (IsPeak(wave.GetSample(i), window))
        ++counters[std::min<std::size_t>(
            static_cast<std::size_t>(std::nearbyint(std::abs(wave.GetSample(i)) / peak * 20.0)), 19)];
  }
}
