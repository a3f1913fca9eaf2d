// Control, Container, Splitter, CaptionedControl, Edit, ComboBox, RichConsole, Shortcut, Action,
// MenuBar: the controls' state, alignment and events.
#include "platform/gui/controls.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/gui/browser.h"
#include "platform/gui/gui.h"

namespace platform {

// ---- Control -------------------------------------------------------------------------------

Control::Control(GuiBackend& backend, Container* parent, std::string name)
    : backend_(backend), parent_(parent), name_(std::move(name)) {}

Control::~Control() = default;

// Program-made changes go through ApplyBounds as Origin::Program, which is what lets a docked
// control push its neighbours.
void Control::SetBounds(const Rect& bounds) { ApplyBounds(bounds, Origin::Program); }
void Control::SetLeft(int left) { SetBounds({left, bounds_.top, bounds_.width, bounds_.height}); }
void Control::SetTop(int top) { SetBounds({bounds_.left, top, bounds_.width, bounds_.height}); }
void Control::SetWidth(int width) { SetBounds({bounds_.left, bounds_.top, width, bounds_.height}); }
void Control::SetHeight(int height) { SetBounds({bounds_.left, bounds_.top, bounds_.width, height}); }

// Negative minimums become 0. In the code shown, only Splitter::DragBy reads them, as its lower
// bound.
void Control::SetMinSize(int min_width, int min_height) {
  min_width_ = std::max(0, min_width);
  min_height_ = std::max(0, min_height);
}

void Control::ApplyBounds(const Rect& requested, Origin origin) {
  Rect bounds = requested;
  // Negative sizes are stored as 0, so Right() and Bottom() never lie left of or above the origin.
  bounds.width = std::max(0, bounds.width);
  bounds.height = std::max(0, bounds.height);
  // An unchanged rectangle fires no hook and no realign, which also ends the back-and-forth
  // between Realign and ApplyBounds.
  if (bounds == bounds_) return;
  const bool resized = bounds.width != bounds_.width || bounds.height != bounds_.height;
  bounds_ = bounds;
  // Native changes skip BoundsChanged because the widget already has those bounds. A pure move
  // skips Resized, so a container realigns its children only when its size changes.
  if (origin != Origin::Native) BoundsChanged();
  if (resized) Resized();
  // A docked control that changes its own size moves its neighbours.
  if (origin == Origin::Program && parent_ != nullptr && align_ != Align::None) parent_->Realign();
}

// Any change, also to or from None, re-places the siblings, as taking or freeing an edge moves the
// others.
void Control::SetAlign(Align align) {
  if (align == align_) return;
  align_ = align;
  if (parent_ != nullptr) parent_->Realign();
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  VisibleChanged();
  // Realign skips hidden children, so their edge goes to the rest. Unaligned controls keep their
  // place and need no realign. AfterVisibleChanged runs after this layout.
  if (parent_ != nullptr && align_ != Align::None) parent_->Realign();
  AfterVisibleChanged();
}

void Control::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  EnabledChanged();
}

void Control::SetColor(Color color) {
  if (color == color_) return;
  color_ = color;
  ColorChanged();
}

void Control::SetFont(const ControlFont& font) {
  if (font == font_) return;
  font_ = font;
  FontChanged();
}

void Control::Click() {
  if (OnClick) OnClick();
}

// ---- Container -----------------------------------------------------------------------------

Container::~Container() { DestroyControls(); }

void Container::DestroyControls() {
  // Last added first, as they lie on top of one another.
  while (!controls_.empty()) controls_.pop_back();
}

template <class T>
T& Container::Adopt(std::unique_ptr<T> control) {
  // The reference is taken before the move empties control. The object stays where it is inside
  // its unique_ptr, so the reference stays valid.
  T& adopted = *control;
  controls_.push_back(std::move(control));
  // Only aligned children change the layout; a control placed by bounds is added without a
  // realign.
  if (adopted.GetAlign() != Align::None) Realign();
  return adopted;
}

