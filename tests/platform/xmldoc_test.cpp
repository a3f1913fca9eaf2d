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
  EXPECT_TRUE(doc.SelectSingleNode("//var[@name='Empty']").HasAttribute("value"));
  EXPECT_FALSE(var.HasAttribute("disabled"));
  EXPECT_EQ(var.Attribute("disabled"), u"");
  EXPECT_EQ(doc.SelectSingleNode("//note").Text(), u"abc");
  EXPECT_EQ(doc.DocumentElement().Children().size(), 1u);
  EXPECT_EQ(doc.SelectNodes("//var").size(), 2u);
  EXPECT_FALSE(doc.SelectSingleNode("/nothing"));
  EXPECT_TRUE(doc.SelectSingleNode("/nothing").Text().empty());
}

TEST(XmlDocument, DeclaredEncodingIsHonoured) {
  XmlDocument doc;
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

TEST(XmlDocument, TheFirstErrorIsReportedNotItsAftermath) {
  XmlDocument doc;
  EXPECT_FALSE(doc.LoadXml("<options>\n<dir name=\"a\">\n</options>\n"));
  EXPECT_EQ(doc.ParseError().line, 3);
  EXPECT_NE(doc.ParseError().reason.find("mismatch"), std::string::npos) << doc.ParseError().reason;
  ASSERT_TRUE(doc.LoadXml("<a/>"));  // the next parse starts clean
  EXPECT_FALSE(doc.LoadXml("<a>"));
  EXPECT_EQ(doc.ParseError().line, 1);
}
