// Windows, controls, timers and dialogs of the desktop backend.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gtktest.h"
#include "platform/gtk/gtkgui.h"
#include "platform/gtk/gtkmessagebox.h"

namespace {

// Reaches the GTK widget behind a platform control; dynamic_cast on a reference throws
// std::bad_cast when the control is not a NativeControl. For the console, Outer() is a bin whose
// child is the text view, as the console test relies on.
GtkWidget* NativeOf(platform::Control& control) { return dynamic_cast<platform::gtk::NativeControl&>(control).Outer(); }

TEST(GtkGui, ScreenHasAWorkAreaAndResolution) {
  // Only sanity bounds are checked, since the values depend on the display the tests run on; the
  // work area must fit inside the screen's width.
  const platform::ScreenInfo screen = platform::Gui().Screen();
  EXPECT_GT(screen.width, 0);
  EXPECT_GT(screen.height, 0);
  EXPECT_GT(screen.work_area.width, 0);
  EXPECT_LE(screen.work_area.width, screen.width);
  EXPECT_GT(screen.pixels_per_inch, 0);
}

TEST(GtkGui, TimersTickFromTheMainLoop) {
  auto timer = platform::Gui().CreateTimer();
  int ticks = 0;
  timer->SetInterval(20);
  // The handler turns its own timer off on the third tick; the Pump below then runs the loop
  // another 100 ms to show that no fourth tick arrives after SetEnabled(false).
  timer->OnTimer = [&] {
    if (++ticks == 3) timer->SetEnabled(false);
  };
  timer->SetEnabled(true);
  ASSERT_TRUE(gtktest::WaitFor([&] { return ticks == 3; }, 5000));
  gtktest::Pump(100);
  EXPECT_EQ(ticks, 3);
  // A timer that destroys itself in its tick.
  auto once = platform::Gui().CreateTimer();
  bool fired = false;
  once->SetInterval(10);
  // Releasing once inside its own handler destroys the timer in the middle of its tick; the test
  // passes only if the backend survives that and the tick is still seen.
  once->OnTimer = [&] {
    fired = true;
    once.reset();
  };
  once->SetEnabled(true);
  EXPECT_TRUE(gtktest::WaitFor([&] { return fired; }, 5000));
}

TEST(GtkGui, WindowsFollowTheModelLayoutAndReportResizes) {
  auto form = platform::Gui().CreateForm("Form1");
  form->SetCaption("\xCA\xF3\xF0\xF1");  // "Курс" in Windows-1251
  form->SetBounds({10, 10, 600, 400});
  // Aligned children are laid out in the order they are added: the left panel 200 wide, then the
  // 4-wide splitter, and the client panel takes what is left.
  auto& left = form->AddPanel("PanelStruct");
  left.SetWidth(200);
  left.SetAlign(platform::Align::Left);
  left.SetColor(platform::RgbColor(0x44, 0x44, 0x66));
  auto& splitter = form->AddSplitter("SplitterV");
  splitter.SetWidth(4);
  splitter.SetAlign(platform::Align::Left);
  auto& client = form->AddPanel("PanelWB");
  client.SetAlign(platform::Align::Client);
  auto& button = client.AddButton("Button1");
  button.SetCaption("&Clear");
  button.SetBounds({10, 10, 80, 30});
  int resizes = 0;
  form->OnResize = [&] { ++resizes; };
  form->Show();
  // The caption is given as single-byte encoded bytes, and the window title must come back as the
  // UTF-8 text GTK shows.
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(NativeOf(*form))), "Курс");
  // The client panel's width is 600 - 200 - 4 = 396; the test waits because GTK allocates sizes
  // only after Show, from the main loop.
  ASSERT_TRUE(gtktest::WaitFor([&] { return gtk_widget_get_allocated_width(NativeOf(client)) == 396; }));
  GtkAllocation place;
  gtk_widget_get_allocation(NativeOf(button), &place);
  // Button bounds are relative to the client panel, which starts at 200 + 4 = 204, so the button's
  // x is 214 while its width stays 80.
  EXPECT_EQ(place.x, 204 + 10);
  EXPECT_EQ(place.width, 80);

  gtk_window_resize(GTK_WINDOW(NativeOf(*form)), 700, 450);
  // gtk_window_resize only asks for a new size, so the model's Width and Height are polled until
  // it arrives; that also fires OnResize.
  ASSERT_TRUE(gtktest::WaitFor([&] { return form->Width() == 700 && form->Height() == 450; }));
  EXPECT_GT(resizes, 0);
  // The model's client width is 700 - 200 - 4 = 496 as soon as the form has its new size, while
  // the widget's allocation may lag and is waited for below.
  EXPECT_EQ(client.Width(), 496);
  ASSERT_TRUE(gtktest::WaitFor([&] { return gtk_widget_get_allocated_width(NativeOf(client)) == 496; }));

  // Dragging the splitter by 50 widens the left panel before it from 200 to 250, both in the model
  // at once and in the widget after the next allocation.
  splitter.DragBy(50);
  EXPECT_EQ(left.Width(), 250);
  EXPECT_TRUE(gtktest::WaitFor([&] { return gtk_widget_get_allocated_width(NativeOf(left)) == 250; }));

  int clicks = 0;
  button.OnClick = [&] { ++clicks; };
  // Emitting the widget's clicked signal stands for a user click and must reach OnClick
  // synchronously.
  gtk_button_clicked(GTK_BUTTON(NativeOf(button)));
  EXPECT_EQ(clicks, 1);
}