Panel& Container::AddPanel(std::string name) { return Adopt(Backend().MakePanel(*this, std::move(name))); }
Splitter& Container::AddSplitter(std::string name) { return Adopt(Backend().MakeSplitter(*this, std::move(name))); }
Label& Container::AddLabel(std::string name) { return Adopt(Backend().MakeLabel(*this, std::move(name))); }
Button& Container::AddButton(std::string name) { return Adopt(Backend().MakeButton(*this, std::move(name))); }
Edit& Container::AddEdit(std::string name) { return Adopt(Backend().MakeEdit(*this, std::move(name))); }
ComboBox& Container::AddComboBox(std::string name) { return Adopt(Backend().MakeComboBox(*this, std::move(name))); }
RichConsole& Container::AddConsole(std::string name) { return Adopt(Backend().MakeConsole(*this, std::move(name))); }
MenuBar& Container::AddMenuBar(std::string name) { return Adopt(Backend().MakeMenuBar(*this, std::move(name))); }
Browser& Container::AddBrowser(std::string name) { return Adopt(Backend().MakeBrowser(*this, std::move(name))); }

// Depth first in adding order: a child is tested, then everything below it, before the next child.
// When names repeat, the first match wins.
Control* Container::FindControl(std::string_view name) const {
  for (const auto& control : controls_) {
    if (control->Name() == name) return control.get();
    if (const auto* container = dynamic_cast<const Container*>(control.get())) {
      if (Control* found = container->FindControl(name)) return found;
    }
  }
  return nullptr;
}

void Container::Realign() {
  // Placing a child resizes it, which may come back here through its own neighbours.
  if (realigning_) return;
  realigning_ = true;
  int left = 0;
  int top = 0;
  int right = ClientWidth();
  int bottom = ClientHeight();
  // Example in a 400 x 300 client: a top child 30 high gets {0,0,400,30}; a left child 100 wide
  // then gets {0,30,100,270}; a client child takes {100,30,300,270}. Within one pass, children
  // come in adding order.
  constexpr std::array<Align, 5> kOrder = {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client};
  for (const Align pass : kOrder) {
    for (const auto& child : controls_) {
      if (child->GetAlign() != pass || !child->Visible()) continue;
      // The room left is clamped at 0 when docked children overfill the client, so no child gets a
      // negative size.
      const int free_width = std::max(0, right - left);
      const int free_height = std::max(0, bottom - top);
      Rect place;
      switch (pass) {
        case Align::Top:
          // Top and bottom children keep their own height and take the free width; left and right
          // ones keep their width and take the free height.
          place = {left, top, free_width, child->Height()};
          top += child->Height();
          break;
        case Align::Bottom:
          place = {left, bottom - child->Height(), free_width, child->Height()};
          bottom -= child->Height();
          break;
        case Align::Left:
          place = {left, top, child->Width(), free_height};
          left += child->Width();
          break;
        case Align::Right:
          place = {right - child->Width(), top, child->Width(), free_height};
          right -= child->Width();
          break;
        // Every client-aligned child gets the same remaining rectangle; they do not share it.
        case Align::Client: place = {left, top, free_width, free_height}; break;
        case Align::None: break;
      }
      // Origin::Layout fires BoundsChanged and Resized but does not realign the parent again.
      child->ApplyBounds(place, Origin::Layout);
    }
  }
  realigning_ = false;
}

// ---- Splitter ------------------------------------------------------------------------------

Control* Splitter::ResizedControl() const {
  // Only siblings added before the splitter count. Among those with its alignment whose edge
  // touches the bar, the last one wins. Example: a left panel at 0 with width 150 touches a left
  // splitter at 150.
  if (Parent() == nullptr) return nullptr;
  Control* found = nullptr;
  for (const auto& sibling : Parent()->Controls()) {
    if (sibling.get() == this) break;
    if (!sibling->Visible() || sibling->GetAlign() != GetAlign()) continue;
    bool touches = false;
    switch (GetAlign()) {
      case Align::Left: touches = sibling->Bounds().Right() == Left(); break;
      case Align::Right: touches = sibling->Left() == Bounds().Right(); break;
      case Align::Top: touches = sibling->Bounds().Bottom() == Top(); break;
      case Align::Bottom: touches = sibling->Top() == Bounds().Bottom(); break;
      default: break;
    }
    if (touches) found = sibling.get();
  }
  return found;
}

