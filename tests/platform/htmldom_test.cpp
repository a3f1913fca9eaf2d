/*
 * Tests the headless HTML document model on its own. Each test parses markup with
 * HtmlDocument::Parse, which is given bytes and a page URL, and then uses the free functions on
 * the elements it finds by id. These functions read rendered text, read and replace inner markup,
 * read and change attributes, and resolve relative sources against the page URL. The tests also
 * check that any input bytes produce a document, and that the text encoding is chosen from a
 * byte-order mark, then a meta tag, and otherwise a Cyrillic code page.
 */
#include "platform/headless/htmldom.h"

#include <gtest/gtest.h>

using platform::headless::HtmlDocument;

namespace {

// The body is wrapped in a full page that declares UTF-8 and lives in /course/Text/, the folder
// that relative sources are resolved from below.
std::unique_ptr<HtmlDocument> Page(const std::string& body) {
  return HtmlDocument::Parse(
      "<html><head><meta charset=\"utf-8\"><title>t</title></head><body>" + body + "</body></html>",
      "file:///course/Text/page.htm");
}

// The text of one element, as innerText and outerText read it.
std::u16string TextOf(const std::string& body) {
  auto page = Page(body);
  auto* element = page->ElementById("x");
  // "<missing>" cannot match any expected text, so a failed lookup shows up as a clear mismatch.
  return element != nullptr ? platform::headless::RenderedText(element) : u"<missing>";
}

TEST(HtmlDom, RenderedTextFollowsTheBrowsersLineRules) {
  struct Case {
    const char* body;
    std::u16string text;
  };
  const Case cases[] = {
      {"<div id=x>one<br>two</div>", u"one\r\ntwo"},
      {"<div id=x>  one \n  two  </div>", u"one two"},
      {"<div id=x>a <br> b<br><br>c</div>", u"a\r\nb\r\n\r\nc"},
      {"<div id=x><div>one</div><div>two</div>three</div>", u"one\r\ntwo\r\nthree"},
      {"<div id=x><p>one</p><p>two</p></div>", u"one\r\n\r\ntwo"},
      {"<div id=x><h1>Title</h1><ul><li>a</li><li>b</li></ul></div>", u"Title\r\n\r\na\r\nb"},
      {"<div id=x>a<br></div>", u"a"},
      {"<div id=x>a<div>b</div></div>", u"a\r\nb"},
      {"<div id=x>one&nbsp;two</div>", u"one two"},
      {"<div id=x>x<script>var a = 1;</script><style>p{}</style>y</div>", u"xy"},
      {"<div id=x><b>bold</b> <i>it</i></div>", u"bold it"},
      {"<div id=x><pre>a  b\n c</pre></div>", u"a  b\r\n c"},
      {"<table id=x><tr><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td></tr></table>", u"1\t2\r\n3\t4"},
      {"<div id=x>shown<span hidden>no</span><span style=\"display: none\">no</span></div>", u"shown"},
      {"<span id=x>\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE</span>", u"\u0441\u043b\u043e\u0432\u043e"},
      {"<div id=x></div>", u""},
  };
  // The body is attached to any failure message, so the failing case can be told apart.
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.body), c.text) << c.body;
}

TEST(HtmlDom, ElementsAreFoundByExactIdInDocumentOrder) {
  // Two elements share id "a"; the span comes first in document order, inside the div. Ids match
  // case-sensitively, a name attribute is not an id, and "b" is only a tag name.
  auto page = Page("<div><span id=\"a\">first</span></div><p id=\"a\">second</p><i id=\"A\">upper</i><b name=n>b</b>");
  ASSERT_NE(page->ElementById("a"), nullptr);
  EXPECT_EQ(platform::headless::TagName(page->ElementById("a")), u"SPAN");
  EXPECT_EQ(platform::headless::TagName(page->ElementById("A")), u"I");
  EXPECT_EQ(page->ElementById("n"), nullptr);
  EXPECT_EQ(page->ElementById(""), nullptr);
  EXPECT_EQ(page->ElementById("b"), nullptr);
}

