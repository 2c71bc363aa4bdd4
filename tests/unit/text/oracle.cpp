/*
 * Runs outside programs for tests by writing their inputs to uniquely named temporary files,
 * invoking them through the shell, reading back what they wrote and removing the files. RunNode
 * turns each row into one tab-separated line of hex fields. It wraps the caller's script with
 * helpers that decode those fields, call its answer function and hex-encode the results, using "="
 * for an empty string and "-" for undefined. RunWithInput feeds a file to a command's standard
 * input and captures its standard output. Both remove their files first and then throw when the
 * command exits with a nonzero status.
 */
#include "oracle.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace xinglan::testing {
namespace {

// Each byte becomes two lowercase hex digits, high nibble first, so the byte 0xC3 gives "c3" and
// an empty string gives an empty string.
std::string Hex(const std::string& s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// Reverses Hex two digits at a time; a trailing odd digit is ignored, and std::stoi throws on a
// pair that is not hex.
std::string Unhex(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        out += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
    return out;
}

// The process id keeps concurrent test processes apart, and the atomic counter keeps calls within
// one process apart even across threads; the third call of a process names its file
// "xinglan-oracle-<pid>-2-<what>".
std::filesystem::path TempPath(const char* what) {
    static std::atomic<int> counter{0};
    return std::filesystem::temp_directory_path() /
           ("xinglan-oracle-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + what);
}

// Copies the file's bytes unchanged; a file that cannot be opened yields an empty string.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// True only when node exits with status 0 on an empty program; its output is discarded.
bool HaveNode() { return std::system("node -e 0 >/dev/null 2>&1") == 0; }

std::vector<Answer> RunNode(const std::string& script, const std::vector<Row>& rows) {
    const auto scriptPath = TempPath("oracle.js");
    const auto inPath = TempPath("in.txt");
    const auto outPath = TempPath("out.txt");
    {
        // An empty field is written as "=" because an empty hex field on a row of one field would
        // make an empty line, which the script's filter drops.
        std::ofstream in(inPath, std::ios::binary);
        for (const Row& row : rows) {
            for (std::size_t i = 0; i < row.size(); ++i)
                in << (i ? "\t" : "") << (row[i].empty() ? "=" : Hex(row[i]));
            in << "\n";
        }
        // The stream is closed at the end of the block, before node runs. The driver reads argv[2]
        // as latin1, which is enough since every field is ASCII hex, and writes one output line
        // per input line to argv[3].
        std::ofstream js(scriptPath, std::ios::binary);
        js << "const fs = require('fs');\n"
              "const unhex = h => h === '=' ? '' : Buffer.from(h, 'hex').toString('utf8');\n"
              "const hex = s => s === undefined ? '-' : (s === '' ? '=' : Buffer.from(s, "
              "'utf8').toString('hex'));\n"
           << script
           << "\nconst lines = fs.readFileSync(process.argv[2], 'latin1').split('\\n').filter(l => "
              "l.length);\n"
              "const out = lines.map(l => answer(l.split('\\t').map(unhex)).map(hex).join('\\t'));\n"
              "fs.writeFileSync(process.argv[3], out.join('\\n') + '\\n');\n";
    }
    // Each path is single-quoted so that a temporary directory containing spaces stays one
    // argument.
    const std::string cmd =
        "node '" + scriptPath.string() + "' '" + inPath.string() + "' '" + outPath.string() + "'";
    const int rc = std::system(cmd.c_str());
    std::vector<Answer> answers;
    // Output is parsed only after a clean exit. Each line becomes one Answer in row order: "-"
    // becomes nullopt, "=" becomes an empty string and anything else is unhexed.
    if (rc == 0) {
        std::istringstream lines(ReadAll(outPath));
        for (std::string line; std::getline(lines, line);) {
            Answer a;
            std::istringstream fields(line);
            for (std::string f; std::getline(fields, f, '\t');) {
                if (f == "-")
                    a.push_back(std::nullopt);
                else
                    a.push_back(f == "=" ? std::string() : Unhex(f));
            }
            answers.push_back(std::move(a));
        }
    }
    // The files are removed before the throw below, so a failing run leaves none behind.
    std::filesystem::remove(scriptPath);
    std::filesystem::remove(inPath);
    std::filesystem::remove(outPath);
    if (rc != 0) throw std::runtime_error("node failed: " + cmd);
    return answers;
}

std::string RunWithInput(const std::string& command, const std::string& input) {
    const auto inPath = TempPath("stdin.bin");
    const auto outPath = TempPath("stdout.txt");
    {
        std::ofstream in(inPath, std::ios::binary);
        in << input;
    }
    // The command is spliced in unquoted, so it may use pipes and other shell syntax.
    const std::string cmd = command + " < '" + inPath.string() + "' > '" + outPath.string() + "'";
    const int rc = std::system(cmd.c_str());
    // Output is read even on failure so that both files can be removed before the throw.
    std::string out = ReadAll(outPath);
    std::filesystem::remove(inPath);
    std::filesystem::remove(outPath);
    if (rc != 0) throw std::runtime_error("command failed: " + command);
    return out;
}

}  // namespace xinglan::testing
