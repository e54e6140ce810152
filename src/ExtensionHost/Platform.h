// What the host needs from the operating system, in one place: the
// Windows-only start-up steps, the take-over of standard output, the
// temporary folder and its log file, the system's ANSI code page, loading
// component libraries from the host's own folder, and message boxes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "TextConversion.h"

namespace platform {

// The file name suffix of programs (".exe" on Windows, none elsewhere).
extern const char kExecutableSuffix[];

// Initialises COM for the calling thread (apartment model). Never undone.
void initialiseCom();

// Stops the C library from translating line ends on the stream.
void setBinaryMode(std::FILE* stream);

// Gives the caller a stream of its own on the standard output (opened for
// appending, binary) and closes the standard output and standard error for
// everybody else, so that no stray write can reach the browser's pipe. A
// write after the browser stopped reading fails; it never ends the process.
// Returns null when the descriptor cannot be duplicated.
std::FILE* takeOverStandardOutput();

// The temporary folder: "TMP" when set, else the system's usual one; none
// when neither can be found.
std::optional<std::string> temporaryFolder();

// Whether the path names an existing regular file. A symbolic link does not
// count: the temporary folder may be shared with other users.
bool isExistingRegularFile(const std::string& path);

// Opens an existing regular file for writing in binary mode and empties it.
// Never creates a file and never follows a symbolic link. Null on failure.
std::FILE* openExistingFileForWriting(const std::string& path);

// Narrow text in the system's ANSI code page to UTF-16.
WideString ansiToUtf16(const char* text, std::size_t length);

// File name of the add-in library the host loads, beside its own program.
extern const char kAddInLibraryName[];

// The folder of the host's own program, ending in a path separator; none
// when the system cannot say.
std::optional<WideString> hostFolder();

using ModuleHandle = void*;
// Loads a library by its full path; null when it cannot be loaded.
ModuleHandle loadModule(const WideString& path);
// An exported symbol by name; null when the library has none.
void* moduleSymbol(ModuleHandle module, const char* name);
void freeModule(ModuleHandle module);

// A modal question with Yes and No; true when the user chose Yes. The owner
// is the browser's window of the given class when one is open.
bool confirmBox(const WideString& text, const std::optional<std::string>& ownerClass);
// A modal note with one OK button; returns once it is closed.
void alertBox(const WideString& text, const std::optional<std::string>& ownerClass);

} // namespace platform
