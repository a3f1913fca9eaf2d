// TForm1: the main window made and torn down with its panes and exercises, its layout, and the
// sounds the exercises ask for.
#include "app/main_window/main_window.h"

#include <algorithm>

#include "app/exercises/audio_choice.h"
#include "app/exercises/dictation.h"
#include "app/exercises/solving_times.h"
#include "app/exercises/typed_answers.h"
#include "app/exercises/word_listening.h"
#include "app/options/options.h"
#include "app/phonetics/phonetics_view.h"
#include "app/windows/console_window.h"
#include "app/windows/intro_screen.h"
#include "platform/files/pathmap.h"
#include "platform/files/textcodec.h"
#include "platform/gui/colors.h"
#include "platform/gui/gui.h"
#include "platform/gui/messagebox.h"

TForm1* Form1 = nullptr;

namespace {

template <class Exercise>
std::unique_ptr<TExercise> MakeExercise() {
  return std::make_unique<Exercise>();
}

// The main pane's exercises. The order is protocol: the main pane's chain offers a command to them
// in this order and the first that takes it ends the search, and Timer1 ticks them in this order.
// A new exercise is one row here.
constexpr TExerciseMaker kExerciseMakers[] = {
    {"dictation", MakeExercise<TPhonDict>},
    {"listening", MakeExercise<TPhonAudi>},
    {"typed answers", MakeExercise<TPhonEx1>},
    {"audio choice", MakeExercise<TPhonAudi_1>},
};

template <class Exercise>
Exercise* FindExercise(const std::vector<std::unique_ptr<TExercise>>& exercises) {
  for (const auto& exercise : exercises) {
    if (auto* found = dynamic_cast<Exercise*>(exercise.get())) return found;
  }
  return nullptr;
}

// The desktop colour that the splitter bar takes unless the options name one.
platform::Color SplitterDefaultColor() {
  return platform::ColorToRGB(platform::IdentToColor("clBackground").value_or(platform::clBlack));
}

}  // namespace

TForm1::TForm1() : form_(platform::Gui().CreateForm("Form1")) { CreateComponents(); }

TForm1::~TForm1() { FormDestroy(); }

void TForm1::CreateComponents() {
  platform::Form& form = *form_;
  form.SetCaption("FormMain");
  form.SetBorderStyle(platform::BorderStyle::SizeableToolWindow);
  form.SetBounds({0, 0, 792, 572});
  form.SetMinWindowSize(800, 598);
  form.SetPosition(platform::FormPosition::DesktopCenter);
  form.SetFont({"MS Sans Serif", 0, platform::kThemeColor});

  ActionMainMenuBar1 = &form.AddMenuBar("ActionMainMenuBar1");
  ActionMainMenuBar1->SetAlign(platform::Align::Top);
  ActionMainMenuBar1->SetHeight(24);
  ActionMainMenuBar1->SetFont({"Tahoma", 0, platform::kThemeColor});
  CreateActions();

  PanelMid = &form.AddPanel("PanelMid");
  PanelMid->SetAlign(platform::Align::Client);
  PanelStruct = &PanelMid->AddPanel("PanelStruct");
  PanelStruct->SetAlign(platform::Align::Left);
  PanelStruct->SetWidth(280);
  PanelStruct->SetMinSize(1, 0);
  SplitterV = &PanelMid->AddSplitter("SplitterV");
  SplitterV->SetAlign(platform::Align::Left);
  SplitterV->SetWidth(4);
  SplitterV->SetColor(SplitterDefaultColor());
  PanelWB = &PanelMid->AddPanel("PanelWB");
  PanelWB->SetAlign(platform::Align::Client);
  PanelTop = &PanelWB->AddPanel("PanelTop");
  PanelTop->SetAlign(platform::Align::Top);
  PanelTop->SetHeight(89);
  Panel1 = &PanelWB->AddPanel("Panel1");
  Panel1->SetAlign(platform::Align::Client);

  Timer1 = platform::Gui().CreateTimer();
  Timer1->SetInterval(100);
  Timer1->OnTimer = [this] { Timer1Timer(); };
  SolveTimer = platform::Gui().CreateTimer();
  SolveTimer->SetInterval(1000);
  SolveTimer->OnTimer = [this] { SolveTimerTimer(); };

  form.OnShow = [this] { FormShow(); };
  form.OnHide = [this] { FormHide(); };
  form.OnResize = [this] { FormResize(); };
}