TEST(GtkGui, EditsAndComboBoxesMirrorTheirWidgets) {
  auto form = platform::Gui().CreateForm("FormLogIn");
  form->SetBounds({0, 0, 353, 227});
  auto& edit = form->AddEdit("EditPassWord");
  edit.SetBounds({10, 10, 200, 24});
  edit.SetPassword(true);
  int changes = 0;
  edit.OnChange = [&] { ++changes; };
  // SetText converts the bytes to UTF-8 for the widget and fires OnChange exactly once.
  edit.SetText("\xEF\xE0\xF0\xEE\xEB\xFC");  // "пароль"
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(NativeOf(edit))), "пароль");
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(NativeOf(edit))));
  EXPECT_EQ(changes, 1);
  // A change made on the widget itself shows up in Text(); the count is only bounded below because
  // one replacement through the widget may report more than one change.
  gtk_entry_set_text(GTK_ENTRY(NativeOf(edit)), "Tundra");  // the user types
  EXPECT_EQ(edit.Text(), "Tundra");
  EXPECT_GE(changes, 2);

  auto& combo = form->AddComboBox("CBUserName");
  combo.SetBounds({10, 40, 200, 24});
  combo.AddItem("Anna");
  combo.AddItem("\xC1\xEE\xF0\xE8\xF1");
  int picks = 0;
  combo.OnChange = [&] { ++picks; };
  // Setting the index from code fires no OnChange, while a pick made on the widget fires it once
  // and updates ItemIndex and Text, which returns the bytes as they were added.
  combo.SetItemIndex(0);
  EXPECT_EQ(picks, 0);
  gtk_combo_box_set_active(GTK_COMBO_BOX(NativeOf(combo)), 1);  // the user picks
  EXPECT_EQ(combo.ItemIndex(), 1);
  EXPECT_EQ(combo.Text(), "\xC1\xEE\xF0\xE8\xF1");
  EXPECT_EQ(picks, 1);

  auto& console = form->AddConsole("RichEdit1");
  console.SetAlign(platform::Align::Client);
  console.SetColor(6702148);
  console.SetFont({"Tahoma", 13, platform::RgbColor(255, 255, 255)});
  // Each line takes its own colour; lines are joined with a newline and no trailing one, as the
  // buffer text below shows, and Clear empties the buffer completely.
  console.AddLine("1> Test: com_replaymodel", platform::RgbColor(255, 255, 255));
  console.AddLine("2> Error: x", platform::RgbColor(255, 0, 0));
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(NativeOf(console)));
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  EXPECT_STREQ(text, "1> Test: com_replaymodel\n2> Error: x");
  g_free(text);
  console.Clear();
  EXPECT_EQ(gtk_text_buffer_get_char_count(buffer), 0);
}

