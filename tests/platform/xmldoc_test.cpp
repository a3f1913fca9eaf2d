/*
 * Tests XmlDocument: loading from a string or a file, selecting with paths, and reading attributes
 * and text as UTF-16 strings. A failed load leaves Loaded false and no nodes to select, and
 * ParseError gives a reason and a line. A successful load clears both. A file is read only when it
 * is a regular file whose bytes are XML as they stand.
 */
#include "platform/xml/xmldoc.h"

#include <gtest/gtest.h>

#include <fstream>

#include "scratch_folder.h"

using platform::XmlDocument;

TEST(XmlDocument, SelectsNodesAttributesAndText) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadXml(R"(<?xml version="1.0" encoding="windows-1251"?>
<options><dir name="StartUp"><var name="TextDir" value="Text"/><var name="Empty" value=""/>
<note>a<b>b</b>c</note></dir></options>)"));
  auto var = doc.SelectSingleNode("/options/dir[@name='StartUp']/var[@name='TextDir']");
  ASSERT_TRUE(var);
  EXPECT_EQ(var.Attribute("value"), u"Text");
  // HasAttribute tells an empty value from a missing attribute, which Attribute alone cannot: both
  // give "".
  EXPECT_TRUE(doc.SelectSingleNode("//var[@name='Empty']").HasAttribute("value"));
  EXPECT_FALSE(var.HasAttribute("disabled"));
  EXPECT_EQ(var.Attribute("disabled"), u"");
  // Text joins all the descendant text in order: "a", then "b" from the child, then "c".
  EXPECT_EQ(doc.SelectSingleNode("//note").Text(), u"abc");
  // The root "options" has the single child "dir".
  EXPECT_EQ(doc.DocumentElement().Children().size(), 1u);
  EXPECT_EQ(doc.SelectNodes("//var").size(), 2u);
  // An empty node result converts to false, and reading its Text gives an empty string rather than
  // failing.
  EXPECT_FALSE(doc.SelectSingleNode("/nothing"));
  EXPECT_TRUE(doc.SelectSingleNode("/nothing").Text().empty());
}

TEST(XmlDocument, DeclaredEncodingIsHonoured) {
  XmlDocument doc;
  // The bytes C0 E1 are read as 1251 because of the declaration and come out as U+0410 U+0431.
  ASSERT_TRUE(doc.LoadXml("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a v=\"\xC0\xE1\"/>"));
  EXPECT_EQ(doc.DocumentElement().Attribute("v"), u"\u0410\u0431");
}

TEST(XmlDocument, ParseErrorsGiveReasonAndLine) {
  XmlDocument doc;
  EXPECT_FALSE(doc.LoadXml("<a>\n<b>\n</a>"));
  EXPECT_FALSE(doc.Loaded());
  EXPECT_FALSE(doc.ParseError().reason.empty());
  EXPECT_EQ(doc.ParseError().line, 3);
  EXPECT_FALSE(doc.SelectSingleNode("/a"));

  EXPECT_FALSE(doc.Load("/nonexistent/dir/file.xml"));
  EXPECT_FALSE(doc.ParseError().reason.empty());

  ASSERT_TRUE(doc.LoadXml("<a/>"));
  EXPECT_TRUE(doc.ParseError().reason.empty());
}

TEST(XmlDocument, LoadsFromFile) {
  const testutil::ScratchFolder scratch;
  const std::string path = scratch.File("options.xml");
  std::ofstream(path) << "<root><x>1</x></root>";
  XmlDocument doc;
  ASSERT_TRUE(doc.Load(path));
  EXPECT_EQ(doc.SelectSingleNode("/root/x").Text(), u"1");
}

// A document is read as its bytes stand: a compressed file, which the parser would unpack (a few
// kilobytes can unpack to gigabytes), is no document, nor is what is no file.
TEST(XmlDocument, ACompressedFileOrWhatIsNoFileIsNotADocument) {
  const testutil::ScratchFolder scratch;
  // "<root><x>1</x></root>", gzip-compressed.
  const unsigned char gzipped[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xff, 0xb3, 0x29, 0xca,
                                   0xcf, 0x2f, 0xb1, 0xb3, 0xa9, 0xb0, 0x33, 0xb4, 0xd1, 0xaf, 0xb0, 0xb3, 0xd1,
                                   0x07, 0x73, 0x01, 0x35, 0x76, 0x14, 0x85, 0x15, 0x00, 0x00, 0x00};
  std::ofstream(scratch.File("packed.xml"), std::ios::binary)
      .write(reinterpret_cast<const char*>(gzipped), sizeof gzipped);
  XmlDocument doc;
  EXPECT_FALSE(doc.Load(scratch.File("packed.xml")));
  EXPECT_FALSE(doc.ParseError().reason.empty());
  // A folder, the endless /dev/zero and a missing file each fail, with a reason that names the
  // path.
  for (const std::string& path : {scratch.Path(), std::string("/dev/zero"), scratch.File("missing.xml")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(doc.Load(path));
    EXPECT_NE(doc.ParseError().reason.find(path), std::string::npos) << doc.ParseError().reason;
  }
}

TEST(XmlDocument, TheFirstErrorIsReportedNotItsAftermath) {
  XmlDocument doc;
  EXPECT_FALSE(doc.LoadXml("<options>\n<dir name=\"a\">\n</options>\n"));
  EXPECT_EQ(doc.ParseError().line, 3);
  EXPECT_NE(doc.ParseError().reason.find("mismatch"), std::string::npos) << doc.ParseError().reason;
  ASSERT_TRUE(doc.LoadXml("<a/>"));  // the next parse starts clean
  EXPECT_FALSE(doc.LoadXml("<a>"));
  EXPECT_EQ(doc.ParseError().line, 1);
}
