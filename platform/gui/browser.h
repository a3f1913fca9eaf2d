#pragma once
// Browser, Page, Element, NavigateEvent, BrowserCommand, PictureLookup, FoundPicture: a browser
// pane showing course pages, and the page it shows. Pages drive the program by navigating to URLs
// that carry page commands; the program answers by writing into elements of the page and by
// running the page's script functions.
//
// Navigation, in both backends:
//  - Every navigation of the pane (links, scripts, image maps, frames, Navigate, Back, Forward,
//    and requests for a new window) is first offered to IsPageCommand with its URL. That test
//    decides from the URL alone, before anything of the page may be read: the page is waiting
//    for the decision.
//  - A command URL is held: the page stays exactly as it was (address, history, scroll
//    position), also for a jump within the page, whichever way the page makes it (a link,
//    location.href, .hash, .assign, .replace, window.navigate). OnBeforeNavigate then runs from
//    the message loop, where the page may be read and scripted. A held navigation never goes
//    ahead, whatever the handler answers. A step back or forward through the history onto a
//    command's address never carries the command out again.
//  - A URL to another document waits while OnBeforeNavigate runs from the message loop; a
//    cancel there keeps the page. A URL with a fragment ("#...") goes ahead at once, as a jump
//    within a page makes the page wait for the answer; its handler runs afterwards and cannot
//    cancel it. A page for a new window opens in the pane itself.
//  - The pane's events (before-navigate, document complete, history state) reach the program
//    in the order they happened. Frames' loads meet OnBeforeNavigate too.
//  - URLs reach the handlers absolute and percent-decoded (UTF-8, then UTF-16).
// Page reads (element properties) wait for the page's answer while the message loop runs, so
// timers and other pages' events can run inside a read: handlers must tolerate being re-entered.
// A read that gets no answer in time answers empty. Writes and scripts are sent in order and
// are not waited for.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/gui/controls.h"

namespace platform {

// An element of a page, found by its id. Every call finds the element anew; once its page is no
// longer shown, or the element is gone, reads answer empty and writes do nothing.
class Element {
 public:
  virtual ~Element() = default;

  // Upper case: "INPUT", "DIV", "IMG".
  virtual std::u16string TagName() const = 0;
  virtual std::u16string InnerHtml() const = 0;
  virtual void SetInnerHtml(std::u16string_view html) = 0;
  // The text as shown: line breaks and block ends become CR LF (paragraphs and headings are set
  // apart by an empty line), non-breaking spaces become blanks, and no line end ends the text.
  virtual std::u16string InnerText() const = 0;
  // Replaces the content by the text; line ends become line breaks.
  virtual void SetInnerText(std::u16string_view text) = 0;
  // As InnerText (the two differ only when written).
  virtual std::u16string OuterText() const = 0;

  // Text fields (INPUT, TEXTAREA); empty for other elements, whose writes do nothing.
  virtual std::optional<std::u16string> Value() const = 0;
  virtual void SetValue(std::u16string_view value) = 0;
  virtual std::optional<bool> ReadOnly() const = 0;
  virtual void SetReadOnly(bool read_only) = 0;

