// TFormDisplay: the intro screen's window, its video and sound, and its closing.
#include "app/windows/intro_screen.h"

#include <optional>
#include <string>

#include "app/course/string_fields.h"
#include "app/options/course_files.h"
#include "app/options/options.h"
#include "app/windows/console_window.h"
#include "platform/files/pathmap.h"
#include "platform/files/textcodec.h"
#include "platform/gui/colors.h"
#include "platform/gui/gui.h"

// A plain view of the form that OwnedFormDisplay owns; ShowIntro sets it, and FreeFormDisplay
// clears it before the form is destroyed.
TFormDisplay* FormDisplay = nullptr;

namespace {

// The intro panel is 800 x 600; CenterPanel centres it in the form, and PlayVideo fits the picture
// to its client area.
constexpr int kPanelWidth = 800;
constexpr int kPanelHeight = 600;

// The function-local static owns the one intro form, so it outlives the window's closing and lives
// until FreeFormDisplay or the program's end.
std::unique_ptr<TFormDisplay>& OwnedFormDisplay() {
  static std::unique_ptr<TFormDisplay> form;
  return form;
}

std::unique_ptr<TFormDisplay> MakeDefaultFormDisplay() { return std::make_unique<TFormDisplay>(); }

// The intro colour of the course; the form reads it at its creation.
std::string& IntroColor() {
  // ShowIntro sets this before it makes the form, since FormCreate runs inside the constructor and
  // takes no arguments; it is set even when there is no video.
  static std::string color;
  return color;
}

}  // namespace

std::unique_ptr<TFormDisplay> (*MakeFormDisplay)() = &MakeDefaultFormDisplay;

// The pointer is cleared first, so FormDisplay never names a form that is being destroyed.
void FreeFormDisplay() {
  FormDisplay = nullptr;
  OwnedFormDisplay().reset();
}

TFormDisplay::TFormDisplay() : form_(platform::Gui().CreateForm("FormDisplay")) {
  platform::Form& form = *form_;
  form.SetCaption("Display");
  form.SetBorderStyle(platform::BorderStyle::None);
  form.SetStayOnTop(true);
  form.SetColor(platform::RgbColor(128, 128, 128));  // clGray
  Panel1 = &form.AddPanel("Panel1");
  Panel1->SetBounds({0, 0, kPanelWidth, kPanelHeight});
  Panel1->SetColor(platform::RgbColor(0, 0, 255));  // clBlue

  form.OnActivate = [this] { FormActivate(); };
  form.OnHide = [this] { FormHide(); };
  form.OnClick = [this] { FormClick(); };
  form.OnKeyDown = [this](int key, platform::KeyModifiers shift) { FormKeyDown(key, shift); };
  Panel1->OnClick = [this] { Panel1Click(); };
  // A one-shot timer: ShowIntro enables it after Show, and its first tick, about 10 ms later,
  // disables it again.
  front_timer_ = platform::Gui().CreateTimer();
  front_timer_->SetEnabled(false);
  front_timer_->SetInterval(10);
  front_timer_->OnTimer = [this] {
    front_timer_->SetEnabled(false);
    if (form_->Visible()) form_->BringToFront();
  };
  // Runs last, because it reads form_ for the colour and needs the form fully built.
  FormCreate();
}

TFormDisplay::~TFormDisplay() { FormDestroy(); }

std::unique_ptr<TMCISystem> TFormDisplay::NewPlayer() { return std::make_unique<TMCISystem>(); }

void TFormDisplay::FormCreate() {
  VideoPlayer = NewPlayer();
  SoundPlayer = NewPlayer();
  // The end of each video comes back here.
  VideoPlayer->OnNotify = [this](TMCISystem*) { NextItem(); };
  Items.clear();
  CurrentItem = 0;
  // The named colour is looked up with the form's current grey as the fallback, then turned into a
  // plain RGB value.
  if (!IntroColor().empty())
    form_->SetColor(platform::ColorToRGB(PhonVar.GetColorOption(IntroColor(), form_->GetColor())));
}

void TFormDisplay::FormDestroy() {
  // The callback is dropped before the player is freed, so a late notification cannot reach
  // NextItem on a form that is being destroyed.
  if (VideoPlayer) VideoPlayer->OnNotify = nullptr;
  VideoPlayer.reset();
  SoundPlayer.reset();
  Items.clear();
}

