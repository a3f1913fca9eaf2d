/*
 * Checks the browser's URL helpers: decoding percent escapes into UTF-16 text, turning paths into
 * file URLs, turning locations into URLs, making line ends CR LF, and telling which script
 * language names mean JavaScript.
 */
#include "platform/gui/browser.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(BrowserUrls, DecodesPercentEscapesAsUtf8) {
  struct Case {
    const char* encoded;
    std::u16string decoded;
  };
  // Escapes that are broken or cut short stay as they are; a decoded "%" is not decoded again, so
  // "%25%32" gives "%2"; and a byte that is not UTF-8 becomes U+FFFD.
  const Case cases[] = {
      {"file:///c/page.htm#_sb=%D1%81%D0%BB%D0%BE%D0%B2%D0%BE",
       u"file:///c/page.htm#_sb=\u0441\u043b\u043e\u0432\u043e"},
      {"file:///my%20course/a.htm", u"file:///my course/a.htm"},
      {"#_text=Unit%201%5CLesson", u"#_text=Unit 1\\Lesson"},
      {"100%", u"100%"},
      {"%zz%4", u"%zz%4"},
      {"%25%32", u"%2"},
      {"%FF", u"\uFFFD"},  // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(platform::DecodeUrl(c.encoded), c.decoded) << c.encoded;
}

TEST(BrowserUrls, PathsBecomeFileUrlsAndUrlsStay) {
  // Space and '#' are escaped as %20 and %23, slashes are kept, and UTF-8 bytes are escaped one
  // byte at a time.
  EXPECT_EQ(platform::FileUrlFromPath("/course/Text/Unit 1/a#b.htm"), "file:///course/Text/Unit%201/a%23b.htm");
  EXPECT_EQ(platform::FileUrlFromPath("/\xD1\x84.htm"), "file:///%D1%84.htm");
  // A path is normalised before it becomes a URL, a relative path resolves against the current
  // directory, and a text that is already a URL is left unchanged.
  EXPECT_EQ(platform::UrlFromLocation(u"/course/../course/x.htm"), "file:///course/x.htm");
  EXPECT_EQ(platform::UrlFromLocation(u"file:///x.htm#_auto"), "file:///x.htm#_auto");
  EXPECT_EQ(platform::UrlFromLocation(u"about:blank"), "about:blank");
  const std::string relative = platform::UrlFromLocation(u"page.htm");
  EXPECT_EQ(relative, platform::FileUrlFromPath((std::filesystem::current_path() / "page.htm").string()));
}

TEST(BrowserUrls, LineEndsAndScriptLanguages) {
  // A lone LF, a lone CR and CR LF all become one CR LF.
  EXPECT_EQ(platform::CrLfLines(u"a\nb\r\nc\rd"), u"a\r\nb\r\nc\r\nd");
  for (const char16_t* language : {u"JavaScript", u"jscript", u"", u"ECMAScript", u"javascript1.2"}) {
    EXPECT_TRUE(platform::IsJavaScriptLanguage(language));
  }
  EXPECT_FALSE(platform::IsJavaScriptLanguage(u"VBScript"));
}

}  // namespace