void Splitter::DragBy(int delta) {
  Control* resized = ResizedControl();
  if (resized == nullptr || delta == 0) return;
  const bool horizontal = GetAlign() == Align::Left || GetAlign() == Align::Right;
  // Right and bottom panes lie beyond the bar, so a drag right or down shrinks them.
  const bool grows_with_delta = GetAlign() == Align::Left || GetAlign() == Align::Top;
  const int size = horizontal ? resized->Width() : resized->Height();
  // The room the drag can take from the client-filling neighbour.
  int free_space = 0;
  // Only the first visible client-aligned sibling counts. With none, free_space stays 0 and the
  // pane can only shrink.
  for (const auto& sibling : Parent()->Controls()) {
    if (sibling->Visible() && sibling->GetAlign() == Align::Client) {
      free_space = horizontal ? sibling->Width() : sibling->Height();
      break;
    }
  }
  const int lower = std::max(min_pane_size_, horizontal ? resized->MinWidth() : resized->MinHeight());
  // Example: pane 200 wide, client 300, MinPaneSize 30, pane MinWidth 50. The pane may range from
  // 50 to 470, and a drag of +40 gives 240.
  const int upper = size + free_space - min_pane_size_;
  if (upper < lower) return;
  const int wanted = std::clamp(grows_with_delta ? size + delta : size - delta, lower, upper);
  if (horizontal) {
    // SetWidth uses Origin::Program, so the parent realigns and the client neighbour takes up or
    // gives back the difference.
    resized->SetWidth(wanted);
  } else {
    resized->SetHeight(wanted);
  }
}

// ---- Simple controls -----------------------------------------------------------------------

void CaptionedControl::SetCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  CaptionChanged();
}

// A program-set text also fires OnChange, after TextChanged has updated the widget.
void Edit::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  TextChanged();
  if (OnChange) OnChange();
}

void Edit::SetPassword(bool password) {
  if (password == password_) return;
  password_ = password;
  PasswordChanged();
}

// The widget already shows this text, so TextChanged is not called; only OnChange runs, and only
// on a real difference.
void Edit::UpdateTextFromNative(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  if (OnChange) OnChange();
}

void ComboBox::AddItem(std::string item) {
  items_.push_back(std::move(item));
  ItemsChanged();
}

void ComboBox::ClearItems() {
  items_.clear();
  // Clearing also drops the choice without an ItemIndexChanged call; ItemsChanged alone informs
  // the backend.
  item_index_ = -1;
  ItemsChanged();
}

void ComboBox::SetItemIndex(int index) {
  // Any out-of-range index, such as 5 with three items, means no choice (-1).
  if (index < 0 || index >= static_cast<int>(items_.size())) index = -1;
  if (index == item_index_) return;
  item_index_ = index;
  ItemIndexChanged();
}

std::string ComboBox::Text() const {
  // Every setter keeps item_index_ inside items_ or at -1, so a non-negative index is valid here.
  return item_index_ < 0 ? std::string() : items_[static_cast<size_t>(item_index_)];
}

// Like SetItemIndex but without ItemIndexChanged, as the widget made the choice itself. OnChange
// fires here, not for choices the program makes.
void ComboBox::UpdateIndexFromNative(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) index = -1;
  if (index == item_index_) return;
  item_index_ = index;
  if (OnChange) OnChange();
}

void RichConsole::AddLine(std::string text, Color color) {
  lines_.push_back({std::move(text), color});
  // LineAdded gets a reference into lines_, which may move on the next AddLine, so hooks must copy
  // what they keep.
  LineAdded(lines_.back());
}

void RichConsole::Clear() {
  lines_.clear();
  Cleared();
}

// ---- Shortcuts, actions and menus ----------------------------------------------------------

