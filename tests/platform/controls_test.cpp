/*
 * Exercises the platform controls on the headless GUI. A form lays out its docked children as they
 * are added and after every change of size, alignment or visibility, so the tests only read bounds
 * back. Splitters resize the control docked before them on their side, within pane limits. Further
 * tests cover the state of edit boxes, combo boxes and the console, the RGB colour layout,
 * shortcut parsing and printing, and how a form's key presses reach actions or fall through to its
 * OnKeyDown handler.
 */
#include "platform/gui/controls.h"

#include <gtest/gtest.h>

#include "platform/headless/headlessgui.h"

using platform::Align;
using platform::Rect;

namespace {

// The form is made from the gui in its initializer, so the gui must be declared first; the form is
// then also destroyed before the gui.
struct LayoutFixture : ::testing::Test {
  platform::HeadlessGui gui;
  std::unique_ptr<platform::Form> form = gui.CreateForm("Form");
};

// The main window's layout: a menu bar on top, a left column behind a splitter, and on the
// right a top strip over the main area.
TEST_F(LayoutFixture, DockedControlsShareTheClientAreaInAlignOrder) {
  // Bounds are left, top, width and height; a child's bounds are relative to its parent.
  form->SetBounds({0, 0, 800, 600});
  auto& menu = form->AddMenuBar("Menu");
  menu.SetHeight(24);
  menu.SetAlign(Align::Top);
  auto& middle = form->AddPanel("PanelMid");
  middle.SetAlign(Align::Client);
  auto& column = middle.AddPanel("PanelStruct");
  column.SetWidth(280);
  column.SetAlign(Align::Left);
  auto& splitter = middle.AddSplitter("SplitterV");
  splitter.SetWidth(4);
  splitter.SetAlign(Align::Left);
  auto& right = middle.AddPanel("PanelWB");
  right.SetAlign(Align::Client);
  auto& top = right.AddPanel("PanelTop");
  top.SetHeight(89);
  top.SetAlign(Align::Top);
  auto& main = right.AddPanel("Panel1");
  main.SetAlign(Align::Client);
  auto& bottom = right.AddPanel("Status");
  bottom.SetHeight(10);
  bottom.SetAlign(Align::Bottom);

  // The menu takes 24 from the top and the middle panel the other 576; in the middle, the column
  // takes 0 to 280, the splitter 280 to 284 and the right panel the remaining 516.
  EXPECT_EQ(menu.Bounds(), (Rect{0, 0, 800, 24}));
  EXPECT_EQ(middle.Bounds(), (Rect{0, 24, 800, 576}));
  EXPECT_EQ(column.Bounds(), (Rect{0, 0, 280, 576}));
  EXPECT_EQ(splitter.Bounds(), (Rect{280, 0, 4, 576}));
  EXPECT_EQ(right.Bounds(), (Rect{284, 0, 516, 576}));
  EXPECT_EQ(top.Bounds(), (Rect{0, 0, 516, 89}));
  // The status strip sits at 576 − 10 = 566, inside the right panel.
  EXPECT_EQ(bottom.Bounds(), (Rect{0, 566, 516, 10}));
  // Client-filling controls take what the others leave, whenever they were added.
  EXPECT_EQ(main.Bounds(), (Rect{0, 89, 516, 477}));

  // Resizing the window, hiding the menu and changing the column all move the rest.
  form->SetBounds({0, 0, 1000, 700});
  menu.SetVisible(false);
  column.SetWidth(300);
  // A hidden menu takes no space, so the middle panel gets the whole 700.
  EXPECT_EQ(middle.Bounds(), (Rect{0, 0, 1000, 700}));
  EXPECT_EQ(right.Bounds(), (Rect{304, 0, 696, 700}));
  // 700 − 89 for the top strip − 10 for the status strip leaves 601.
  EXPECT_EQ(main.Bounds(), (Rect{0, 89, 696, 601}));
  EXPECT_EQ(form->FindControl("Panel1"), &main);
  EXPECT_EQ(form->FindControl("nothing"), nullptr);

  // A window smaller than the docked parts leaves the rest empty, never negative.
  form->SetBounds({0, 0, 200, 50});
  // Column and splitter need 304 of the 200 pixels, and the strips need 99 of the 50, so both
  // sizes clamp to 0.
  EXPECT_EQ(main.Width(), 0);
  EXPECT_EQ(main.Height(), 0);
}

TEST_F(LayoutFixture, SplitterResizesTheControlBeforeItWithinLimits) {
  form->SetBounds({0, 0, 500, 300});
  auto& left = form->AddPanel("Left");
  left.SetWidth(200);
  left.SetMinSize(1, 0);
  left.SetAlign(Align::Left);
  auto& splitter = form->AddSplitter("Splitter");
  splitter.SetWidth(4);
  splitter.SetAlign(Align::Left);
  auto& client = form->AddPanel("Client");
  client.SetAlign(Align::Client);
  // The splitter resizes the control docked just before it on the same side.
  ASSERT_EQ(splitter.ResizedControl(), &left);

  struct Case {
    int delta;
    int width_after;
  };
  // 500 - 4 for the bar leaves 496 for the two panes; each keeps 30.
  const Case cases[] = {{50, 250}, {-100, 150}, {-1000, 30}, {1000, 466}, {0, 466}};
  for (const Case& c : cases) {
    splitter.DragBy(c.delta);
    EXPECT_EQ(left.Width(), c.width_after) << "drag by " << c.delta;
    EXPECT_EQ(client.Left(), left.Width() + 4);
    EXPECT_EQ(client.Width(), 496 - left.Width());
  }
  // With the splitter's limit lowered, the panel's own minimum of 1 is what stops the drag.
  splitter.SetMinPaneSize(1);
  splitter.DragBy(-1000);
  EXPECT_EQ(left.Width(), 1);
}

TEST_F(LayoutFixture, SplitterOnTheRightOrBottomGrowsAgainstTheDrag) {
  form->SetBounds({0, 0, 400, 400});
  auto& bottom = form->AddPanel("Bottom");
  bottom.SetHeight(100);
  bottom.SetAlign(Align::Bottom);
  auto& splitter = form->AddSplitter("Splitter");
  splitter.SetHeight(5);
  splitter.SetAlign(Align::Bottom);
  form->AddPanel("Client").SetAlign(Align::Client);
  // For a bottom-docked pane, dragging up (a negative delta) makes it taller: 100 + 40 = 140,
  // which puts the splitter at 400 − 140 − 5 = 255.
  splitter.DragBy(-40);  // dragged up
  EXPECT_EQ(bottom.Height(), 140);
  EXPECT_EQ(splitter.Top(), 400 - 140 - 5);
}

TEST(Controls, EditComboAndConsoleKeepTheirState) {
  platform::HeadlessGui gui;
  auto form = gui.CreateForm("Login");
  auto& edit = form->AddEdit("EditPassWord");
  int changes = 0;
  edit.OnChange = [&] { ++changes; };
  edit.SetPassword(true);
  edit.SetText("secret");
  // Setting the same text again does not raise OnChange, so the count stays 1.
  edit.SetText("secret");
  EXPECT_EQ(edit.Text(), "secret");
  EXPECT_TRUE(edit.Password());
  EXPECT_EQ(changes, 1);

  auto& combo = form->AddComboBox("CBUserName");
  combo.AddItem("Anna");
  // Items are kept as raw bytes, with no change of encoding.
  combo.AddItem("\xC1\xEE\xF0\xE8\xF1");  // a Cyrillic name in Windows-1251
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(combo.Text(), "");
  combo.SetItemIndex(1);
  EXPECT_EQ(combo.Text(), "\xC1\xEE\xF0\xE8\xF1");
  // An index past the items clears the selection back to −1 instead of keeping the old one.
  combo.SetItemIndex(5);
  EXPECT_EQ(combo.ItemIndex(), -1);
  combo.SetItemIndex(0);
  // Clearing the items also clears a selection made before.
  combo.ClearItems();
  EXPECT_EQ(combo.ItemIndex(), -1);

  auto& console = form->AddConsole("RichEdit1");
  console.AddLine("1000> Test: com_stoprecord", platform::RgbColor(255, 255, 255));
  console.AddLine("1100> Error: PlayWaveFilePos>>EMCIDeviceError", platform::RgbColor(255, 0, 0));
  ASSERT_EQ(console.Lines().size(), 2u);
  // Red is the low byte of a colour number, so RgbColor(255, 0, 0) is 0x0000FF.
  EXPECT_EQ(console.Lines()[1].color, 0x0000FFu);
  console.Clear();
  EXPECT_TRUE(console.Lines().empty());
}

TEST(Controls, ColoursAreNumberedRedLowBlueHigh) {
  // Red + green × 256 + blue × 65536: 0x44 + 0x4400 + 0x660000 = 6702148.
  EXPECT_EQ(platform::RgbColor(0x44, 0x44, 0x66), 6702148u);
  EXPECT_EQ(platform::BlueOf(6702148u), 0x66u);
  EXPECT_TRUE(platform::IsRgbColor(6702148u));
  EXPECT_FALSE(platform::IsRgbColor(platform::kThemeColor));
}

TEST(Shortcut, ParsesAndPrintsShortcutTexts) {
  struct Case {
    const char* text;
    int key;
    bool shift, ctrl, alt;
    const char* printed;
  };
  // Keys and modifiers match in any letter case and any order, but are printed as Shift, Ctrl, Alt
  // and then the key; F5 is kKeyF1 + 4.
  const Case cases[] = {
      {"Ctrl+D", 'D', false, true, false, "Ctrl+D"},
      {"Ctrl+Alt+O", 'O', false, true, true, "Ctrl+Alt+O"},
      {"alt+ctrl+v", 'V', false, true, true, "Ctrl+Alt+V"},
      {"Shift+F5", platform::kKeyF1 + 4, true, false, false, "Shift+F5"},
      {"Ctrl+Del", platform::kKeyDelete, false, true, false, "Ctrl+Del"},
      {"Esc", platform::kKeyEscape, false, false, false, "Esc"},
      {"Ctrl+Shift+1", '1', true, true, false, "Shift+Ctrl+1"},
  };
  for (const Case& c : cases) {
    const auto parsed = platform::Shortcut::Parse(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->key, c.key) << c.text;
    EXPECT_EQ(parsed->modifiers, (platform::KeyModifiers{c.shift, c.ctrl, c.alt})) << c.text;
    EXPECT_EQ(parsed->Text(), c.printed);
  }
  // Rejected: no key, a modifier with no key, two keys, a function key past F12 and an unknown key
  // name.
  for (const char* bad : {"", "Ctrl", "Ctrl+", "Ctrl+A+B", "F13", "Ctrl+Whatever"}) {
    EXPECT_FALSE(platform::Shortcut::Parse(bad)) << bad;
  }
}

TEST(Shortcut, ActionsRunFromTheirShortcutsWithOrWithoutAMenu) {
  platform::HeadlessGui gui;
  auto form = gui.CreateForm("Form1");
  int debug_runs = 0;
  auto& debug = form->AddAction("ShowDebugWindow");
  debug.caption = "ShowDebugWindow";
  debug.shortcut = *platform::Shortcut::Parse("Ctrl+D");
  debug.OnExecute = [&] { ++debug_runs; };
  auto& valuate = form->AddAction("ActionValuate");
  valuate.shortcut = *platform::Shortcut::Parse("Ctrl+Alt+V");
  auto& menu = form->AddMenuBar("ActionMainMenuBar1");
  menu.AddMenu("&Other", {{&debug, "&ShowDebugWindow"}});
  // The menu is hidden, yet its action's shortcut still runs.
  menu.SetVisible(false);

  std::vector<int> other_keys;
  form->OnKeyDown = [&](int key, platform::KeyModifiers) { other_keys.push_back(key); };
  // KeyDown returns true only when an action with a handler ran; otherwise the key is passed to
  // the form's OnKeyDown.
  EXPECT_TRUE(form->KeyDown('D', {false, true, false}));
  EXPECT_EQ(debug_runs, 1);
  EXPECT_FALSE(form->KeyDown('D', {false, true, true}));  // Ctrl+Alt+D is not Ctrl+D
  // A shortcut that matches an action with no OnExecute counts as not handled and falls through.
  EXPECT_FALSE(form->KeyDown('V', {false, true, true}));  // an action without a handler
  EXPECT_EQ(debug_runs, 1);
  EXPECT_EQ(other_keys, (std::vector<int>{'D', 'V'}));
  EXPECT_EQ(form->FindAction("ActionValuate"), &valuate);
  ASSERT_EQ(menu.Menus().size(), 1u);
  EXPECT_EQ(menu.Menus()[0].items[0].action, &debug);
}

}  // namespace