// The action shortcuts work from the keyboard's Latin layout, menu or not.
TEST(GtkGui, ShortcutsRunActions) {
  auto form = platform::Gui().CreateForm("Form1");
  form->SetBounds({0, 0, 300, 200});
  int runs = 0;
  auto& action = form->AddAction("ShowDebugWindow");
  action.shortcut = *platform::Shortcut::Parse("Ctrl+D");
  action.OnExecute = [&] { ++runs; };
  auto& menu = form->AddMenuBar("ActionMainMenuBar1");
  menu.SetHeight(24);
  menu.SetAlign(platform::Align::Top);
  menu.AddMenu("&Other", {{&action, "&ShowDebugWindow"}});
  form->Show();
  ASSERT_TRUE(gtktest::WaitFor([&] { return gtk_widget_get_realized(NativeOf(*form)); }));

  // The hardware keycode of the Latin d is looked up on the current keymap, so the synthetic event
  // carries the keycode a real press of that key would.
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(keymap, GDK_KEY_d, &keys, &count));
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // The window gets its own reference because gdk_event_free releases the event's window.
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(NativeOf(*form))));
  event->key.keyval = GDK_KEY_d;
  event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  event->key.state = GDK_CONTROL_MASK;
  g_free(keys);
  gboolean handled = FALSE;
  // Ctrl+D is consumed by the form and runs the action once; the same key without Ctrl is left
  // unhandled and runs nothing.
  g_signal_emit_by_name(NativeOf(*form), "key-press-event", event, &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(runs, 1);
  event->key.state = 0;
  g_signal_emit_by_name(NativeOf(*form), "key-press-event", event, &handled);
  EXPECT_FALSE(handled);
  EXPECT_EQ(runs, 1);
  gdk_event_free(event);

  // The menu item runs it too.
  GList* tops = gtk_container_get_children(GTK_CONTAINER(NativeOf(menu)));
  // The bar's first top item is the Other menu; activating the first entry of its submenu must run
  // the action a second time without any key.
  GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(tops->data));
  GList* items = gtk_container_get_children(GTK_CONTAINER(submenu));
  gtk_menu_item_activate(GTK_MENU_ITEM(items->data));
  g_list_free(items);
  g_list_free(tops);
  EXPECT_EQ(runs, 2);
}

// Answers the next dialog that appears: the response, and the text for an input box.
void AnswerNextDialog(int response, const char* text = nullptr) {
  // Answer lives on the heap so the timeout can read it after AnswerNextDialog returns; the
  // destroy notify deletes it once the source is removed.
  struct Answer {
    int response;
    std::string text;
  };
  // The timeout is set up before the blocking dialog call, so it fires from inside the dialog's
  // nested loop, polling every 50 ms until a visible dialog exists.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 50,
      [](gpointer data) -> gboolean {
        auto* answer = static_cast<Answer*>(data);
        GList* windows = gtk_window_list_toplevels();
        GtkWidget* dialog = nullptr;
        // The last visible GtkDialog among the top-level windows is the one answered.
        for (GList* item = windows; item != nullptr; item = item->next) {
          if (GTK_IS_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            dialog = GTK_WIDGET(item->data);
        }
        g_list_free(windows);
        if (dialog == nullptr) return G_SOURCE_CONTINUE;
        GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
        GList* children = gtk_container_get_children(GTK_CONTAINER(area));
        // Only entries placed directly in the content area get the text; a message box has none,
        // so its text goes unused.
        for (GList* child = children; child != nullptr; child = child->next) {
          if (GTK_IS_ENTRY(child->data)) gtk_entry_set_text(GTK_ENTRY(child->data), answer->text.c_str());
        }
        g_list_free(children);
        gtk_dialog_response(GTK_DIALOG(dialog), answer->response);
        return G_SOURCE_REMOVE;
      },
      new Answer{response, text != nullptr ? text : ""}, [](gpointer data) { delete static_cast<Answer*>(data); });
}

