#pragma once
// What belongs to the course: the checks that keep page commands to the course's own pages and
// the files they name inside the course's folders.
#include <string>
#include <string_view>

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
// Whether a path (program form) lies below Folder, once "." and ".." are resolved.
bool IsInsideFolder(std::string_view Path, std::string_view Folder);
// The file the popup window is sent to for Folder and a popup request: a file of the temp folder for
// a request that begins "##TEMP##", otherwise the request's file, "/" read as "\", in Folder.
std::string PopupFilePath(std::string_view Folder, std::string_view Request);
// Whether a popup request names a file of the temp folder ("##TEMP##" first).
bool IsTempPopupRequest(std::string_view Request);
