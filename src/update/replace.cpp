/*
 * Checks that an announced GBK name is a bare file name, then joins it, converted to UTF-8, onto
 * the run directory.
 */
#include "update/replace.h"

#include <string>

#include "text/text.h"

namespace xinglan {
namespace fs = std::filesystem;
namespace {

// Going through u8string makes the bytes count as UTF-8 rather than as the native narrow encoding.
fs::path PathFromUtf8(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

}  // namespace

bool IsPlainFileName(std::string_view gbkName) {
    // Checked after conversion: a GBK trail byte can be 0x5C, a backslash.
    const std::string name = GbkToUtf8(gbkName);
    if (name.empty() || name == "." || name == "..") return false;
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return false;
        // Separators and drive colons would leave the run directory; for example "a/b", "c:x" and
        // "x?" are all refused.
        if (std::string_view("/\\:<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    }
    return true;
}

fs::path NewProgramPath(const fs::path& runDirectory, std::string_view gbkName) {
    return runDirectory / PathFromUtf8(GbkToUtf8(gbkName));
}

}  // namespace xinglan