TEST(GtkGui, MessageAndInputBoxesAnswer) {
  AnswerNextDialog(platform::mrNo);
  EXPECT_EQ(platform::Dialogs().Show("\xC2\xFB\xE9\xF2\xE8?", "Error", platform::MessageButtons::YesNo,
                                     platform::MessageIcon::Question),
            platform::mrNo);
  // Closing the box from its frame, reported as the delete-event response, answers Cancel for an
  // OkCancel box.
  AnswerNextDialog(GTK_RESPONSE_DELETE_EVENT);
  EXPECT_EQ(platform::Dialogs().Show("x", "y", platform::MessageButtons::OkCancel, platform::MessageIcon::None),
            platform::mrCancel);
  std::string value;
  AnswerNextDialog(GTK_RESPONSE_OK, "Tundra");
  EXPECT_TRUE(
      platform::Dialogs().InputQuery("\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0", "\xC2\xE2\xE5\xE4\xE8\xF2\xE5", value, true));
  EXPECT_EQ(value, "Tundra");
  // A cancelled input box returns false and leaves value as it was, whatever was typed.
  AnswerNextDialog(GTK_RESPONSE_CANCEL, "ignored");
  EXPECT_FALSE(platform::Dialogs().InputQuery("c", "p", value, false));
  EXPECT_EQ(value, "Tundra");
}

// Whether a box of the program is on the screen.
bool ADialogIsShown() {
  GList* windows = gtk_window_list_toplevels();
  bool shown = false;
  for (GList* item = windows; item != nullptr; item = item->next) {
    shown = shown || (GTK_IS_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)));
  }
  g_list_free(windows);
  return shown;
}

// A quit request (a signal, the session's end) while a box is open ends the box's loop with the
// box's closed answer, and boxes and modal forms asked for afterwards end at once: nobody has to
// click anything for the program to end. A backend of its own, as the request holds for good.
TEST(GtkGui, AQuitRequestEndsTheOpenBoxAndAnswersLaterOnesAtOnce) {
  int argc = 0;
  char** argv = nullptr;
  // A separate backend is installed because the quit request stays in effect for the backend that
  // received it.
  platform::SetGui(platform::CreateDesktopGui(argc, argv));
  auto main = platform::Gui().CreateForm("Form1");
  main->SetBounds({0, 0, 200, 100});
  platform::Gui().SetMainForm(main.get());
  main->Show();
  // Once the box is on screen, the timeout requests a quit from inside the box's loop, standing
  // for a signal or the session's end.
  g_timeout_add(
      50,
      [](gpointer) -> gboolean {
        if (!ADialogIsShown()) return G_SOURCE_CONTINUE;
        platform::Gui().RequestQuit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  EXPECT_EQ(platform::Dialogs().Show("x", "y", platform::MessageButtons::OkCancel, platform::MessageIcon::None),
            platform::mrCancel);
  // The quit closes the box, marks the backend terminated and hides the main form.
  EXPECT_FALSE(ADialogIsShown());
  EXPECT_TRUE(platform::Gui().QuitRequested());
  EXPECT_TRUE(platform::Gui().Terminated());
  EXPECT_FALSE(main->Visible());

  // After the quit, boxes are answered at once without being shown: No for YesNo, false with value
  // unchanged for an input box, Cancel for a modal form.
  EXPECT_EQ(platform::Dialogs().Show("x", "y", platform::MessageButtons::YesNo, platform::MessageIcon::None),
            platform::mrNo);
  std::string value = "kept";
  EXPECT_FALSE(platform::Dialogs().InputQuery("c", "p", value, true));
  EXPECT_EQ(value, "kept");
  auto modal = platform::Gui().CreateForm("FormLogIn");
  modal->SetBounds({0, 0, 100, 50});
  EXPECT_EQ(modal->ShowModal(), platform::mrCancel);
  EXPECT_FALSE(ADialogIsShown());
  // The forms are released before the shared backend and a fresh set of message boxes are put
  // back, so they go while the backend that made them is still installed.
  modal.reset();
  main.reset();
  platform::SetGui(gtktest::SharedGui());
  platform::SetDialogs(std::make_shared<platform::gtk::GtkMessageBoxes>());
}

TEST(GtkGui, ModalFormsEndWithTheirResult) {
  auto dialog = platform::Gui().CreateForm("FormLogIn");
  dialog->SetBounds({0, 0, 353, 227});
  dialog->SetPosition(platform::FormPosition::DesktopCenter);
  dialog->SetBorderStyle(platform::BorderStyle::Dialog);
  auto& exit = dialog->AddButton("ButtonExit");
  exit.SetBounds({250, 190, 90, 28});
  exit.SetCaption("Exit");
  exit.OnClick = [&] { dialog->SetModalResult(platform::mrCancel); };
  // The click is sent from a timeout because ShowModal blocks in its own loop; the exit button's
  // OnClick sets the modal result, which ends that loop.
  g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        gtk_button_clicked(GTK_BUTTON(data));
        return G_SOURCE_REMOVE;
      },
      NativeOf(exit));
  EXPECT_EQ(dialog->ShowModal(), platform::mrCancel);
  EXPECT_FALSE(dialog->Visible());
  // Ending the modal loop hides both the form in the model and its GTK window.
  EXPECT_FALSE(gtk_widget_get_visible(NativeOf(*dialog)));
}