namespace {

struct KeyName {
  int key;
  const char* name;
};
// Escape is listed twice. Parse accepts both "Esc" and "Escape"; Text takes the first match and
// writes "Esc".
constexpr std::array<KeyName, 16> kKeyNames = {{
    {kKeyBackspace, "BkSp"},
    {kKeyTab, "Tab"},
    {kKeyEnter, "Enter"},
    {kKeyEscape, "Esc"},
    {kKeySpace, "Space"},
    {kKeyPageUp, "PgUp"},
    {kKeyPageDown, "PgDn"},
    {kKeyEnd, "End"},
    {kKeyHome, "Home"},
    {kKeyLeft, "Left"},
    {kKeyUp, "Up"},
    {kKeyRight, "Right"},
    {kKeyDown, "Down"},
    {kKeyInsert, "Ins"},
    {kKeyDelete, "Del"},
    {kKeyEscape, "Escape"},
}};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Only blanks are trimmed, so " Ctrl + O " parses but tabs do not.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

int KeyFromName(std::string_view name) {
  // A single letter or digit is its own code, upper-cased: "o" gives the code of "O".
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    return std::toupper(static_cast<unsigned char>(name[0]));
  }
  const std::string lower = Lower(name);
  // F-keys need at least one digit; a lone "F" was already taken as a letter above.
  if (lower.size() >= 2 && lower[0] == 'f') {
    int number = 0;
    for (size_t i = 1; i < lower.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(lower[i]))) return 0;
      number = number * 10 + (lower[i] - '0');
      // Stopping past 12 also keeps long digit runs from overflowing: "F13" gives 0. Leading zeros
      // pass, so "F05" is F5.
      if (number > 12) return 0;
    }
    // Example: "F5" gives kKeyF1 + 4 = 116; "F0" gives 0, the no-key value.
    return number >= 1 ? kKeyF1 + number - 1 : 0;
  }
  for (const KeyName& key_name : kKeyNames) {
    if (Lower(key_name.name) == lower) return key_name.key;
  }
  return 0;
}

}  // namespace

std::optional<Shortcut> Shortcut::Parse(std::string_view text) {
  Shortcut shortcut;
  size_t start = 0;
  // Each "+"-separated part is read once. After the last part, start passes size and the loop
  // stops. An empty part, as in "Ctrl+" or "", is no key and fails.
  while (start <= text.size()) {
    size_t end = text.find('+', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = Trim(text.substr(start, end - start));
    const std::string lower = Lower(part);
    if (lower == "ctrl" || lower == "control") {
      shortcut.modifiers.ctrl = true;
    } else if (lower == "alt") {
      shortcut.modifiers.alt = true;
    } else if (lower == "shift") {
      shortcut.modifiers.shift = true;
    } else {
      const int key = KeyFromName(part);
      // A second key, as in "A+B", fails; repeated modifiers such as "Ctrl+Ctrl+O" are accepted.
      if (key == 0 || shortcut.key != 0) return std::nullopt;
      shortcut.key = key;
    }
    start = end + 1;
  }
  if (shortcut.key == 0) return std::nullopt;
  return shortcut;
}

std::string Shortcut::Text() const {
  if (key == 0) return {};
  std::string text;
  // Modifiers are written in a fixed order whatever order Parse read, so "Alt+Ctrl+O" comes back
  // as "Ctrl+Alt+O".
  if (modifiers.shift) text += "Shift+";
  if (modifiers.ctrl) text += "Ctrl+";
  if (modifiers.alt) text += "Alt+";
  if (key >= kKeyF1 && key <= kKeyF12) return text + "F" + std::to_string(key - kKeyF1 + 1);
  for (const KeyName& key_name : kKeyNames) {
    if (key_name.key == key) return text + key_name.name;
  }
  // Any other key is written as its own character, which Parse reads back for the letters and
  // digits it accepts.
  return text + static_cast<char>(key);
}

bool Action::Execute() {
  if (!OnExecute) return false;
  OnExecute();
  return true;
}

void MenuBar::AddMenu(std::string caption, std::vector<Item> items) {
  menus_.push_back({std::move(caption), std::move(items)});
  // MenuAdded sees the entry inside menus_, valid only until the next AddMenu. The bar never
  // deletes the Item action pointers.
  MenuAdded(menus_.back());
}

}  // namespace platform
