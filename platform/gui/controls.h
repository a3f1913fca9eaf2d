#pragma once
// Control, Container, Panel, Splitter, CaptionedControl, Label, Button, Edit, ComboBox,
// RichConsole, MenuBar, Action, Shortcut, KeyCode, KeyModifiers, ControlFont, Rect, Align: the
// building blocks of the program's windows, controls placed in their parent's client area either
// by explicit bounds or by alignment (docked to the top, bottom, left or right edge, or filling
// what is left). The state lives here; a backend mirrors it into native widgets (GTK for users)
// or keeps it as it is (the headless backend of the tests), so the layout and every event behave
// the same in both. Texts are 8-bit Windows-1251 strings, like the rest of the program's.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/colors.h"

namespace platform {

class GuiBackend;
class Container;
class Panel;
class Splitter;
class Label;
class Button;
class Edit;
class ComboBox;
class RichConsole;
class MenuBar;
class Browser;

// A control colour that is no plain RGB value (clDefault, a system colour) stands for a theme
// colour: the backend keeps the look the desktop gives the control.
inline constexpr Color kThemeColor = clDefault;
constexpr bool IsRgbColor(Color color) { return (color & 0xFF000000u) == 0; }
constexpr unsigned RedOf(Color color) { return color & 0xFFu; }
constexpr unsigned GreenOf(Color color) { return (color >> 8) & 0xFFu; }
constexpr unsigned BlueOf(Color color) { return (color >> 16) & 0xFFu; }

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int Right() const { return left + width; }
  int Bottom() const { return top + height; }
  bool operator==(const Rect&) const = default;
};

// Docking inside the parent: all top-docked controls are placed first, in the order they were
// added, then bottom, left, right, and last the client-filling ones in what remains.
enum class Align { None, Top, Bottom, Left, Right, Client };

struct ControlFont {
  std::string name;           // empty: the theme's font
  int height = 0;             // character height in pixels; 0: the theme's size
  Color color = kThemeColor;  // text colour
  bool operator==(const ControlFont&) const = default;
};

class Control {
 public:
  // Controls are made by their parent (Container::Add...) or by the backend (forms); a backend
  // derives from the classes below to mirror the state into its widgets.
  Control(GuiBackend& backend, Container* parent, std::string name);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  Container* Parent() const { return parent_; }
  GuiBackend& Backend() const { return backend_; }

  // Position and size in the parent's client area (for a form: on the screen).
  const Rect& Bounds() const { return bounds_; }
  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.width; }
  int Height() const { return bounds_.height; }
  void SetBounds(const Rect& bounds);
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);
  // The smallest size that alignment and splitters leave the control.
  void SetMinSize(int min_width, int min_height);
  int MinWidth() const { return min_width_; }
  int MinHeight() const { return min_height_; }

  Align GetAlign() const { return align_; }
  void SetAlign(Align align);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  Color GetColor() const { return color_; }
  void SetColor(Color color);
  const ControlFont& Font() const { return font_; }
  void SetFont(const ControlFont& font);

  // Fired by a mouse click on the control; Click() performs one.
  std::function<void()> OnClick;
  void Click();

 protected:
  enum class Origin { Program, Layout, Native };
  // Hooks for the backend, called after the state changed (never for changes that the native
  // side reported itself).
  virtual void BoundsChanged() {}
  virtual void VisibleChanged() {}
  virtual void EnabledChanged() {}
  virtual void ColorChanged() {}
  virtual void FontChanged() {}
  // For the classes here: the size changed (containers realign), the visibility changed.
  virtual void Resized() {}
  virtual void AfterVisibleChanged() {}
  // The native window moved or was resized by the user or the window manager.
  void UpdateBoundsFromNative(const Rect& bounds) { ApplyBounds(bounds, Origin::Native); }

 private:
  friend class Container;
  void ApplyBounds(const Rect& bounds, Origin origin);

  GuiBackend& backend_;
  Container* parent_;
  std::string name_;
  Rect bounds_;
  int min_width_ = 0;
  int min_height_ = 0;
  Align align_ = Align::None;
  bool visible_ = true;
  bool enabled_ = true;
  Color color_ = kThemeColor;
  ControlFont font_;
};

// A control that holds others and owns them.
class Container : public Control {
 public:
  using Control::Control;
  ~Container() override;

  Panel& AddPanel(std::string name);
  Splitter& AddSplitter(std::string name);
  Label& AddLabel(std::string name);
  Button& AddButton(std::string name);
  Edit& AddEdit(std::string name);
  ComboBox& AddComboBox(std::string name);
  RichConsole& AddConsole(std::string name);
  MenuBar& AddMenuBar(std::string name);
  Browser& AddBrowser(std::string name);

  // Children in the order they were added (later ones lie above earlier ones).
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
  // A control of this name anywhere below this one; null when there is none.
  Control* FindControl(std::string_view name) const;

  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  // Places the aligned children again; runs by itself whenever something that matters changes.
  void Realign();

 protected:
  void Resized() override { Realign(); }
  // Backends whose native container must go before its children call this first.
  void DestroyControls();