// The panes are made once the course fonts are in: the browser's web process reads the fonts
// it may use when it starts.
void TForm1::CreateBrowsers() {
  if (WebBrowser1 != nullptr) return;
  WebBrowser2 = &PanelStruct->AddBrowser("WebBrowser2");
  WebBrowser2->SetAlign(platform::Align::Client);
  WebBrowser3 = &PanelTop->AddBrowser("WebBrowser3");
  WebBrowser3->SetAlign(platform::Align::Client);
  WebBrowser1 = &Panel1->AddBrowser("WebBrowser1");
  WebBrowser1->SetAlign(platform::Align::Client);
  // Each pane holds exactly the navigations its own chain takes; the others go on as usual.
  WebBrowser1->IsPageCommand = [this](std::u16string_view url) { return IsPaneCommandUrl(kTextPane, url); };
  WebBrowser2->IsPageCommand = [this](std::u16string_view url) { return IsPaneCommandUrl(kMenuPane, url); };
  WebBrowser3->IsPageCommand = [this](std::u16string_view url) { return IsPaneCommandUrl(kTopPane, url); };
  WebBrowser1->OnBeforeNavigate = [this](platform::NavigateEvent& event) { WebBrowser1BeforeNavigate2(event); };
  WebBrowser2->OnBeforeNavigate = [this](platform::NavigateEvent& event) { WebBrowser2BeforeNavigate2(event); };
  WebBrowser3->OnBeforeNavigate = [this](platform::NavigateEvent& event) { WebBrowser3BeforeNavigate2(event); };
  WebBrowser1->OnDocumentComplete = [this](const std::u16string& url) { WebBrowser1DocumentComplete(url); };
  WebBrowser1->OnCommandStateChange = [this](platform::BrowserCommand command, bool enable) {
    WebBrowser1CommandStateChange(command, enable);
  };
}

std::unique_ptr<TPhonView> TForm1::NewPhonView() { return std::make_unique<TPhonView>(); }
std::unique_ptr<TExercise> TForm1::NewExercise(const TExerciseMaker& Maker) { return Maker.make(); }

TPhonDict* TForm1::PhonDict() const { return FindExercise<TPhonDict>(Exercises); }
TPhonAudi* TForm1::PhonAudi() const { return FindExercise<TPhonAudi>(Exercises); }
TPhonEx1* TForm1::PhonEx1() const { return FindExercise<TPhonEx1>(Exercises); }
TPhonAudi_1* TForm1::PhonAudi_1() const { return FindExercise<TPhonAudi_1>(Exercises); }

void TForm1::ShowIntro() { TFormDisplay::ShowIntro(PhonVar.ShowColor, PhonVar.ShowAVI, PhonVar.ShowSound); }

void TForm1::FormCreate() {
  ActionMainMenuBar1->SetVisible(PhonVar.ShowMenu);
  SolveStore = std::make_unique<TSaveState>();
  if (!CheckRequiredFiles()) {
    // This is the main window: closing it ends the program before its message loop starts.
    FailStart();
    form_->Close();
    return;
  }
  ShowIntro();
  DebugWindowUnlocked = false;
  if (PhonVar.EraseStat) {
    if (const std::string kept = PhonVar.EraseTempStat(); !kept.empty()) ConsoleError(kept);
  }
  LoadCourseFonts();
  CreateBrowsers();
  View = NewPhonView();
  TextIndex = -1;
  MenuIndex = -1;
  TopIndex = -1;
  AutoPlayOn = false;
  AutoCountdown = 0;
  PendingFindWord.clear();
  SolveKey = -1;
  LoadStructFile();
  LoadSoundBase(PhonVar.LangDef);
  PhonVar.CurLang.clear();
  if (!PhonVar.LangDef.empty()) PhonVar.CurLang = "'" + PhonVar.LangDef + "'";
  // The window keeps its frame (caption, close button) so that it can be moved and closed
  // under any desktop; only a maximised window goes without, as "#_maximize" makes it.
  if (PhonVar.FullScreen) HideCaption();
  ApplyLayout();
  WireExercises();
  LoadTopPage();
}

// Every exercise is offered the same: the main pane and the callbacks; each keeps what it uses.
void TForm1::WireExercises() {
  TExerciseHost host;
  host.Browser = WebBrowser1;
  host.OnPlay = [this](void* sender, const std::string& name, std::int32_t id) { ExercisePlay(sender, name, id); };
  host.OnRepeat = [this](void* sender) { ExerciseRepeat(sender); };
  host.OnGetSound = [this](void* sender, const std::string& name, std::int32_t index, TSoundRec& rec) {
    return ExerciseGetSound(sender, name, index, rec);
  };
  for (const TExerciseMaker& maker : kExerciseMakers) {
    Exercises.push_back(NewExercise(maker));
    Exercises.back()->Attach(host);
  }
}

