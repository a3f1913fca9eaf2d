#pragma once
// TgsCatcher: the exception reporter. Every error that escapes an event handler of the running
// program comes here. It writes a ten-line text report and a JPEG screenshot of the screen side
// by side, named after the program file with "_debug", and shows the error with the names of
// both files.
#include <exception>
#include <string>
#include <vector>

class TgsCatcher {
 public:
  TgsCatcher();
  // Unhooks.
  ~TgsCatcher();
  TgsCatcher(const TgsCatcher&) = delete;
  TgsCatcher& operator=(const TgsCatcher&) = delete;

  bool Enabled() const { return enabled_; }
  // True makes this reporter the GUI backend's exception handler; false takes it away.
  void SetEnabled(bool Value);

  // Reports E: the two files, then the "Application error" box; the program goes on. When the
  // files cannot be written, the box shows the error alone. Once the program is asked to end
  // (stoprequest.h), E goes to the console only.
  void HandleException(const std::exception& E);
  // Writes the ten report lines to the base name + ".txt", replacing an older report.
  void WriteReport(const std::exception& E);
  // Writes the screen to the base name + ".jpg" (quality 100), replacing an older picture.
  void SaveScreenShot();
  // "n/a" when the system does not tell.
  static void GetComputerName(std::string& Name);
  static void GetUserName(std::string& Name);

  // The ten lines of a report on E, as WriteReport writes them.
  std::vector<std::string> ReportLines(const std::exception& E) const;
  // The folder for reports (the learner's temp folder) + the program file's name + "_debug".
  std::string ReportBaseName() const;

  // An address printed in every report, for the learner to send it to.
  std::string MailTo;

 private:
  void Hook();
  void Unhook();

  bool enabled_ = false;
  // The files are being written: an error raised meanwhile must not start another report.
  bool reporting_ = false;
  std::string base_name_;
};
