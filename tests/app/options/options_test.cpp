/*
 * Tests how TPhonVar reads its XML options. They cover GetOption's path rule over dir and var
 * elements, the typed reads and their errors, colour and font conversion, and Load with its
 * defaults, reports and halts. Parse hands a tree to the options directly, while WriteOptions
 * writes rusqor.xml into the program folder for Load to read. During Load a bad key is reported
 * and takes its default while the keys after it are still read. A missing, unparsable or oversized
 * file shows a dialog and ends in EProgramHalt. The fixture's dialogs_ recorder captures every box
 * the user would see.
 */
#include "app/options/options.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

#include "course_fixture.h"
#include "platform/files/pathmap.h"
#include "platform/files/sysinfo.h"
#include "platform/files/textcodec.h"

namespace {

using Options = CourseFixture;

// The tree holds a repeated name, two kinds of disabled flag, a three-level path, a top-level var
// and a var with no dir around it, one for each branch of the path rule.
const char kOptionsTree[] = R"(
  <dir name="StartUp">
    <var name="TextDir" value="Texts"/>
    <var name="Empty" value=""/>
    <var name="NoValue"/>
    <var name="Twice" value="first"/>
    <var name="Twice" value="second"/>
    <var name="Ru" value="Привет"/>
    <var name="Off" value="x" disabled="1"/>
    <var name="OffTrue" value="x" disabled="true"/>
    <dir name="Dirs" disabled="1"><var name="TextDir" value="hidden"/></dir>
    <dir name="Dirs2" disabled="true"><var name="TextDir" value="shown"/></dir>
    <dir name="A"><dir name="B"><var name="C" value="deep"/></dir></dir>
  </dir>
  <var name="TopLevel" value="top"/>
  <var name="Orphan" value="elsewhere"/>)";

}  // namespace

// GetOption follows each path part through dir elements with exactly that name, down to the var.
// It returns the given default when a step is missing or disabled by "1".
TEST_F(Options, PathRule) {
  TPhonVar options;
  Parse(options, kOptionsTree);
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/StartUp/TextDir", "Texts"},
      {"/StartUp/Empty", ""},  // an empty value is a value
      {"/StartUp/Missing", "(d)"},
      {"/StartUp/Twice", "first"},                  // the first in document order
      {"/StartUp/Ru", "\xCF\xF0\xE8\xE2\xE5\xF2"},  // handed over in Windows-1251
      {"/StartUp/Off", "(d)"},
      {"/StartUp/OffTrue", "x"},  // only "1" disables
      {"/StartUp/Dirs/TextDir", "(d)"},
      {"/StartUp/Dirs2/TextDir", "shown"},
      {"/StartUp/A/B/C", "deep"},
      {"/TopLevel", "top"},
      {"/Nowhere/Orphan", "(d)"},   // a var elsewhere in the file does not count
      {"/startup/TextDir", "(d)"},  // names match exactly
      {"", "(d)"},
  };
  for (const auto& c : cases) EXPECT_EQ(options.GetOption(c.path, "(d)"), c.expected) << c.path;
  // A var with no value attribute is not treated like an empty value: it throws instead of giving
  // the default.
  EXPECT_THROW(options.GetOption("/StartUp/NoValue", "(d)"), EConvertError);
  // GetDirOption hands back UTF-8 where GetOption gives Windows-1251 for the same var.
  EXPECT_EQ(options.GetDirOption("/StartUp/Ru", ""), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
  EXPECT_EQ(options.GetDirOption("/StartUp/Missing", "Mark"), "Mark");
}