TEST(GtkGui, ClosingTheMainFormEndsTheLoop) {
  auto main = platform::Gui().CreateForm("Form1");
  main->SetBounds({0, 0, 200, 100});
  platform::Gui().SetMainForm(main.get());
  bool hidden = false;
  main->OnHide = [&] { hidden = true; };
  // Close runs from inside Run; closing the main form fires OnHide and ends the loop, so Run
  // returns.
  g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        static_cast<platform::Form*>(data)->Close();
        return G_SOURCE_REMOVE;
      },
      main.get());
  platform::Gui().Run();
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(platform::Gui().Terminated());
  // The main form is cleared from the backend before it is destroyed at the end of the test, so
  // the backend keeps no pointer to it for later tests.
  platform::Gui().SetMainForm(nullptr);
}

// The main window has a frame with its caption and a close button under any desktop, and the
// close button ends the program as closing the main form does.
TEST(GtkGui, TheMainWindowHasAFrameWhoseCloseButtonEndsTheLoop) {
  auto main = platform::Gui().CreateForm("Form1");
  main->SetBorderStyle(platform::BorderStyle::SizeableToolWindow);
  main->SetCaption("Course");
  main->SetBounds({0, 0, 200, 100});
  GtkWindow* window = GTK_WINDOW(NativeOf(*main));
  // Even a sizeable tool window gets a decorated, deletable frame with its caption; SetCaptionBar
  // switches the decoration off and on again.
  EXPECT_TRUE(gtk_window_get_decorated(window));
  EXPECT_TRUE(gtk_window_get_deletable(window));
  EXPECT_STREQ(gtk_window_get_title(window), "Course");
  main->SetCaptionBar(false);
  EXPECT_FALSE(gtk_window_get_decorated(window));
  main->SetCaptionBar(true);
  EXPECT_TRUE(gtk_window_get_decorated(window));

  platform::Gui().SetMainForm(main.get());
  main->Show();
  // The close is sent only once the window is mapped on screen.
  ASSERT_TRUE(gtktest::WaitFor([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) != FALSE; }));
  gtk_window_close(window);  // as the frame's close button does
  // Closing the main window through GTK hides the form and terminates the backend, as Close on the
  // main form does.
  EXPECT_TRUE(gtktest::WaitFor([&] { return !main->Visible(); }));
  EXPECT_TRUE(platform::Gui().Terminated());
  platform::Gui().SetMainForm(nullptr);
}

}  // namespace