void TForm1::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // The exercises go in the reverse order of their making.
  while (!Exercises.empty()) Exercises.pop_back();
  View.reset();
  StructLines.reset();
  FreeSoundBase();
  UnloadCourseFonts();
}

void TForm1::FormShow() { Timer1->SetEnabled(true); }

void TForm1::FormHide() {
  StopAuto();
  StopPlayback();
  Timer1->SetEnabled(false);
}

void TForm1::FormResize() {
  CallScript(kTextPane, PhonVar.FormResize, "");
  CallScript(kMenuPane, PhonVar.FormResizeN, "");
}

void TForm1::LoadCourseFonts() {
  if (PhonVar.LoadFontsOption) PhonVar.LoadFonts(PhonVar.FontFile96, PhonVar.FontFile120);
  form_->SetCaption(PhonVar.TopTitle);
}

void TForm1::UnloadCourseFonts() {
  if (PhonVar.LoadFontsOption) PhonVar.UnloadFonts(PhonVar.FontFile96, PhonVar.FontFile120);
}

void TForm1::ApplyLayout() {
  form_->SetWindowState(PhonVar.FullScreen ? platform::WindowState::Maximized : platform::WindowState::Normal);
  // Sizes from the options are clamped to the window (the screen's work area for a maximised one,
  // which the desktop may not have granted yet): every pane keeps a visible part, and no size
  // adds up beyond what a window can hold.
  const platform::Rect area = platform::Gui().Screen().work_area;
  const bool maximised = PhonVar.FullScreen && area.width > 0 && area.height > 0;
  const int width = maximised ? area.width : form_->ClientWidth();
  int height = maximised ? area.height : form_->ClientHeight();
  if (ActionMainMenuBar1->Visible()) height -= ActionMainMenuBar1->Height();
  constexpr int kVisiblePart = 32;
  if (PhonVar.VSplitterSize != -1) {
    SplitterV->SetWidth(std::clamp(PhonVar.VSplitterSize, 0, std::max(0, width - 2 * kVisiblePart)));
  }
  if (PhonVar.StructWidth != -1) {
    PanelStruct->SetWidth(std::clamp(PhonVar.StructWidth, 1, std::max(1, width - SplitterV->Width() - kVisiblePart)));
  }
  if (PhonVar.TopHeight != -1) {
    PanelTop->SetHeight(std::clamp(PhonVar.TopHeight, 1, std::max(1, height - kVisiblePart)));
  }
  if (!PhonVar.VSplitterColor.empty()) {
    SplitterV->SetColor(platform::ColorToRGB(
        PhonVar.GetColorOption(PhonVar.VSplitterColor, SplitterV->GetColor(), "/Layout/VSplitterColor")));
  }
}

void TForm1::HideCaption() { form_->SetCaptionBar(false); }

void TForm1::ShowCaption() {
  form_->SetCaptionBar(true);
  FormResize();
}

void TForm1::ToggleMaximize() {
  if (form_->GetWindowState() != platform::WindowState::Maximized) {
    HideCaption();
    form_->SetWindowState(platform::WindowState::Maximized);
  } else {
    ShowCaption();
    form_->SetWindowState(platform::WindowState::Normal);
  }
}

void TForm1::StopPlayback() {
  if (!View) return;
  if (View->IsMCIActive()) {
    View->StopRecord();
  } else {
    View->StopPlay();
  }
}

void TForm1::PlaySoundByName(const std::string& Name, std::int32_t Id) {
  if (!View) return;
  View->PlaySound(Name, Id);
  AutoCountdown = View->ModelDuration / 100 + 2;
}

void TForm1::ReplayModel() {
  if (View) View->RePlayModel();
}

void TForm1::ReplayUser() {
  if (View) View->RePlayUser();
}

void TForm1::ExercisePlay(void* Sender, const std::string& Name, std::int32_t Id) {
  (void)Sender;
  PlaySoundByName(Name, Id);
}

void TForm1::ExerciseRepeat(void* Sender) {
  (void)Sender;
  ReplayModel();
}

std::int32_t TForm1::ExerciseGetSound(void* Sender, const std::string& Name, std::int32_t Index, TSoundRec& Rec) {
  (void)Sender;
  if (!View) return -1;
  return View->GetSoundRecord(Name, Index, Rec);
}

void TForm1::WebBrowser1DocumentComplete(const std::u16string& URL) {
  (void)URL;
  StopAuto();
  StopPlayback();
}

void TForm1::WebBrowser1CommandStateChange(platform::BrowserCommand Command, bool Enable) {
  switch (Command) {
    case platform::BrowserCommand::NavigateForward: CanGoForward = Enable; break;
    case platform::BrowserCommand::NavigateBack: CanGoBack = Enable; break;
  }
}