TEST_F(Options, TypedReads) {
  TPhonVar options;
  Parse(options, R"(<dir name="T">
      <var name="Empty" value=""/><var name="Int" value="$10"/><var name="Neg" value="-3"/>
      <var name="BadInt" value="abc"/><var name="Huge" value="99999999999"/>
      <var name="True" value="TRUE"/><var name="Zero" value="0"/><var name="Half" value="0.5"/>
      <var name="BadBool" value="yes"/><var name="Dot" value="0.25"/><var name="Comma" value="0,25"/>
      <var name="BadFloat" value="1.2.3"/></dir>)");
  EXPECT_EQ(options.GetIntOption("/T/Empty", 7), 7);
  EXPECT_EQ(options.GetIntOption("/T/Absent", 7), 7);
  // A leading "$" reads as hexadecimal, so "$10" is 16.
  EXPECT_EQ(options.GetIntOption("/T/Int", 7), 16);
  EXPECT_EQ(options.GetIntOption("/T/Neg", 7), -3);
  EXPECT_THROW(options.GetIntOption("/T/BadInt", 7), EConvertError);
  // A value beyond the int range throws instead of wrapping.
  EXPECT_THROW(options.GetIntOption("/T/Huge", 7), EConvertError);
  EXPECT_TRUE(options.GetBoolOption("/T/Empty", true));
  EXPECT_TRUE(options.GetBoolOption("/T/True", false));
  EXPECT_FALSE(options.GetBoolOption("/T/Zero", true));
  // Any nonzero number counts as true, including "0.5"; words other than the boolean names, such
  // as "yes", throw.
  EXPECT_TRUE(options.GetBoolOption("/T/Half", false));
  EXPECT_THROW(options.GetBoolOption("/T/BadBool", false), EConvertError);
  EXPECT_DOUBLE_EQ(options.GetFloatOption("/T/Empty", 0.7), 0.7);
  EXPECT_THROW(options.GetFloatOption("/T/BadFloat", 0.7), EConvertError);
  // Both separators read the same whatever the process's locale says.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  for (const char* locale : {"C", "de_DE.UTF-8", "ru_RU.UTF-8"}) {
    std::setlocale(LC_NUMERIC, locale);
    EXPECT_DOUBLE_EQ(options.GetFloatOption("/T/Dot", 0), 0.25) << locale;
    EXPECT_DOUBLE_EQ(options.GetFloatOption("/T/Comma", 0), 0.25) << locale;
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
  // Typed reads report errors only by throwing; none of them opens a dialog.
  EXPECT_TRUE(dialogs_->shown.empty());
}

// Colours are BGR values: clRed is 0x0000FF. "cl" names match in any letter case, and "$" hex and
// decimal numbers are taken as they are. Names without "cl" and "#" hex are rejected with one "Not
// valid color!" box and give the default. An empty text gives the default without a box.
TEST_F(Options, Colours) {
  const TPhonVar options;
  struct Case {
    const char* text;
    platform::Color expected;
    bool warned;
  };
  const Case cases[] = {
      {"", 0xABCDEF, false},        {"clRed", 0x0000FF, false}, {"CLBLUE", 0xFF0000, false},
      {"$00FF00", 0x00FF00, false}, {"255", 255, false},        {"clBtnFace", 0xFF00000F, false},
      {"Black", 0xABCDEF, true},    {"red", 0xABCDEF, true},    {"#FF0000", 0xABCDEF, true},
  };
  for (const auto& c : cases) {
    dialogs_->shown.clear();
    EXPECT_EQ(options.GetColorOption(c.text, 0xABCDEF), c.expected) << c.text;
    ASSERT_EQ(dialogs_->shown.size(), c.warned ? 1u : 0u) << c.text;
    if (c.warned) {
      EXPECT_EQ(dialogs_->shown[0].text, "Not valid color!");
      EXPECT_EQ(dialogs_->shown[0].buttons, platform::MessageButtons::Ok);
    }
  }
  dialogs_->shown.clear();
  // Given a key, the box adds it after a carriage return, followed by the rejected text in quotes.
  EXPECT_EQ(options.GetColorOption("Blu", 0xABCDEF, "/Layout/VSplitterColor"), 0xABCDEFu);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Not valid color!\r/Layout/VSplitterColor: \"Blu\""}));
}

