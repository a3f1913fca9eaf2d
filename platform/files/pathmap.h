#pragma once
// ToNativePath, MapNativePath, FromNativePath, ExpandFileName, FileExists and the other
// file-name routines: the path boundary. Inside the program, paths keep the form the course
// data and options were written in: Windows-1251 bytes with backslash separators and a trailing
// backslash on folders; an absolute path begins with a backslash (the file-system root). Every
// file call maps such a path to a native one here, in one place. Course data authored on a
// case-insensitive file system may differ in letter case from the files on disk, so the mapping
// falls back to a case-insensitive match of each existing component.
#include <sys/types.h>
#include <string>
#include <string_view>

namespace platform {

// Native (UTF-8, "/") path -> program form (Windows-1251, "\").
std::string FromNativePath(std::string_view native_path);
// Program form -> native path, without touching the disk.
std::string MapNativePath(std::string_view program_path);
// Program form -> native path of the file or folder on disk: components that do not exist in
// the given case are matched case-insensitively; a component found in no case keeps the given
// spelling (so a new file is created as named).
std::string ToNativePath(std::string_view program_path);

// The process's current folder in program form, with a trailing backslash.
std::string CurrentDir();
// Full path in program form: relative paths are resolved against the current folder, "/" is
// taken as a separator, "." and ".." are removed and repeated separators collapse. A trailing
// separator is kept. A drive-letter path ("C:\...") is kept as an absolute path of its own.
std::string ExpandFileName(std::string_view program_path);

// Folder part with its trailing backslash; empty when there is none.
std::string ExtractFilePath(std::string_view program_path);
std::string ExtractFileName(std::string_view program_path);
// The extension with its ".", or empty; a "." in a folder name does not count.
std::string ExtractFileExt(std::string_view program_path);
std::string ChangeFileExt(std::string_view program_path, std::string_view extension);

// File calls on program-form paths (with the case-insensitive fall-back).
bool FileExists(std::string_view program_path);
bool DirectoryExists(std::string_view program_path);
// Creates one folder level; false (errno set) when it cannot be created.
bool CreateDir(std::string_view program_path, mode_t mode = 0777);
bool DeleteFile(std::string_view program_path);

}  // namespace platform
