#pragma once
// Naming the new program.

#include <filesystem>
#include <string_view>

namespace xinglan {

// True when the announced name (GBK) names a file and nothing else: not
// empty, no directory separator or drive colon, no control character, not
// "." or "..".
bool IsPlainFileName(std::string_view gbkName);

// run directory / name. The name must pass IsPlainFileName.
std::filesystem::path NewProgramPath(const std::filesystem::path& runDirectory, std::string_view gbkName);

}  // namespace xinglan