// A colour text that is no colour is shown once when the options are read, naming its key; the
// mark colours then take their default.
TEST_F(Options, BadColourTextsAreShownWithTheirKeyWhenTheOptionsAreRead) {
  // Grey, Black and white lack the "cl" prefix, so three boxes are expected, in file order;
  // clGreen and clNavy pass.
  WriteOptions(R"(<dir name="StartUp"><dir name="Mark"><var name="Color_n" value="Grey"/>
      <var name="Color_2" value="clGreen"/><var name="Color_3" value="Black"/></dir></dir>
      <dir name="Phonemes"><var name="BgColor" value="white"/><var name="Color" value="clNavy"/></dir>)");
  TPhonVar options;
  Load(options);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Not valid color!\r/StartUp/Mark/Color_n: \"Grey\"",
                                               "Not valid color!\r/StartUp/Mark/Color_3: \"Black\"",
                                               "Not valid color!\r/Phonemes/BgColor: \"white\""}));
  // A rejected mark colour is stored as the text "clBlack", so converting it later needs no second
  // warning.
  EXPECT_EQ(options.Color_n, "clBlack");
  EXPECT_EQ(options.Color_2, "clGreen");
  EXPECT_EQ(options.Color_3, "clBlack");
  EXPECT_EQ(options.BgColor, platform::clWhite);
  dialogs_->shown.clear();
  // Color_1 is absent from the file, so it holds its built-in text, which converts just as
  // silently.
  for (const std::string* text : {&options.Color_n, &options.Color_1, &options.Color_3}) {
    EXPECT_EQ(options.GetColorOption(*text, 0x123456), platform::clBlack);
  }
  EXPECT_TRUE(dialogs_->shown.empty());
}

// Draft equal to "bold" in any letter case adds Bold to the styles already set. Any other value,
// "Bold,Italic" and empty included, leaves Styles at 0, so the Italic set beforehand is lost.
TEST_F(Options, FontOptions) {
  struct Case {
    const char* draft;
    bool bold;
  };
  for (const Case c : {Case{"bold", true}, Case{"BOLD", true}, Case{"Bold,Italic", false}, Case{"", false}}) {
    TPhonVar options;
    Parse(options, std::string(R"(<dir name="Ph"><var name="Name" value="Serif"/><var name="Size" value="12"/>
        <var name="CharSet" value="204"/><var name="Draft" value=")") +
                       c.draft + R"("/></dir>)");
    platform::FontSpec font;
    font.Styles = platform::FontSpec::Italic;
    options.ReadFontOptions("Ph", font);
    EXPECT_EQ(font.Name, "Serif");
    EXPECT_EQ(font.Size, 12);
    EXPECT_EQ(font.CharSet, 204);
    EXPECT_EQ(font.Color, platform::clWhite);  // white when the key is absent
    EXPECT_EQ(font.IsBold(), c.bold) << c.draft;
    EXPECT_EQ(font.Styles, c.bold ? platform::FontSpec::Bold | platform::FontSpec::Italic : 0) << c.draft;
  }
  TPhonVar options;
  Parse(options, R"(<dir name="Ph"><var name="Size" value="big"/></dir>)");
  platform::FontSpec font;
  // A bad Size throws out of ReadFontOptions; Load catches it and reports it, as the bad-key test
  // shows.
  EXPECT_THROW(options.ReadFontOptions("Ph", font), EConvertError);
}