 private:
  template <class T>
  T& Adopt(std::unique_ptr<T> control);

  std::vector<std::unique_ptr<Control>> controls_;
  bool realigning_ = false;
};

class Panel : public Container {
 public:
  using Container::Container;
};

// A bar that the user drags to resize the aligned control just before it (the control with the
// same alignment whose edge touches the bar), keeping both that control and the client-filling
// neighbour at least MinPaneSize() wide.
class Splitter : public Control {
 public:
  using Control::Control;
  int MinPaneSize() const { return min_pane_size_; }
  void SetMinPaneSize(int min_pane_size) { min_pane_size_ = min_pane_size; }
  // The control that a drag resizes; null when none touches the bar.
  Control* ResizedControl() const;
  // A drag by delta pixels (positive: right or down).
  void DragBy(int delta);

 private:
  int min_pane_size_ = 30;
};

// A control that shows a caption; backends redraw it when CaptionChanged is called.
class CaptionedControl : public Control {
 public:
  using Control::Control;
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);

 protected:
  virtual void CaptionChanged() {}

 private:
  std::string caption_;
};

class Label : public CaptionedControl {
 public:
  using CaptionedControl::CaptionedControl;
};

// A push button; "&" in the caption marks the access key ("&&" is a plain "&").
class Button : public CaptionedControl {
 public:
  using CaptionedControl::CaptionedControl;
};

// A one-line text field; a password field shows what is typed as masked characters.
class Edit : public Control {
 public:
  using Control::Control;
  const std::string& Text() const { return text_; }
  void SetText(std::string text);
  bool Password() const { return password_; }
  void SetPassword(bool password);
  // Fired when the user changes the text.
  std::function<void()> OnChange;

 protected:
  virtual void TextChanged() {}
  virtual void PasswordChanged() {}
  void UpdateTextFromNative(std::string text);

 private:
  std::string text_;
  bool password_ = false;
};

// A drop-down list to pick one item from; nothing can be typed into it.
class ComboBox : public Control {
 public:
  using Control::Control;
  const std::vector<std::string>& Items() const { return items_; }
  void AddItem(std::string item);
  void ClearItems();
  // -1 when nothing is chosen.
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int index);
  // The chosen item's text; empty when nothing is chosen.
  std::string Text() const;
  // Fired when the user picks an item.
  std::function<void()> OnChange;

 protected:
  virtual void ItemsChanged() {}
  virtual void ItemIndexChanged() {}
  void UpdateIndexFromNative(int index);

 private:
  std::vector<std::string> items_;
  int item_index_ = -1;
};

// A read-only text panel that collects coloured lines, scrollable both ways, without wrapping.
class RichConsole : public Control {
 public:
  using Control::Control;
  struct Line {
    std::string text;
    Color color;  // kThemeColor: the font's colour
  };
  void AddLine(std::string text, Color color);
  void Clear();
  const std::vector<Line>& Lines() const { return lines_; }

 protected:
  virtual void LineAdded(const Line& line) { (void)line; }
  virtual void Cleared() {}

 private:
  std::vector<Line> lines_;
};

// Virtual key codes, numbered as the platform numbers them: letters and digits are their
// upper-case ASCII codes.
enum KeyCode : int {
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyEscape = 27,
  kKeySpace = 32,
  kKeyPageUp = 33,
  kKeyPageDown = 34,
  kKeyEnd = 35,
  kKeyHome = 36,
  kKeyLeft = 37,
  kKeyUp = 38,
  kKeyRight = 39,
  kKeyDown = 40,
  kKeyInsert = 45,
  kKeyDelete = 46,
  kKeyF1 = 112,
  kKeyF12 = 123,
};

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool operator==(const KeyModifiers&) const = default;
};

struct Shortcut {
  int key = 0;  // a KeyCode or an upper-case letter or digit; 0: none
  KeyModifiers modifiers;
  // "Ctrl+Alt+O", "Shift+F5", "Ctrl+D": names in any order and letter case.
  static std::optional<Shortcut> Parse(std::string_view text);
  // The text in the platform's order: "Shift+Ctrl+Alt+" and the key.
  std::string Text() const;
  bool operator==(const Shortcut&) const = default;
};

// A command of a form, run from its menu item or its shortcut.
class Action {
 public:
  explicit Action(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  std::string caption;
  std::string category;
  Shortcut shortcut;
  std::function<void()> OnExecute;
  // False when the action has no handler.
  bool Execute();

 private:
  std::string name_;
};

// A menu bar whose items run actions; "&" in a caption marks the access key.
class MenuBar : public Control {
 public:
  using Control::Control;
  struct Item {
    Action* action;
    std::string caption;
  };
  struct Menu {
    std::string caption;
    std::vector<Item> items;
  };
  void AddMenu(std::string caption, std::vector<Item> items);
  const std::vector<Menu>& Menus() const { return menus_; }

 protected:
  virtual void MenuAdded(const Menu& menu) { (void)menu; }

 private:
  std::vector<Menu> menus_;
};

}  // namespace platform
