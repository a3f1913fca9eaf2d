// TForm1: the sound base of the current language, an index file (".sbf") or an XML document, both
// looked up in the course's folder.
#include <exception>
#include <string>

#include "app/course/sound_base_index.h"
#include "app/course/string_fields.h"
#include "app/main_window/main_window.h"
#include "app/options/course_files.h"
#include "app/options/options.h"
#include "platform/files/exception.h"
#include "platform/files/pathmap.h"
#include "platform/files/textcodec.h"
#include "platform/gui/messagebox.h"
#include "platform/xml/xmldoc.h"

namespace {

// The full path of a sound-base file named in the options, or empty when the name leads out of
// the course's folder: a course names its own files, and a name that climbs out of the course
// (or a link in it that leads elsewhere) could make the program read any file of the learner's.
std::string CourseFilePath(const std::string& name) {
  const std::string path = PhonVar.ProgramPath(name);
  return IsInsideFolder(path, PhonVar.ProgramPath("")) ? path : std::string();
}

}  // namespace

void TForm1::LoadSoundBase(const std::string& Lang) {
  const std::string file_name = !PhonVar.BaseFile.empty() ? PhonVar.BaseFile : PhonVar.BaseName + "_" + Lang + ".sbf";
  if (file_name == PhonVar.LoadedBaseName) return;
  PhonVar.SoundBase = nullptr;
  sound_base_ = std::make_unique<TSBFList>();
  PhonVar.SoundBase = sound_base_.get();
  // Set before the load, so that a base that failed is not tried again for the same name.
  PhonVar.LoadedBaseName = file_name;
  const std::string path = CourseFilePath(file_name);

  if (platform::UpperCase1251(platform::ExtractFileExt(file_name)) == ".XML") {
    PhonVar.SoundBaseDocument = std::make_shared<platform::XmlDocument>();
    PhonVar.SoundBaseIsXML = true;
    // An XML base that cannot be loaded leaves the empty document, without a message.
    if (path.empty()) return;
    try {
      sound_base_->LoadFromFile(platform::ToNativePath(path));
      if (sound_base_->Document()) PhonVar.SoundBaseDocument = sound_base_->Document();
    } catch (const std::exception&) {}
    return;
  }

  PhonVar.SoundBaseIsXML = false;
  bool loaded = false;
  // A base that is there but cannot be read says why, so that a damaged file is not taken for a
  // missing one.
  std::string reason;
  if (!path.empty()) {
    try {
      sound_base_->LoadFromFile(platform::ToNativePath(path));
      // Records are read one at a time as words are clicked: a record the reader cannot take
      // would fail at every click on its word, so each is read once here and a base with one
      // is refused whole.
      TSoundRec rec;
      for (int index = 0; index < sound_base_->Count(); ++index) {
        try {
          sound_base_->GetRecord(index, rec);
        } catch (const std::exception& error) {
          throw Exception(std::string(error.what()) + " (sound record " + std::to_string(index + 1) + ")");
        }
      }
      loaded = true;
    } catch (const std::exception& error) {
      sound_base_->Clear();
      if (platform::FileExists(path)) reason = std::string("\rThe file is damaged: ") + error.what();
    }
  }
  if (!loaded) {
    platform::Dialogs().Show("Not found sound base file!\r" + file_name + reason, "Warning",
                             platform::MessageButtons::Ok, platform::MessageIcon::Warning);
  }
}

void TForm1::FreeSoundBase() {
  PhonVar.SoundBase = nullptr;
  sound_base_.reset();
  PhonVar.LoadedBaseName.clear();
}
