#pragma once
// Whole-file reads and writes for tests: bytes exactly as stored.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace xinglan::testing_support {

inline std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace xinglan::testing_support
