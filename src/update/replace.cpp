#include "update/replace.h"

#include <sodium.h>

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

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Decodes standard base64 (line breaks and spaces ignored) into exactly
// `size` bytes.
bool DecodeExactly(std::string_view base64, unsigned char* out, std::size_t size) {
    if (!SodiumReady() || base64.empty()) return false;
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out, size, base64.data(), base64.size(), " \r\n\t", &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    return length == size && end == base64.data() + base64.size();
}

std::string RandomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.pop_back();
    return hex;
}

// Opens a file that must not exist yet ("x": fails rather than follow or
// reuse what another user placed).
bool CreateNew(const fs::path& path) {
#ifdef _WIN32
    std::FILE* f = _wfopen(path.c_str(), L"wbx");
#else
    std::FILE* f = std::fopen(path.c_str(), "wbx");
#endif
    if (!f) return false;
    return std::fclose(f) == 0;
}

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

bool IsWellFormedSignature(std::string_view signatureBase64, std::string_view publicKeyBase64) {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    return DecodeExactly(publicKeyBase64, key.data(), key.size()) &&
           DecodeExactly(signatureBase64, signature.data(), signature.size());
}

bool VerifyUpdateSignature(const fs::path& file, std::string_view signatureBase64,
                           std::string_view publicKeyBase64) {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    if (!DecodeExactly(publicKeyBase64, key.data(), key.size()) ||
        !DecodeExactly(signatureBase64, signature.data(), signature.size()))
        return false;

    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    return crypto_sign_verify_detached(signature.data(), bytes.data(), bytes.size(), key.data()) == 0;
}

fs::path CreateExclusiveTempFile(const fs::path& directory) {
    std::error_code ec;
    const fs::path dir = directory.empty() ? fs::temp_directory_path(ec) : directory;
    if (ec || !SodiumReady()) return {};
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path candidate = dir / ("xinglan-update-" + RandomHex(8) + ".tmp");
        if (CreateNew(candidate)) return candidate;
    }
    return {};
}

std::error_code InstallNewProgram(const fs::path& download, const fs::path& newProgram,
                                  const fs::path& oldProgram) {
    std::error_code ec;
    fs::perms perms = fs::status(oldProgram, ec).permissions();
    if (ec || perms == fs::perms::unknown) {
        perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec;
    }
    perms |= fs::perms::owner_exec;
    // The permissions are set before the file appears under its new name, so
    // it is never there half ready.
    ec.clear();
    fs::permissions(download, perms, ec);
    if (ec) return ec;

    fs::rename(download, newProgram, ec);
    if (!ec) return ec;
    if (ec != std::errc::cross_device_link) return ec;

    // The temporary directory is on another file system: copy next to the
    // target first, then rename into place.
    const fs::path staging = CreateExclusiveTempFile(newProgram.parent_path());
    if (staging.empty()) return std::make_error_code(std::errc::io_error);
    ec.clear();
    fs::copy_file(download, staging, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(staging, perms, ec);
    if (!ec) fs::rename(staging, newProgram, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(staging, ignored);
        return ec;
    }
    fs::remove(download, ec);
    return {};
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