TEST_F(Options, LoaderDefaults) {
  WriteOptions("");
  TPhonVar options;
  Load(options);
  // With an empty options file, no box may appear.
  EXPECT_TRUE(dialogs_->shown.empty()) << dialogs_->shown[0].text;
  EXPECT_EQ(options.ProgramDir, Program(base_ + "/prog") + "\\");
  // The temp folder is made under the fixture's temp root, which carries the effective user id.
  EXPECT_EQ(options.TempDir, Program(base_ + "/tmp/rusqor-" + std::to_string(::geteuid())) + "\\Morvaneth\\rusqor\\");
  EXPECT_TRUE(std::filesystem::is_directory(platform::MapNativePath(options.TempDir)));
  const std::pair<const std::string&, const char*> texts[] = {
      {options.NavigateDir, "Navigate"},
      {options.TextDir, "Text"},
      {options.WaveDir, "Wav"},
      {options.FontDir, "Font"},
      {options.BlankDir, "Blanks"},
      {options.TopDir, "Top"},
      {options.RootDir, ".\\"},
      {options.MarkDir, "Mark"},
      {options.StructFile, "struct.zel"},
      {options.BaseFile, ""},
      {options.StatFile, "stat.ini"},
      {options.TopFile, "orv_top.htm"},
      {options.AnimSndId, "anim"},
      {options.AutoClickScript, "AutoClick()"},
      {options.FormResize, "FormResize()"},
      {options.ReloadText, "ReloadText()"},
      {options.ScriptLang, "JavaScript"},
      {options.DefTextExt, ".htm;.xml"},
      {options.TopTitle, "Orvalent"},
      {options.EndOfTime, "End of time"},
      {options.Color_n, "clBlack"},
      {options.Color_4, "clBlack"},
      {options.LabelHeader, "Login"},
      {options.LabelReTypePassword, "Retype password"},
      {options.LabelUNOSS, "User name must consist of only digits, letters or \"_\""},
      {options.LabelWrongPassword, "Wrong password"},
      {options.RegKey, ""},
      {options.WorkDir, ""},
  };
  for (const auto& [field, expected] : texts) EXPECT_EQ(field, expected);
  EXPECT_DOUBLE_EQ(options.KoefDivAdd, 0.7);
  EXPECT_DOUBLE_EQ(options.KoefDivAddNext, 0.7);
  // Sizes default to -1, and TryCount to 0.
  EXPECT_EQ(options.StructWidth, -1);
  EXPECT_EQ(options.TopHeight, -1);
  EXPECT_EQ(options.VSplitterSize, -1);
  EXPECT_EQ(options.TryCount, 0);
  EXPECT_EQ(options.BgColor, platform::clWhite);
  EXPECT_FALSE(options.UseLogIn || options.ShowLength || options.LoadFontsOption || options.FullScreen);
  EXPECT_EQ(options.PhonemeFont.Color, platform::clWhite);
  // The built-in mark colours convert without a warning.
  EXPECT_EQ(options.GetColorOption(options.Color_1, 0x123456), platform::clBlack);
  EXPECT_TRUE(dialogs_->shown.empty());
}

TEST_F(Options, LoaderReadsTheDemoCourse) {
  // The demo course file is copied from the source tree named by RUSQOR_SOURCE_DIR into the
  // program folder.
  std::filesystem::copy_file(std::string(RUSQOR_SOURCE_DIR) + "/demo/rusqor.xml", base_ + "/prog/rusqor.xml");
  TPhonVar options;
  Load(options);
  EXPECT_TRUE(dialogs_->shown.empty());
  EXPECT_EQ(options.TryCount, 3);
  EXPECT_EQ(options.StructWidth, 220);
  EXPECT_EQ(options.RegKey, "Morvaneth\\RusqorDemo");
  EXPECT_EQ(options.LangDef, "ru");  // the window adds the quotes for CurLang
  EXPECT_TRUE(options.BaseFileUtf8);
  EXPECT_EQ(options.EndOfTime, "\xC2\xF0\xE5\xEC\xFF \xE2\xFB\xF8\xEB\xEE");  // "Время вышло"
  EXPECT_EQ(options.PhonemeFont.Name, "DejaVu Sans");
  EXPECT_TRUE(options.PhonemeFont.IsBold());
  EXPECT_EQ(options.PhonemeFont.Color, 0x800000u);
  // A key absent from the demo file keeps its built-in default.
  EXPECT_EQ(options.LabelUNR1S, "User name must have 1 symbol at less");  // absent: default
}

