#pragma once
// IsCoursePageUrl, IsCourseFile, CourseFilePath: what belongs to the course, the checks that
// keep page commands to the course's own pages and the files they name inside the course's
// folders.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether the document a URL addresses (the URL up to its "#" or "?") is a file in one of the
// course's folders. Pages from anywhere else (a web page, a file elsewhere on the computer) send
// no page commands.
bool IsCoursePageUrl(std::u16string_view URL);
// Whether the document a URL addresses is a file of the program's temp folder, where the program
// writes the pages it makes itself (shown with "##TEMP##" popup requests).
bool IsTempPageUrl(std::u16string_view URL);
// Whether a path (program form) lies in one of the course's folders: the program, root, text,
// navigation, top, blank-pages, mark and sound folders.
bool IsCourseFile(std::string_view Path);
// Whether a path (program form) lies below Folder, once "." and "..", letter case and symbolic
// links are resolved (a link to nothing leads where it points: a file made by its name is made
// there).
bool IsInsideFolder(std::string_view Path, std::string_view Folder);
// The course's folders (program form): the program, root, text, navigation, top, blank-pages,
// mark and sound folders.
std::vector<std::string> CourseFolders();

// Where a file name that comes from course data or a page (a sound-base record, an exercise's ini
// or list, a popup page or sound) leads: the full path (program form) of Name taken in Folder
// ("/" read as "\"; an empty Folder is the current folder), when that file lies below one of the
// folders of Within once "." and "..", letter case and symbolic links are resolved. Nothing for a
// name that is empty, absolute (a leading "\" or "/", a drive letter), holds a NUL, or leads
// anywhere else: the caller then refuses the command with a red console line
// (RefusedFileMessage) and reads or writes nothing.
std::optional<std::string> CourseFilePath(std::string_view Folder, std::string_view Name,
                                          const std::vector<std::string>& Within);
// The same, with Folder itself as the only folder the name may lead into.
std::optional<std::string> CourseFilePath(std::string_view Folder, std::string_view Name);
// The console line for a name that CourseFilePath refused, the command (or what the name was
// for) first: "<Command>: "<Name>" is not a file of the course".
std::string RefusedFileMessage(std::string_view Command, std::string_view Name);

// The file the popup window is sent to for Folder and a popup request: a file of the temp folder for
// a request that begins "##TEMP##", otherwise the request's file, "/" read as "\", in Folder.
// Empty when the file would lie outside the temp folder or the course (CourseFilePath).
std::string PopupFilePath(std::string_view Folder, std::string_view Request);
// Whether a popup request names a file of the temp folder ("##TEMP##" first).
bool IsTempPopupRequest(std::string_view Request);