TEST(HtmlDom, InnerHtmlAndInnerTextReplaceTheContent) {
  auto page = Page("<div id=x>old <b>text</b></div><div id=y>after</div>");
  auto* element = page->ElementById("x");
  EXPECT_EQ(platform::headless::InnerHtml(element), u"old <b>text</b>");

  // The new markup is parsed into elements, so its id becomes findable, and its entity is kept
  // escaped in the markup but read as "&" in the text.
  platform::headless::SetInnerHtml(element, u"<span id=\"inner\">\u0441\u043b\u043e\u0432\u043e</span> &amp; more");
  EXPECT_EQ(platform::headless::InnerHtml(element),
            u"<span id=\"inner\">\u0441\u043b\u043e\u0432\u043e</span> &amp; more");
  ASSERT_NE(page->ElementById("inner"), nullptr);
  EXPECT_EQ(platform::headless::RenderedText(element), u"\u0441\u043b\u043e\u0432\u043e & more");
  EXPECT_NE(page->ElementById("y"), nullptr);  // the rest of the page is untouched

  // SetInnerText escapes "<" and turns both CRLF and a lone LF into <br>; the old children, and so
  // the "inner" id, are gone.
  platform::headless::SetInnerText(element, u"a < b\r\nnext\nlast");
  EXPECT_EQ(platform::headless::InnerHtml(element), u"a &lt; b<br>next<br>last");
  EXPECT_EQ(platform::headless::RenderedText(element), u"a < b\r\nnext\r\nlast");
  EXPECT_EQ(page->ElementById("inner"), nullptr);

  platform::headless::SetInnerText(element, u"");
  EXPECT_EQ(platform::headless::InnerHtml(element), u"");
  // A stray td and an unclosed b still yield their text.
  platform::headless::SetInnerHtml(element, u"<td>broken <b>markup");
  EXPECT_EQ(platform::headless::RenderedText(element), u"broken markup");
}

TEST(HtmlDom, AttributesAndSourcesResolveAgainstThePage) {
  auto page = Page("<img id=i src=\"../Pict/a b.gif\" width=120 height=\"40px\"><input id=t value=\"v\" readonly>");
  auto* image = page->ElementById("i");
  // "../Pict" is taken from /course/Text/page.htm, giving /course/Pict/, and the space is encoded
  // as %20.
  EXPECT_EQ(platform::headless::ResolveUrl(*platform::headless::Attribute(image, "src"), page->Url()),
            u"file:///course/Pict/a%20b.gif");
  // An absolute path becomes a file URL, a full http URL is kept, and an empty source stays empty.
  EXPECT_EQ(platform::headless::ResolveUrl(u"/tmp/orv_i1.GIF", page->Url()), u"file:///tmp/orv_i1.GIF");
  EXPECT_EQ(platform::headless::ResolveUrl(u"http://host/x.gif", page->Url()), u"http://host/x.gif");
  EXPECT_EQ(platform::headless::ResolveUrl(u"", page->Url()), u"");
  auto* input = page->ElementById("t");
  // readonly has no value but is present, so the optional is engaged.
  EXPECT_TRUE(platform::headless::Attribute(input, "readonly"));
  EXPECT_FALSE(platform::headless::Attribute(input, "missing"));
  // Quotes in a value are stored and read back as written.
  platform::headless::SetAttribute(input, "value", u"\"quoted\"");
  EXPECT_EQ(platform::headless::Attribute(input, "value"), u"\"quoted\"");
  platform::headless::RemoveAttribute(input, "readonly");
  EXPECT_FALSE(platform::headless::Attribute(input, "readonly"));
}

TEST(HtmlDom, AnyBytesGiveADocument) {
  // Empty input, a NUL byte among other bytes, an unclosed page and 100000 '<' characters all
  // yield a document that can be written back with Html.
  for (const std::string& bytes : {std::string(), std::string("\0\xFF<<<>>", 7), std::string("<html><body><div id=z>"),
                                   std::string(100000, '<')}) {
    auto page = HtmlDocument::Parse(bytes, "file:///x.htm");
    ASSERT_NE(page, nullptr);
    (void)page->Html();
  }
  auto page = HtmlDocument::Parse("<div id=z>open", "file:///x.htm");
  // An element left open runs to the end of the input and still gives its text.
  EXPECT_EQ(platform::headless::RenderedText(page->ElementById("z")), u"open");
}

TEST(HtmlDom, PageEncodingComesFromItsMetaTag) {
  auto page = HtmlDocument::Parse(
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"></head>"
      "<body><div id=x>\xF1\xEB\xEE\xE2\xEE</div></body></html>",
      "file:///x.htm");
  // The single-byte letters, decoded through the charset that the meta tag names, give the same
  // text as the UTF-8 case above.
  EXPECT_EQ(platform::headless::RenderedText(page->ElementById("x")), u"\u0441\u043b\u043e\u0432\u043e");

  // A page that names no encoding is read in the Cyrillic code page; a byte-order mark wins.
  auto plain = HtmlDocument::Parse("<div id=x>\xF1\xEB\xEE\xE2\xEE</div>", "file:///x.htm");
  EXPECT_EQ(platform::headless::RenderedText(plain->ElementById("x")), u"\u0441\u043b\u043e\u0432\u043e");
  // These bytes are read as UTF-8 because of the mark, not in the default code page.
  auto marked = HtmlDocument::Parse("\xEF\xBB\xBF<div id=x>\xD1\x81</div>", "file:///x.htm");
  EXPECT_EQ(platform::headless::RenderedText(marked->ElementById("x")), u"\u0441");
}

}  // namespace