TEST_F(Options, ShowLengthIsSetByPositiveNumbers) {
  // Only a positive number turns ShowLength on: 5 does, while 0 and -1 do not.
  for (const auto& [text, expected] : {std::pair{"5", true}, std::pair{"0", false}, std::pair{"-1", false}}) {
    WriteOptions(std::string(R"(<dir name="StartUp"><var name="ShowLength" value=")") + text + "\"/></dir>");
    TPhonVar options;
    Load(options);
    EXPECT_EQ(options.ShowLength, expected) << text;
  }
}

TEST_F(Options, ABadKeyIsReportedAndTheRestAreStillRead) {
  // Every key here fails in its own way: no value, "1,2,3" as a float, "abc" and "x" as integers,
  // "big" as a size, and a CharSet without a value.
  WriteOptions(R"(<dir name="StartUp"><dir name="Dirs"><var name="NavigateDir"/>
      <var name="TextDir" value="Lessons"/></dir><var name="KoefDivAdd" value="1,2,3"/></dir>
      <dir name="Grammatics"><var name="TryCount" value="abc"/></dir>
      <dir name="Layout"><var name="TopTitle" value="My course"/><var name="TopHeight" value="x"/>
      <var name="StructWidth" value="150"/></dir>
      <dir name="Phonemes"><var name="Size" value="big"/><var name="CharSet"/><var name="Name" value="Serif"/></dir>)");
  TPhonVar options;
  Load(options);
  // All the failures are gathered into a single box rather than one box per key.
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  const std::string& text = dialogs_->shown[0].text;
  // The box opens with the first bad key in file order, NavigateDir.
  EXPECT_EQ(text.rfind("Error processing /StartUp/Dirs/NavigateDir", 0), 0u) << text;
  for (const char* key : {"/Grammatics/TryCount: \"abc\"", "/StartUp/KoefDivAdd", "/Layout/TopHeight",
                          "/Phonemes/Size: \"big\"", "/Phonemes/CharSet"}) {
    // Each failing key is named after "Error processing", with its value in quotes where it has
    // one.
    EXPECT_NE(text.find(std::string("Error processing ") + key), std::string::npos) << key;
  }
  // Bad keys take their defaults; keys after them are read from the file.
  EXPECT_EQ(options.NavigateDir, "Navigate");
  EXPECT_EQ(options.TextDir, "Lessons");
  EXPECT_EQ(options.TryCount, 0);
  EXPECT_DOUBLE_EQ(options.KoefDivAdd, 0.7);
  EXPECT_EQ(options.TopHeight, -1);
  EXPECT_EQ(options.TopTitle, "My course");
  EXPECT_EQ(options.StructWidth, 150);
  // LabelExit and DefTextExt are not in the file at all and keep their defaults.
  EXPECT_EQ(options.LabelExit, "Exit");
  EXPECT_EQ(options.DefTextExt, ".htm;.xml");
  // The phoneme font keys likewise.
  EXPECT_EQ(options.PhonemeFont.Size, platform::FontSpec().Size);
  EXPECT_EQ(options.PhonemeFont.CharSet, platform::FontSpec().CharSet);
  EXPECT_EQ(options.PhonemeFont.Name, "Serif");
}

