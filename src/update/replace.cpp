#include "update/replace.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "text/text.h"

namespace xinglan {
namespace fs = std::filesystem;
namespace {

fs::path PathFromUtf8(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

}  // namespace

bool IsPlainFileName(std::string_view gbkName) {
    // Checked after conversion: a GBK trail byte can be 0x5C, a backslash.
    const std::string name = GbkToUtf8(gbkName);
    if (name.empty() || name == "." || name == "..") return false;
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return false;
        if (std::string_view("/\\:<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    }
    return true;
}

fs::path NewProgramPath(const fs::path& runDirectory, std::string_view gbkName,
                        std::string_view executableSuffix) {
    return runDirectory / PathFromUtf8(GbkToUtf8(gbkName) + std::string(executableSuffix));
}

std::error_code RemoveOldProgram(const fs::path& oldProgram, const fs::path& newProgram) {
    std::error_code ec;
    const fs::path oldPath = fs::weakly_canonical(oldProgram, ec);
    if (ec) return ec;
    const fs::path newPath = fs::weakly_canonical(newProgram, ec);
    if (ec) return ec;
    if (oldPath == newPath) return {};
    fs::remove(oldPath, ec);
    return ec;
}

std::string SelfDeleteScriptText(std::string_view programFileName) {
    std::string name(programFileName);
    // Unquoted, a name with a space would name two other files to delete.
    if (name.find(' ') != std::string::npos) name = '"' + name + '"';
    return ":pp\r\ndel " + name + "\r\nif exist " + name + " goto pp \r\ndel %0";
}

fs::path WriteSelfDeleteScriptFile(const fs::path& runDirectory, std::string_view programFileName) {
    const fs::path script = runDirectory / " .bat";
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    const std::string text = SelfDeleteScriptText(programFileName);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return out ? script : fs::path();
}

}  // namespace xinglan
