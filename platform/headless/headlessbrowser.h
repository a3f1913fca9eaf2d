#pragma once
// HeadlessBrowser, ScriptCall: the browser pane of the tests. Pages are files parsed into a DOM
// (htmldom.h) that the element calls read and change; scripts are not run but recorded in
// order, and a test may play the page's side of a script call through OnScript. Navigations
// follow the same rules as on the desktop (browser.h) but run at once: a test clicks a link and
// sees the before-navigate handler, the cancel, the new page or the unchanged one.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/browser.h"

namespace platform {
namespace headless {
class HtmlDocument;
}

struct ScriptCall {
  std::u16string url;  // the page it ran in
  std::u16string code;
  std::u16string language;
  bool operator==(const ScriptCall&) const = default;
};

class HeadlessBrowser final : public Browser {
 public:
  HeadlessBrowser(GuiBackend& backend, Container* parent, std::string name);
  ~HeadlessBrowser() override;

  void Navigate(std::u16string_view url_or_path) override;
  void GoBack() override;
  void GoForward() override;
  void Stop() override {}
  bool CanGoBack() const override;
  bool CanGoForward() const override;
  std::u16string LocationUrl() const override;
  std::shared_ptr<Page> Document() override;

  // A click on a link with this address (relative to the page shown), or a page script that
  // navigates. True when the navigation was held or cancelled and the page stayed as it was.
  bool ClickLink(std::u16string_view href);
  // Shows the HTML (UTF-8) as the pane's page at this address, as a completed load that no
  // handler was asked about.
  void LoadHtml(std::string_view html, std::u16string_view url);
  // The page as serialized now (UTF-8); empty before the first.
  std::string Html() const;
  // Documents loaded so far; a jump within a page loads none.
  int LoadCount() const { return load_count_; }

  // Every script the program ran in one of this pane's pages, in order.
  const std::vector<ScriptCall>& Scripts() const;
  void ClearScripts();
  // Runs for each script call, after it is recorded: the test's stand-in for the page's script.
  std::function<void(const ScriptCall& call)> OnScript;

  struct Shared;

 private:
  enum class Move { New, Back, Forward };
  bool RunNavigation(const std::string& url, Move move);
  // Shows the page at url: the given content, or what the address holds.
  void Load(const std::string& url, Move move, const std::string* content);
  void StepHistory(const std::string& url, Move move);

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<headless::HtmlDocument> document_;
  std::shared_ptr<Page> page_;
  std::vector<std::string> history_;
  int history_index_ = -1;
  int load_count_ = 0;
};

}  // namespace platform
