/*
 * Checks the static text helpers of TPhonView's options type against fixed inputs. They cover "#_"
 * commands and sound links in page URLs, file URLs turned into backslash paths, tab-separated
 * lines, phrase cleanup, script calls, Y/N answer marks and HTML numeric encoding. Output
 * arguments start with junk values, so each case also shows what the helper writes back when it
 * finds nothing.
 */
#include <gtest/gtest.h>

#include "app/options/options.h"

TEST(PageText, MatchCommand) {
  struct Case {
    const char* url;
    const char* command;
    bool matches;
    const char* arg;
  };
  const Case cases[] = {
      {"file:///c:/a.htm#_TEXT=Intro", "#_text=", true, "Intro"},
      {"file:///c:/a.htm#_text=", "#_text=", true, ""},
      {"x.htm#_langdef='en'", "#_langdef=", true, "'en'"},
      {"x.htm#_playdict", "#_PLAYDICT", true, ""},
      {"x.htm#_play", "#_playdict", false, ""},
      {"x.htm#_a=b=c", "#_a=", true, "b=c"},
      {"x.htm#_a=b", "#_a=b", true, ""},      // "=" not the last character: no argument
      {"x.htm#_X=1=2", "#_x=1=", true, "2"},  // the first "=" is not the last: no argument
      {"x.htm", "", false, ""},
      {"#_solveTime=30", "#_solvetime=", true, "30"},
  };
  for (const auto& c : cases) {
    // Presetting "junk" shows that MatchCommand overwrites the argument even when the command does
    // not match.
    std::string arg = "junk";
    EXPECT_EQ(TPhonVar::MatchCommand(c.url, c.command, arg), c.matches) << c.url << " " << c.command;
    // For this command the expected argument is empty rather than the table's "2", because the
    // command's "=" is not its last character.
    if (std::string(c.command) == "#_x=1=") {
      EXPECT_EQ(arg, "") << c.url;
    } else {
      EXPECT_EQ(arg, c.arg) << c.url;
    }
  }
}

TEST(PageText, ParseSoundLink) {
  struct Case {
    const char* url;
    bool found;
    const char* name;
    int id;
  };
  const Case cases[] = {
      {"file:///c:/t/a.htm#_sb=hello[id=3]", true, "hello", 3},
      {"file:///c:/t/a.htm#_sb=hello", true, "hello", 0},
      {"a.htm#_sf=a%20b.wav", true, "a b.wav", -1},
      {"a.htm#_sf=x[id=3]", true, "x", -1},
      {"a.htm#_sb=cat[id=2]\">more html", true, "cat", 2},
      {"a.htm#_sb= spaced [id= 4 ]", true, "spaced", 4},
      {"a.htm#_sb=x[id=abc]", true, "x", 0},
      {"a.htm#_sb=x=y", true, "x", 0},
      {"a.htm#_sf=f#_sb=b", true, "b", 0},  // "#_sb" wins
      {"a.htm#_SB=x", false, "", 0},
      {"a.htm#_sb", true, "", 0},
      {"a.htm", false, "", 0},
  };
  for (const auto& c : cases) {
    // The sentinels show that a miss resets the outputs to "" and 0. An "#_sf" link gives id -1,
    // and an "#_sb" link without a numeric "[id=...]" gives 0.
    std::string name = "junk";
    std::int32_t id = 99;
    EXPECT_EQ(TPhonVar::ParseSoundLink(c.url, name, id), c.found) << c.url;
    EXPECT_EQ(name, c.name) << c.url;
    EXPECT_EQ(id, c.id) << c.url;
  }
}

TEST(PageText, UrlTexts) {
  // "%20" becomes a space, so "%2020" gives " 20" and "%%20" gives "% ". A lone "%2" has too few
  // characters and stays as it is.
  EXPECT_EQ(TPhonVar::UnescapeSpaces("a%20b%2020%%20"), "a b 20% ");
  EXPECT_EQ(TPhonVar::UnescapeSpaces("%2"), "%2");
  EXPECT_EQ(TPhonVar::SlashToBackslash("a/b//c"), "a\\b\\\\c");
  EXPECT_EQ(TPhonVar::UrlToPath("C:/My%20Course/a.htm"), "C:\\My Course\\a.htm");
}

TEST(PageText, FileUrlToPath) {
  struct Case {
    const char* url;
    const char* path;
  };
  const Case cases[] = {
      {"file:///C:/Course/Text/a%20b.htm#_text=x", "C:\\Course\\Text\\a b.htm"},
      // A native absolute path keeps its root.
      {"file:///home/u/Course/Text/a.htm#_text=x", "\\home\\u\\Course\\Text\\a.htm"},
      {"file:/home/u/a.htm#x", "\\home\\u\\a.htm"},
      {"file:///home/u/a.htm", ""},
      {"http://host/a.htm#_text=x", ""},
      {"FILE:///C:/a.htm#x", ""},
      {"file:///#x", "\\"},
      {"file:#", ""},
  };
  // Only a lowercase "file:" URL that has a "#" fragment gives a path. Without the fragment, or
  // with another scheme, the result is "".
  for (const auto& c : cases) EXPECT_EQ(TPhonVar::FileUrlToPath(c.url), c.path) << c.url;
  EXPECT_EQ(TPhonVar::FileUrlDir("file:///home/u/Text/a.htm#_x"), "\\home\\u\\Text\\");
  EXPECT_EQ(TPhonVar::FileUrlDir("file:///C:/Course/a.htm#_x"), "C:\\Course\\");
  EXPECT_EQ(TPhonVar::FileUrlDir("file:///home/u/a.htm"), "");
}