void TFormDisplay::ShowIntro(const std::string& Color, const std::string& VideoList, const std::string& Sound) {
  IntroColor() = Color;
  if (VideoList.empty()) return;
  // A second call frees the earlier intro and builds a fresh one.
  FreeFormDisplay();
  OwnedFormDisplay() = MakeFormDisplay();
  FormDisplay = OwnedFormDisplay().get();
  TFormDisplay& intro = *FormDisplay;
  // The options name files of the blank-pages folder: a name that climbs out of the course plays
  // nothing, as a missing file does, and the course's author is told.
  const auto blank_path = [](const std::string& name) {
    // An empty name yields an empty path and no console message.
    if (name.empty()) return std::string();
    const std::string folder = platform::Utf16ToCp1251(PhonVar.BlankPath(u""));
    // A name is refused, and comes back empty, when it does not resolve inside the course's
    // folders.
    const std::optional<std::string> path = CourseFilePath(folder, name, CourseFolders());
    if (!path) ConsoleError(RefusedFileMessage("the intro", name));
    return path.value_or(std::string());
  };
  // Kept even when empty; PlayCurrent checks that the file exists before it plays it.
  intro.SoundFile = blank_path(Sound);
  // The option names one video: the whole trimmed value.
  if (const std::string path = blank_path(Trim(VideoList)); platform::FileExists(path)) intro.AddItem(path);
  // Without a playable video the form stays built but hidden, so FormDisplay is still set.
  if (intro.Items.empty()) return;
  intro.Window().SetBounds(platform::Gui().Screen().work_area);
  intro.Window().Show();
  intro.front_timer_->SetEnabled(true);
}

void TFormDisplay::AddItem(const std::string& Path) { Items.push_back(Path); }

void TFormDisplay::FormActivate() {
  CenterPanel();
  if (started_) return;
  started_ = true;
  CurrentItem = 0;
  if (!Items.empty()) PlayCurrentOrClose();
}

// For example, a form 1920 x 1040 puts the 800 x 600 panel at left 560 and top 220; on a smaller
// screen the offsets go negative.
void TFormDisplay::CenterPanel() {
  Panel1->SetLeft((form_->Width() - Panel1->Width()) / 2);
  Panel1->SetTop((form_->Height() - Panel1->Height()) / 2);
}

void TFormDisplay::PlayCurrent() {
  const auto count = static_cast<std::int32_t>(Items.size());
  // The sound starts with the last item only; with the usual single video, CurrentItem 0 equals
  // count - 1 (0), so it plays with that video.
  if (CurrentItem == count - 1 && platform::FileExists(SoundFile)) {
    // The sound goes with the video; a sound that cannot be played only leaves it silent.
    try {
      PlaySound(SoundFile);
    } catch (const EMCIDeviceError& error) {
      ConsoleError("intro: " + error.Message());
    }
  }
  if (CurrentItem < count) PlayVideo(Items[static_cast<std::size_t>(CurrentItem)]);
}

void TFormDisplay::PlayCurrentOrClose() {
  try {
    PlayCurrent();
  } catch (const EMCIDeviceError& error) {
    ConsoleError("intro: " + error.Message());
    form_->Close();
  }
}

void TFormDisplay::PlayVideo(const std::string& Path) {
  TMCISystem& player = *VideoPlayer;
  player.SetFileName(Path);
  player.SetDeviceType(kMCIDeviceAVIVideo);
  // The display is set before Open and the rectangle after it, and notification is switched on
  // before Play so that the video's end reaches NextItem.
  player.SetDisplay(Panel1);
  player.Open();
  player.SetDisplayRect({0, 0, Panel1->ClientWidth(), Panel1->ClientHeight()});
  player.SetNotify(true);
  player.Play();
}

void TFormDisplay::PlaySound(const std::string& Path) {
  TMCISystem& player = *SoundPlayer;
  player.SetFileName(Path);
  player.Open();
  player.Play();
}

// With one item, CurrentItem becomes 1, which is not below 1, so the form closes.
void TFormDisplay::NextItem() {
  ++CurrentItem;
  if (CurrentItem < static_cast<std::int32_t>(Items.size())) {
    PlayCurrentOrClose();
  } else {
    form_->Close();
  }
}

void TFormDisplay::FormHide() {
  // Stopping the timer keeps it from bringing a hidden intro back to the front.
  front_timer_->SetEnabled(false);
  VideoPlayer->Close();
  SoundPlayer->Close();
  // The window below takes the keys again.
  platform::Form* main = platform::Gui().MainForm();
  if (main != nullptr && main != form_.get() && main->Visible()) main->BringToFront();
}

// Any click on the form or the panel, or any key, ends the intro early.
void TFormDisplay::FormClick() { form_->Close(); }

void TFormDisplay::Panel1Click() { form_->Close(); }

void TFormDisplay::FormKeyDown(int Key, platform::KeyModifiers Shift) {
  (void)Key, (void)Shift;
  form_->Close();
}