  // Pictures (IMG, and INPUT as an image button). Src reads the absolute URL; a native path may
  // be written and is taken relative to the page, so an absolute path names a local file.
  virtual std::optional<std::u16string> Src() const = 0;
  virtual void SetSrc(std::u16string_view src) = 0;
  virtual std::optional<int> Width() const = 0;
  virtual void SetWidth(int width) = 0;
  virtual std::optional<int> Height() const = 0;
  virtual void SetHeight(int height) = 0;
};

// A picture found by its id with its width and height, as ElementById, Width and Height would
// answer them: no element when there is none; sizes 0 when it is no picture.
struct FoundPicture {
  std::unique_ptr<Element> element;
  int width = 0;
  int height = 0;
};

// A picture lookup the page has been asked for; Take waits for the answer, which describes the
// page as it was when asked. Dropped untaken, the answer is not waited for.
class PictureLookup {
 public:
  virtual ~PictureLookup() = default;
  virtual FoundPicture Take() = 0;
};

// One document shown in a pane; a navigation to another document makes a new one.
class Page {
 public:
  virtual ~Page() = default;
  virtual std::u16string Url() const = 0;
  // False once the pane shows another document (or is gone).
  virtual bool Current() const = 0;
  // The first element with this id; null when there is none or the page is not current.
  virtual std::unique_ptr<Element> ElementById(std::u16string_view id) = 0;
  // A picture and its size in one question to the page, where ElementById, Width and Height wait
  // for three answers. The question goes at once and the program may work on until it takes the
  // answer; several questions asked together are answered in one wait. By default the three
  // calls answer at once, for backends whose reads do not wait.
  virtual std::unique_ptr<PictureLookup> AskPicture(std::u16string_view id);
  FoundPicture PictureById(std::u16string_view id) { return AskPicture(id)->Take(); }
  // Runs a script in the page's window, in the given language ("JavaScript", "JScript"; empty
  // means JavaScript). Results and errors are dropped; other languages do nothing.
  virtual void RunScript(std::u16string_view code, std::u16string_view language) = 0;
};

inline std::unique_ptr<PictureLookup> Page::AskPicture(std::u16string_view id) {
  class Answered final : public PictureLookup {
   public:
    explicit Answered(FoundPicture found) : found_(std::move(found)) {}
    FoundPicture Take() override { return std::move(found_); }

   private:
    FoundPicture found_;
  };
  FoundPicture found{ElementById(id)};
  if (found.element) {
    found.width = found.element->Width().value_or(0);
    found.height = found.element->Height().value_or(0);
  }
  return std::make_unique<Answered>(std::move(found));
}

// Command ids of the history state change, numbered as the platform numbers them.
enum class BrowserCommand { NavigateForward = 1, NavigateBack = 2 };

struct NavigateEvent {
  std::u16string url;
  bool cancel = false;
};

class Browser : public Control {
 public:
  using Control::Control;

  // A URL, or a native path (absolute, or relative to the current folder).
  virtual void Navigate(std::u16string_view url_or_path) = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual void Stop() = 0;
  virtual bool CanGoBack() const = 0;
  virtual bool CanGoForward() const = 0;
  // The address of the document shown, decoded; empty before the first.
  virtual std::u16string LocationUrl() const = 0;
  // The document shown; null before the first one.
  virtual std::shared_ptr<Page> Document() = 0;

  std::function<bool(std::u16string_view url)> IsPageCommand;
  std::function<void(NavigateEvent& event)> OnBeforeNavigate;
  std::function<void(const std::u16string& url)> OnDocumentComplete;
  std::function<void(BrowserCommand command, bool enabled)> OnCommandStateChange;
};

// URL helpers shared by the backends.
// %XX escapes become bytes and the result is read as UTF-8 (invalid sequences become U+FFFD);
// a "%" without two hexadecimal digits stays as it is.
std::u16string DecodeUrl(std::string_view encoded);
// The file URL of an absolute native path (UTF-8), every byte outside the unreserved characters
// and "/" escaped.
std::string FileUrlFromPath(std::string_view native_path);
// Appends the byte as "%" and two upper-case hexadecimal digits.
void AppendPercentEscaped(std::string& url, unsigned char byte);
// A text with a scheme ("file:", "http:", "about:") is a URL and stays as it is (UTF-8);
// anything else is a native path made into a file URL.
std::string UrlFromLocation(std::u16string_view url_or_path);
// Line ends as the page text of the old browser had them: LF and lone CR become CR LF.
std::u16string CrLfLines(std::u16string_view text);
// Whether a script language name means JavaScript ("JavaScript", "JScript", "ECMAScript", any
// letter case, or empty).
bool IsJavaScriptLanguage(std::u16string_view language);

}  // namespace platform