// The statistics file is named, not placed: the program chooses its folder.
TEST_F(Options, StatFileIsAPlainFileNameOrItKeepsItsDefault) {
  struct Case {
    const char* value;
    bool kept;
  };
  // The value must be a plain name: empty, "." and "..", either slash, and a drive colon are
  // refused. Spaces, leading dots in a longer name and a trailing dot are allowed.
  const Case cases[] = {
      {"", false},           {".", false},          {"..", false},        {"a\\b.ini", false}, {"a/b.ini", false},
      {"C:stat.ini", false}, {"my stat.ini", true}, {"..stat.ini", true}, {"stat.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    dialogs_->shown.clear();
    WriteOptions(std::string(R"(<dir name="StartUp"><var name="StatFile" value=")") + c.value +
                 R"("/><var name="TopFile" value="top.htm"/></dir>)");
    TPhonVar options;
    Load(options);
    EXPECT_EQ(options.StatFile, c.kept ? c.value : "stat.ini");
    // A refused StatFile must not stop the keys after it from being read.
    EXPECT_EQ(options.TopFile, "top.htm");  // the keys after it are still read
    if (c.kept) {
      EXPECT_TRUE(Texts().empty());
    } else {
      EXPECT_EQ(Texts(), std::vector<std::string>{"Error processing /StartUp/StatFile: \"" + std::string(c.value) +
                                                  "\" is not a plain file name"});
    }
  }
}

TEST_F(Options, DisabledDirsAndVarsGiveDefaults) {
  // A disabled dir hides every dir inside it, so Dirs/TextDir is not read either.
  WriteOptions(R"(<dir name="StartUp" disabled="1"><var name="StatFile" value="x.ini"/>
      <dir name="Dirs"><var name="TextDir" value="T2"/></dir></dir>
      <dir name="Layout"><var name="TopTitle" value="Off" disabled="1"/><var name="StructWidth" value="" /></dir>)");
  TPhonVar options;
  Load(options);
  EXPECT_EQ(options.StatFile, "stat.ini");
  EXPECT_EQ(options.TextDir, "Text");
  // A var disabled by "1" gives its default.
  EXPECT_EQ(options.TopTitle, "Orvalent");
  EXPECT_EQ(options.StructWidth, -1);  // an empty value gives an integer key its default
  EXPECT_TRUE(dialogs_->shown.empty());
}

TEST_F(Options, AMissingOptionsFileHaltsAfterTellingWhy) {
  TPhonVar options;
  // A missing file makes Load set TerminateRequested and throw EProgramHalt.
  EXPECT_THROW(Load(options), EProgramHalt);
  EXPECT_TRUE(options.TerminateRequested);
  ASSERT_EQ(dialogs_->shown.size(), 2u);
  // Both boxes name the file.
  EXPECT_EQ(dialogs_->shown[0].text, "Not found main ini file!\r" + base_ + "/prog/rusqor.xml");
  EXPECT_EQ(dialogs_->shown[0].caption, "Warning!");
  EXPECT_EQ(dialogs_->shown[1].text.rfind("\xCE\xF8\xE8\xE1\xEA\xE0 ", 0), 0u);  // "Ошибка "
  const std::string named = "\r" + base_ + "/prog/rusqor.xml";
  // The second box must end with the file's path on a line of its own.
  EXPECT_EQ(dialogs_->shown[1].text.substr(dialogs_->shown[1].text.size() - named.size()), named);
}

TEST_F(Options, AnUnparsableOptionsFileHalts) {
  // The closing tag does not match the open dir, so the parse fails on the third line.
  std::ofstream(base_ + "/prog/rusqor.xml") << "<options>\n<dir name=\"StartUp\">\n</options>\n";
  TPhonVar options;
  EXPECT_THROW(Load(options), EProgramHalt);
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  const std::string& text = dialogs_->shown[0].text;
  EXPECT_EQ(text.rfind("\xCE\xF8\xE8\xE1\xEA\xE0 ", 0), 0u);
  // The text must hold more than the leading word: the parser's own reason follows it.
  EXPECT_GT(text.size(), 7u);  // the parser's reason follows
  EXPECT_NE(text.find("line 3"), std::string::npos) << platform::Cp1251ToUtf8(text);
  // TempDir is still empty because Load stopped before reading any key.
  EXPECT_TRUE(options.TempDir.empty());  // nothing after the parse was read
}

// An options file larger than any settings file is refused before it is read: a sparse one claiming
// gigabytes took as much memory as it claimed before the parser saw it.
TEST_F(Options, AnOptionsFileTooLargeForSettingsHaltsUnread) {
  WriteOptions(R"(<dir name="StartUp"><dir name="Dirs"><var name="TempDir" value="t"/></dir></dir>)");
  // The sparse file is one byte over 64 MiB (64 << 20 is 67108864, so 67108865 bytes), just past
  // the limit.
  std::filesystem::resize_file(base_ + "/prog/rusqor.xml", (std::uintmax_t{64} << 20) + 1);
  TPhonVar options;
  EXPECT_THROW(Load(options), EProgramHalt);
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_NE(dialogs_->shown[0].text.find("it is larger than 64 MB"), std::string::npos) << dialogs_->shown[0].text;
  // The file is refused unread, so even its TempDir key is never taken.
  EXPECT_TRUE(options.TempDir.empty());
}

TEST_F(Options, TheOptionsFileIsFoundInAnyLetterCase) {
  WriteOptions(R"(<var name="x" value="1"/>)");
  // Load is expected to find the file even when its name on disk uses other letter cases.
  std::filesystem::rename(base_ + "/prog/rusqor.xml", base_ + "/prog/RusQor.XML");
  TPhonVar options;
  Load(options);
  EXPECT_TRUE(dialogs_->shown.empty());
}

TEST_F(Options, TempAndWorkFolders) {
  WriteOptions(R"(<dir name="StartUp"><var name="RegKey" value="Org\Course"/>
      <dir name="Dirs"><var name="TempDir" value="\srv\temp\"/></dir></dir>)");
  // RegKey "Org\Course" leads to the registry key \Software\Org\Course, and WorkDir is read from
  // there.
  registry_->WriteString("\\Software\\Org\\Course", "WorkDir", "\\data\\work\\");
  TPhonVar options;
  Load(options);
  EXPECT_EQ(options.TempDir, "\\srv\\temp\\");
  EXPECT_EQ(options.WorkDir, "\\data\\work\\");
}

// An empty TempDir value selects the default folder under the system temp folder, not an empty
// path.
TEST_F(Options, AnEmptyTempDirValueSelectsTheDefaultFolder) {
  WriteOptions(R"(<dir name="StartUp"><dir name="Dirs"><var name="TempDir" value=""/></dir></dir>)");
  TPhonVar options;
  Load(options);
  EXPECT_EQ(options.TempDir, platform::SystemTempFolder() + "Morvaneth\\rusqor\\");
}

// Tests rely on this to start each one from a new run's options object.
TEST_F(Options, ANewObjectPutInPlaceOfAUsedOneHasNothingOfIt) {
  WriteOptions(R"(<dir name="StartUp"><var name="StatFile" value="x.ini"/><var name="DrawBorders" value="1"/>
      <var name="UseLogIn" value="1"/><dir name="Dirs"><var name="TextDir" value="Lessons"/></dir></dir>)");
  TPhonVar options;
  Load(options);
  options.UserName = "u1";
  options.CurrentEx = "UNIT1\\EX1";
  options.SoundType = 3;
  // RunPath("") creates this run's own folder; the end of the test checks that it is removed.
  const std::string run_folder = platform::ToNativePath(options.RunPath(""));
  ASSERT_TRUE(std::filesystem::is_directory(run_folder));

  // Assigning a new object must also drop the used object's parsed document and run folder.
  options = TPhonVar();
  EXPECT_EQ(options.StatFile, "stat.ini");
  EXPECT_EQ(options.StructFile, "struct.zel");
  EXPECT_EQ(options.ReloadText, "ReloadText()");
  EXPECT_EQ(options.ScriptLang, "JavaScript");
  EXPECT_FALSE(options.UseLogIn);
  // A new object is not a loaded one: TextDir is empty rather than the loader's default "Text".
  EXPECT_TRUE(options.TextDir.empty());
  EXPECT_TRUE(options.ProgramDir.empty());
  EXPECT_TRUE(options.TempDir.empty());
  EXPECT_FALSE(options.DrawBorders);
  EXPECT_TRUE(options.UserName.empty());
  EXPECT_TRUE(options.CurrentEx.empty());
  EXPECT_EQ(options.SoundType, 0);
  EXPECT_FALSE(options.OptionsDocument);
  EXPECT_TRUE(options.ProgramFileName.empty());
  EXPECT_FALSE(std::filesystem::exists(run_folder)) << "the running copy's folder goes with the object that made it";
}
