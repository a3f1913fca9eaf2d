#pragma once
// CourseFixture: a course laid out in a fresh folder, the program's folder with its options
// file, a temp folder ($TMPDIR) and a registry store of the test's own, message boxes that
// record, and a new options object PhonVar, put back to new when the test ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/options/options.h"
#include "fresh_options.h"
#include "platform/files/pathmap.h"
#include "platform/files/registry.h"
#include "platform/gui/messagebox.h"
#include "platform/xml/xmldoc.h"
#include "scratch_folder.h"

class CourseFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::ResetOptions();
    ASSERT_FALSE(base_.empty());
    std::filesystem::create_directories(base_ + "/prog");
    std::filesystem::create_directories(base_ + "/tmp");
    if (const char* old = std::getenv("TMPDIR")) saved_tmpdir_ = old;
    ::setenv("TMPDIR", (base_ + "/tmp").c_str(), 1);
    saved_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(base_ + "/prog");
    registry_ = std::make_shared<platform::RegistryStore>(Program(base_ + "/config"));
    dialogs_ = std::make_shared<platform::ScriptedMessageBoxes>();
    platform::SetDialogs(dialogs_);
  }

  // After the test's windows are gone: their ends may still use the options.
  void TearDown() override {
    testutil::ResetOptions();
    platform::SetDialogs(std::make_shared<platform::ScriptedMessageBoxes>());
    std::filesystem::current_path(saved_cwd_);
    if (saved_tmpdir_) {
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  static std::string Program(const std::string& native) { return platform::FromNativePath(native); }

  // Writes the options file; `body` goes inside the options element.
  void WriteOptions(const std::string& body) const {
    std::ofstream(base_ + "/prog/rusqor.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<options>" << body << "</options>\n";
  }

  void Prepare(TPhonVar& options) const {
    options.ProgramFileName = Program(base_ + "/prog/rusqor");
    options.SetRegistry(registry_);
  }

  // Loads options from the file written with WriteOptions.
  void Load(TPhonVar& options) const {
    Prepare(options);
    options.OptionsDocument = std::make_shared<platform::XmlDocument>();
    options.LoadStartUp();
  }

  // An options object reading the given options text without the start-up loader.
  void Parse(TPhonVar& options, const std::string& body) const {
    options.OptionsDocument = std::make_shared<platform::XmlDocument>();
    ASSERT_TRUE(options.OptionsDocument->LoadXml("<options>" + body + "</options>"));
  }

  // Writes a file of the course (a path relative to the program folder, "/" separated).
  void Write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path path = std::filesystem::path(base_) / "prog" / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Native(const std::string& relative) const { return base_ + "/prog/" + relative; }

  // The files the main window needs to be made, with a course structure of two lessons whose
  // first has one exercise, "Words", and the first lesson's pages.
  void WriteCourseFrame() const {
    for (const char* file : {"Common/main.js", "Common/zvuki.xsl", "Common/main.css", "Blanks/about.xml"}) {
      Write(file, "");
    }
    Write("struct.zel", "Lesson 1\r\n\tWords\r\nLesson 2\r\n");
    Write("Top/orv_top.htm", "<html><body>top</body></html>");
    Write("Navigate/Lesson 1.htm", "<html><body>menu</body></html>");
    Write("Text/Lesson 1.htm", "<html><body>lesson one</body></html>");
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& shown : dialogs_->shown) texts.push_back(shown.text);
    return texts;
  }

  testutil::ScratchFolder scratch_;
  std::string base_ = scratch_.Path();
  std::shared_ptr<platform::RegistryStore> registry_;
  std::shared_ptr<platform::ScriptedMessageBoxes> dialogs_;

 private:
  std::optional<std::string> saved_tmpdir_;
  std::filesystem::path saved_cwd_;
};
