#pragma once
// TCourseOptions: the values the options file gives the course (labels, colours, page-script
// templates, flags, file names), with the built-in values a new options object starts from.
// The start-up loader fills them once; nothing changes them afterwards.
#include <cstdint>
#include <string>

#include "platform/gui/colors.h"
#include "platform/gui/fontspec.h"

class TCourseOptions {
 public:
  std::string RegKey;
  double KoefDivAddNext = 0;
  double KoefDivAdd = 0;
  std::string EndOfTime;
  bool UseLogIn = false;
  bool EraseStat = false;
  bool UseMark = false;
  bool UseMarkWord = false;
  std::string ScriptLang = "JavaScript";
  std::string StatFile = "stat.ini";
  std::string BaseFile;
  bool BaseFileUtf8 = false;
  std::string BaseName, LangDef, DefTextExt, TopTitle;
  // The "/StartUp/Fonts/LoadFonts" option (the operation LoadFonts installs the fonts).
  bool LoadFontsOption = false;
  std::string FontFile96, FontFile120, FontFileWork;
  std::string StructFile = "struct.zel";
  std::string TopFile = "orv_top.htm";
  std::string AnimSndId = "anim";
  std::string AutoClickScript = "AutoClick()";
  std::string AutoNextScript = "AutoNext()";
  std::string StopAutoPlay = "StopAutoPlay()";
  std::string StopRecord = "StopRecord()";
  std::string FormResize = "FormResize()";
  // Page-script calls that no option changes.
  std::string FormResizeN = "FormResizeN()";
  std::string SetNavigator = "SetNavigator()";
  std::string SetMainMenu = "SetMainMenu()";
  std::string DoFindWord = "DoFindWord()";
  std::string SetLang = "SetLang()";
  std::string ReloadMenu = "ReloadMenu()";
  std::string ReloadNavig = "ReloadNavig()";
  std::string ReloadText = "ReloadText()";
  std::int32_t TryCount = 0;
  bool ShowLength = false;
  std::string ShowColor, ShowAVI, ShowSound;
  std::string Color_n, Color_1, Color_2, Color_3, Color_4;
  std::string VSplitterColor;
  std::string PhonViewId1, PhonViewId2, TranslViewID, TranscViewID;
  std::string PenColor;
  platform::Color BgColor = 0;
  platform::FontSpec PhonemeFont;
  std::string ShowStatDictScript, ShowStatEx1Script, ShowStatAudiEx1Script;
  bool PhoneViewAlign = false;
  bool FullScreen = false;
  std::int32_t StructWidth = 0, TopHeight = 0, VSplitterSize = 0;
  // Texts of the login form.
  std::string LabelHeader, LabelLogin, LabelUser, LabelPassword, LabelReTypePassword, LabelEnter, LabelCancel,
      LabelExit, LabelNewUser, LabelUNR1S, LabelUNL100S, LabelUNOSS, LabelUserExists, LabelRePassNotMatch,
      LabelChooseUser, LabelWrongPassword;
  bool ShowMenu = false;
  // The password of the debug command window.
  std::string DebugPassword;
};