TEST(PageText, SplitTabLine) {
  std::string text;
  std::int32_t number = -1;
  // The text and number are trimmed. A missing or non-numeric number gives 0. An empty text makes
  // the call return false, though the number is still stored, as 5 here.
  EXPECT_TRUE(TPhonVar::SplitTabLine(" cat \t 12 ", text, number));
  EXPECT_EQ(text, "cat");
  EXPECT_EQ(number, 12);
  EXPECT_TRUE(TPhonVar::SplitTabLine("dog", text, number));
  EXPECT_EQ(number, 0);
  EXPECT_TRUE(TPhonVar::SplitTabLine("dog\tx", text, number));
  EXPECT_EQ(number, 0);
  EXPECT_FALSE(TPhonVar::SplitTabLine(" \t5", text, number));
  EXPECT_EQ(number, 5);
}

TEST(PageText, NormalizePhrase) {
  // Punctuation becomes spaces and runs of spaces shrink to one, so "Well,  it's - fine!" gives
  // "Well it s fine ". Tabs and bytes above 127 are kept.
  EXPECT_EQ(TPhonVar::NormalizePhrase("Well,  it's - fine!"), "Well it s fine ");
  EXPECT_EQ(TPhonVar::NormalizePhrase("\"Yes?\" - No."), " Yes No ");
  EXPECT_EQ(TPhonVar::NormalizePhrase("a\tb"), "a\tb");
  EXPECT_EQ(TPhonVar::NormalizePhrase(""), "");
  EXPECT_EQ(TPhonVar::NormalizePhrase("\xC4\xE0!"), "\xC4\xE0 ");  // Cyrillic stays
}

TEST(PageText, InsertScriptArg) {
  // The argument goes into the first "()" only. A template without parentheses, or an empty
  // argument, leaves the template unchanged.
  EXPECT_EQ(TPhonVar::InsertScriptArg(u"SetLang()", u"'en'"), u"SetLang('en')");
  EXPECT_EQ(TPhonVar::InsertScriptArg(u"SetLang", u"'en'"), u"SetLang");
  EXPECT_EQ(TPhonVar::InsertScriptArg(u"F()", u""), u"F()");
  EXPECT_EQ(TPhonVar::InsertScriptArg(u"A(1);B()", u"x"), u"A(1);B(x)");
  EXPECT_EQ(TPhonVar::InsertScriptArg(u"A();B()", u"\"u\",1"), u"A(\"u\",1);B()");
}

TEST(PageText, AnswerMarks) {
  // Only an uppercase first letter counts: 'Y' gives 1 and 'N' gives -1. IntToYesNo maps any value
  // other than 1 and -1 to 'S'.
  EXPECT_EQ(TPhonVar::YesNoToInt("Y"), 1);
  EXPECT_EQ(TPhonVar::YesNoToInt("Yes"), 1);
  EXPECT_EQ(TPhonVar::YesNoToInt("N,x"), -1);
  EXPECT_EQ(TPhonVar::YesNoToInt("y"), 0);
  EXPECT_EQ(TPhonVar::YesNoToInt(""), 0);
  EXPECT_EQ(TPhonVar::IntToYesNo(1), 'Y');
  EXPECT_EQ(TPhonVar::IntToYesNo(-1), 'N');
  EXPECT_EQ(TPhonVar::IntToYesNo(0), 'S');
  EXPECT_EQ(TPhonVar::IntToYesNo(2), 'S');
}

TEST(PageText, HtmlEncode) {
  // Tab and code units from 0xA1 up become "&#n;", while '~' and 0xA0 stay single bytes. A
  // surrogate pair is encoded half by half, 55357 then 56832.
  EXPECT_EQ(TPhonVar::HtmlEncode(u"\t"), "&#9;");
  EXPECT_EQ(TPhonVar::HtmlEncode(u"\u00E9"), "&#233;");
  EXPECT_EQ(TPhonVar::HtmlEncode(u"\u00A0"), "\xA0");
  EXPECT_EQ(TPhonVar::HtmlEncode(u"a<b>~\u00A1"), "a<b>~&#161;");
  EXPECT_EQ(TPhonVar::HtmlEncode(u"\u0410"), "&#1040;");
  EXPECT_EQ(TPhonVar::HtmlEncode(u"\U0001F600"), "&#55357;&#56832;");  // each half of the pair
  EXPECT_EQ(TPhonVar::Utf8ToHtml("\xD0\xB4\xD0\xB0 ok"), "&#1076;&#1072; ok");
}
