/*
 * Tests the headless form and application backend. Forms come from HeadlessGui::CreateForm, and
 * their event callbacks are assigned as lambdas that record what fired. Modal dialogs and the main
 * loop are driven by scripts queued on the gui object: modal_scripts are consumed one per turn of
 * the modal loop, and loop_script runs once inside Run. Dispatch routes escaped exceptions to an
 * installed handler, or otherwise to the dialog backend set with SetDialogs, which is global state
 * that a test must restore.
 */
#include "platform/gui/form.h"

#include <gtest/gtest.h>

#include "platform/files/exception.h"
#include "platform/headless/headlessgui.h"

using platform::Rect;

namespace {

TEST(Form, ShowCentresInTheWorkAreaAndFiresShowAndActivate) {
  platform::HeadlessGui gui;
  // A work area of 1024x738 and a form of 800x598 give the centred origin ((1024-800)/2,
  // (738-598)/2) = (112, 70) checked below.
  gui.screen.work_area = {0, 0, 1024, 738};
  auto form = gui.CreateForm("Form1");
  EXPECT_FALSE(form->Visible());
  std::vector<std::string> events;
  form->OnShow = [&] { events.push_back("show"); };
  form->OnActivate = [&] { events.push_back("activate"); };
  form->OnHide = [&] { events.push_back("hide"); };
  form->SetBounds({0, 0, 800, 598});
  form->SetPosition(platform::FormPosition::DesktopCenter);
  form->Show();
  EXPECT_EQ(form->Bounds(), (Rect{112, 70, 800, 598}));
  // The event list below holds a single "show" and a single "activate", so a second Show fires
  // neither again.
  form->Show();  // already shown: only brought to the front
  form->Hide();
  EXPECT_EQ(events, (std::vector<std::string>{"show", "activate", "hide"}));
}

TEST(Form, MaximisedWindowCoversTheWorkAreaAndRestores) {
  platform::HeadlessGui gui;
  auto form = gui.CreateForm("Form1");
  form->SetBounds({10, 20, 300, 200});
  int resizes = 0;
  form->OnResize = [&] { ++resizes; };
  // Maximising and then restoring each fire OnResize once, hence the count of 2; Normal brings
  // back the bounds set before maximising.
  form->SetWindowState(platform::WindowState::Maximized);
  EXPECT_EQ(form->Bounds(), gui.screen.work_area);
  form->SetWindowState(platform::WindowState::Normal);
  EXPECT_EQ(form->Bounds(), (Rect{10, 20, 300, 200}));
  EXPECT_EQ(resizes, 2);
}

TEST(Form, CloseAsksCloseQueryAndClosingTheMainFormEndsTheLoop) {
  platform::HeadlessGui gui;
  auto main = gui.CreateForm("Form1");
  auto other = gui.CreateForm("FormBlank");
  gui.SetMainForm(main.get());
  bool allow = false;
  int closes = 0;
  main->OnCloseQuery = [&] { return allow; };
  main->OnClose = [&] { ++closes; };
  main->Show();
  other->Show();

  // Closing a form that is not the main form hides it but leaves the application running.
  EXPECT_TRUE(other->Close());
  EXPECT_FALSE(other->Visible());
  EXPECT_FALSE(gui.Terminated());

  // While OnCloseQuery answers false, Close returns false, the form stays visible and OnClose does
  // not run.
  EXPECT_FALSE(main->Close());
  EXPECT_TRUE(main->Visible());
  EXPECT_EQ(closes, 0);
  allow = true;
  // Once the query allows it, closing the main form runs OnClose once and terminates the gui.
  EXPECT_TRUE(main->Close());
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(gui.Terminated());
}

TEST(Form, RunShowsTheMainFormAndEndsWhenTheUserIsDone) {
  platform::HeadlessGui gui;
  auto main = gui.CreateForm("Form1");
  gui.SetMainForm(main.get());
  bool shown_in_loop = false;
  bool hidden = false;
  main->OnHide = [&] { hidden = true; };
  // loop_script runs inside Run, after the main form has been shown; when Run returns, the form
  // has been hidden and the gui is terminated.
  gui.loop_script = [&] { shown_in_loop = main->Visible(); };
  gui.Run();
  EXPECT_TRUE(shown_in_loop);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(gui.Terminated());
}

TEST(Form, TerminationBeforeTheLoopSkipsIt) {
  platform::HeadlessGui gui;
  auto main = gui.CreateForm("Form1");
  gui.SetMainForm(main.get());
  bool looped = false;
  gui.loop_script = [&] { looped = true; };
  // Terminating before Run means the loop script never runs and the main form is never shown.
  gui.Terminate();
  gui.Run();
  EXPECT_FALSE(looped);
  EXPECT_FALSE(main->Visible());
}

// The login form's pattern: its close button is refused until a button has set the result.
TEST(Form, ModalShowEndsWithTheResultTheScriptSets) {
  platform::HeadlessGui gui;
  auto login = gui.CreateForm("FormLogIn");
  int tag = 0;
  // The close query allows the close only after ButtonExit has set tag to 1, so a result set by
  // ButtonLogIn alone is refused.
  login->OnCloseQuery = [&] { return tag == 1; };
  auto& exit = login->AddButton("ButtonExit");
  exit.OnClick = [&] {
    tag = 1;
    login->SetModalResult(platform::mrCancel);
  };
  auto& enter = login->AddButton("ButtonLogIn");
  enter.OnClick = [&] { login->SetModalResult(platform::mrOk); };  // without the tag: refused

  // The first script clicks ButtonLogIn; its mrOk is refused, so the modal loop runs the second
  // script, whose ButtonExit click ends it with mrCancel.
  gui.modal_scripts.push_back([](platform::Form& form) { form.FindControl("ButtonLogIn")->Click(); });
  gui.modal_scripts.push_back([](platform::Form& form) {
    EXPECT_TRUE(form.Modal());
    EXPECT_TRUE(form.Visible());
    form.FindControl("ButtonExit")->Click();
  });
  EXPECT_EQ(login->ShowModal(), platform::mrCancel);
  EXPECT_FALSE(login->Visible());
  EXPECT_FALSE(login->Modal());
  EXPECT_TRUE(gui.modal_scripts.empty());
}

TEST(Form, ModalCloseButtonGivesCancelAndMissingAnswersAreTestFaults) {
  platform::HeadlessGui gui;
  auto dialog = gui.CreateForm("Dialog");
  // Closing a modal form with no result set gives mrCancel.
  gui.modal_scripts.push_back([](platform::Form& form) { form.Close(); });
  EXPECT_EQ(dialog->ShowModal(), platform::mrCancel);

  // With the script queue empty, ShowModal throws instead of waiting, and the form is left hidden
  // and not modal.
  EXPECT_THROW(dialog->ShowModal(), Exception);
  EXPECT_FALSE(dialog->Visible());
  EXPECT_FALSE(dialog->Modal());
  // A script that sets no result and does not close the form also makes ShowModal throw.
  gui.modal_scripts.push_back([](platform::Form&) {});
  EXPECT_THROW(dialog->ShowModal(), Exception);
}

TEST(Form, DispatchHandsEscapedErrorsToTheHandlerOrAMessageBox) {
  platform::HeadlessGui gui;
  auto boxes = std::make_shared<platform::ScriptedMessageBoxes>();
  platform::SetDialogs(boxes);
  // With no exception handler installed, the message of an escaped error is shown in an error-icon
  // message box.
  gui.Dispatch([] { throw Exception("Length data error!"); });
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].text, "Length data error!");
  EXPECT_EQ(boxes->shown[0].icon, platform::MessageIcon::Error);

  std::vector<std::string> reported;
  gui.SetExceptionHandler([&](const std::exception& error) { reported.push_back(error.what()); });
  gui.Dispatch([] { throw Exception("Head control error!"); });
  // A thrown value that is not a std::exception reaches the handler as "Unknown error".
  gui.Dispatch([] { throw 42; });
  EXPECT_EQ(reported, (std::vector<std::string>{"Head control error!", "Unknown error"}));

  // A reporter that fails itself still reaches the user.
  gui.SetExceptionHandler([](const std::exception&) { throw Exception("Disk full"); });
  // When the handler itself throws, the handler's own error is the one shown in a message box.
  gui.Dispatch([] { throw Exception("first"); });
  EXPECT_EQ(boxes->shown.back().text, "Disk full");
  // The dialog backend is global, so a fresh one is installed so that later tests do not see this
  // instance.
  platform::SetDialogs(std::make_shared<platform::ScriptedMessageBoxes>());
}

TEST(Form, GlobalBackendMustBeInstalled) {
  // Gui() throws while no backend is installed, and afterwards returns the installed instance.
  platform::SetGui(nullptr);
  EXPECT_THROW(platform::Gui(), Exception);
  auto gui = std::make_shared<platform::HeadlessGui>();
  platform::SetGui(gui);
  EXPECT_EQ(&platform::Gui(), gui.get());
  platform::SetGui(nullptr);
}

}  // namespace
