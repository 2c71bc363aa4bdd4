#pragma once
// Naming the new program, and retiring the old one.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace xinglan {

// The platform's executable suffix: ".exe" on Windows, none elsewhere.
#ifdef _WIN32
inline constexpr std::string_view kExecutableSuffix = ".exe";
#else
inline constexpr std::string_view kExecutableSuffix = "";
#endif

// True when the announced name (GBK) names a file and nothing else: not
// empty, no directory separator or drive colon, no control character, not
// "." or "..".
bool IsPlainFileName(std::string_view gbkName);

// run directory / name + suffix. The name must pass IsPlainFileName.
std::filesystem::path NewProgramPath(const std::filesystem::path& runDirectory, std::string_view gbkName,
                                     std::string_view executableSuffix = kExecutableSuffix);

// Removes the old program file once the new one runs, unless the new one
// took its place. A running program's file can be removed except on Windows.
std::error_code RemoveOldProgram(const std::filesystem::path& oldProgram,
                                 const std::filesystem::path& newProgram);

// Windows: the script that deletes the old program once its process has
// ended and then itself; `programFileName` is the old program's file name.
std::string SelfDeleteScriptText(std::string_view programFileName);
// Writes that script as run directory / " .bat" and returns its path (empty
// on failure).
std::filesystem::path WriteSelfDeleteScriptFile(const std::filesystem::path& runDirectory,
                                                std::string_view programFileName);

}  // namespace xinglan
