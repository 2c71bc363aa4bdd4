/*
 * Checks TorrentInfoHash and MagnetLinkFromTorrentFile against outside tools. The fixture gives
 * each test its own temporary directory, writes files into it, and runs mktorrent,
 * transmission-create, transmission-show and sha1sum through a shell, capturing their output. In
 * every case the expected hash is the SHA-1 of the info value's bytes exactly as they appear in
 * the file. A file that cannot be read as a torrent gives an empty hash and a magnet link that is
 * only the prefix.
 */
#include "playback/torrent_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace xinglan {
namespace {

namespace fs = std::filesystem;

// Hashes are checked against tools that share no code with ours: the
// torrents are made by mktorrent and transmission-create, read back by
// transmission-show, and hand-built torrents are hashed by sha1sum.
class TorrentFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // Two random_device draws name the directory, so separate runs do not share files.
        dir_ = fs::temp_directory_path() / ("xinglan-torrent-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Removal errors are collected into ec and ignored, so a leftover file cannot fail the
        // test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path Path(const std::string& name) const {
        // Building the path from a u8string makes the filesystem library read the name as UTF-8
        // rather than in the native narrow encoding.
        return dir_ / fs::path(std::u8string(name.begin(), name.end()));
    }

    void WriteFile(const fs::path& p, const std::string& bytes) const {
        // Parent folders are created first, so nested names under tree/ can be written directly.
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string ReadFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static std::string RandomBytes(std::size_t n, unsigned seed) {
        std::mt19937 gen(seed);
        std::string s(n, '\0');
        for (auto& c : s) c = static_cast<char>(gen());
        return s;
    }
    static std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

    static std::string Capture(const std::string& command) {
        std::string out;
        // Stderr is discarded and stdout returned. If the pipe cannot be opened, the result stays
        // empty, which the callers' 40-character checks catch.
        if (std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
            pclose(pipe);
        }
        return out;
    }
    static void Run(const std::string& command) {
        // Exit status must be 0, and both output streams are thrown away.
        ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
    }

    // The info hash as transmission-show prints it.
    static std::string ShownHash(const fs::path& torrent) {
        const std::string out = Capture("transmission-show " + Quote(torrent));
        const auto at = out.find("Hash: ");
        // Takes the 40 characters after the Hash: label, or returns empty when the label is
        // absent.
        return at == std::string::npos ? std::string() : out.substr(at + 6, 40);
    }
    // sha1sum of the given bytes.
    std::string Sha1(const std::string& bytes) const {
        const fs::path p = dir_ / "sha1-input";
        WriteFile(p, bytes);
        // The bytes go through a file because sha1sum reads a path. Only its first 40 characters,
        // the hex digest, are kept.
        return Capture("sha1sum " + Quote(p)).substr(0, 40);
    }

    fs::path dir_;
};

// Bencoding of a byte string: length, colon, bytes. For example, BStr("name") is 4:name and
// BInt(100) is i100e.
std::string BStr(const std::string& s) { return std::to_string(s.size()) + ":" + s; }
std::string BInt(long long v) { return "i" + std::to_string(v) + "e"; }

TEST_F(TorrentFileTest, HashesMatchTransmissionShowForMadeTorrents) {
    // Content covers a single file and a tree with a Chinese-named folder and an empty file, so
    // both single-file and multi-file layouts are hashed.
    WriteFile(Path("single.bin"), RandomBytes(100000, 1));
    WriteFile(Path("tree/a.mkv"), RandomBytes(70000, 2));
    WriteFile(Path("tree/字幕/泰囧.srt"), RandomBytes(3000, 3));
    WriteFile(Path("tree/empty.txt"), "");
    const std::string tracker = "http://127.0.0.1:9/announce";
    struct Case {
        const char* what;
        std::string command;
    };
    // mktorrent's -l gives the piece length as a power of two (15 means 32 KiB). -p sets the
    // private flag inside the info dictionary, while -c adds a comment outside it, so only the
    // info bytes may affect the hash.
    const Case cases[] = {
        {"mktorrent, one file", "mktorrent -a " + tracker + " -l 15 -o " + Quote(Path("m1.torrent")) + " " +
                                    Quote(Path("single.bin"))},
        {"mktorrent, tree with GBK-able names",
         "mktorrent -a " + tracker + " -l 16 -o " + Quote(Path("m2.torrent")) + " " + Quote(Path("tree"))},
        {"mktorrent, private, comment", "mktorrent -p -c comment -a " + tracker + " -o " +
                                            Quote(Path("m3.torrent")) + " " + Quote(Path("single.bin"))},
        {"transmission-create, one file", "transmission-create -t " + tracker + " -o " +
                                              Quote(Path("t1.torrent")) + " " + Quote(Path("single.bin"))},
        {"transmission-create, tree, private", "transmission-create -p -c note -t " + tracker + " -o " +
                                                   Quote(Path("t2.torrent")) + " " + Quote(Path("tree"))},
    };
    // Same order as cases, and each command writes the file named here.
    const char* names[] = {"m1.torrent", "m2.torrent", "m3.torrent", "t1.torrent", "t2.torrent"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        Run(cases[i].command);
        const std::string shown = ShownHash(Path(names[i]));
        ASSERT_EQ(shown.size(), 40u) << "transmission-show printed no hash";
        EXPECT_EQ(TorrentInfoHash(Path(names[i])), shown);
        // The magnet link is the fixed prefix with the hash appended exactly as shown.
        EXPECT_EQ(MagnetLinkFromTorrentFile(Path(names[i])), "magnet:?xt=urn:btih:" + shown);
    }
}

TEST_F(TorrentFileTest, HashIsOfTheInfoValueAsStoredForV2AndHybrid) {
    const std::string root(32, '\x5a');
    // A v2 file tree: the file a.txt maps to an entry under the empty key, holding its length and
    // a 32-byte pieces root.
    const std::string fileTree = "d" + BStr("a.txt") + "d" + BStr("") + "d" + BStr("length") + BInt(100) +
                                 BStr("pieces root") + BStr(root) + "eee";
    struct Case {
        const char* what;
        std::string info;
    };
    const Case cases[] = {
        {"v2 only", "d" + BStr("file tree") + fileTree + BStr("meta version") + BInt(2) + BStr("name") +
                        BStr("a.txt") + BStr("piece length") + BInt(16384) + "e"},
        {"hybrid", "d" + BStr("file tree") + fileTree + BStr("length") + BInt(100) + BStr("meta version") +
                       BInt(2) + BStr("name") + BStr("a.txt") + BStr("piece length") + BInt(16384) +
                       BStr("pieces") + BStr(RandomBytes(20, 7)) + "e"},
        // Keys out of order: the hash is of the bytes, not of a re-encoding.
        {"v1, unsorted keys", "d" + BStr("name") + BStr("a.txt") + BStr("length") + BInt(100) +
                                  BStr("piece length") + BInt(16384) + BStr("pieces") +
                                  BStr(RandomBytes(20, 8)) + "e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path torrent = Path("hand.torrent");
        WriteFile(torrent,
                  "d" + BStr("announce") + BStr("http://127.0.0.1:9/a") + BStr("info") + c.info + "e");
        // The expected value hashes only c.info, the bytes between 4:info and the closing e of the
        // outer dictionary.
        const std::string expected = Sha1(c.info);
        ASSERT_EQ(expected.size(), 40u);
        EXPECT_EQ(TorrentInfoHash(torrent), expected);
    }
}

TEST_F(TorrentFileTest, DamagedOrForeignFilesGiveTheBarePrefix) {
    WriteFile(Path("content.bin"), RandomBytes(50000, 4));
    Run("mktorrent -a http://127.0.0.1:9/a -l 15 -o " + Quote(Path("good.torrent")) + " " +
        Quote(Path("content.bin")));
    const std::string good = ReadFile(Path("good.torrent"));
    ASSERT_FALSE(good.empty());

    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each damaged form must yield an empty hash. The forms are: cut short anywhere, random bytes,
    // empty, info of the wrong type, a list instead of a dictionary, a 3-byte pieces value that is
    // not a multiple of 20, and a text file holding a magnet link.
    const Case cases[] = {
        {"truncated to half", good.substr(0, good.size() / 2)},
        {"last byte missing", good.substr(0, good.size() - 1)},
        {"random bytes", RandomBytes(4096, 5)},
        {"empty file", ""},
        {"info is no dictionary", "d4:infoi1ee"},
        {"a bencoded list", "l4:infoe"},
        {"pieces not a multiple of 20",
         "d4:infod6:lengthi100e4:name1:a12:piece lengthi16384e6:pieces3:abcee"},
        {"text file", "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Path("bad.torrent"), c.bytes);
        EXPECT_EQ(TorrentInfoHash(Path("bad.torrent")), "");
        EXPECT_EQ(MagnetLinkFromTorrentFile(Path("bad.torrent")), "magnet:?xt=urn:btih:");
    }
    // A missing path and a directory also give the bare prefix.
    EXPECT_EQ(MagnetLinkFromTorrentFile(Path("missing.torrent")), "magnet:?xt=urn:btih:");
    EXPECT_EQ(MagnetLinkFromTorrentFile(dir_), "magnet:?xt=urn:btih:");
    // The damaged copies did not spoil anything: the good file still reads.
    EXPECT_EQ(TorrentInfoHash(Path("good.torrent")), ShownHash(Path("good.torrent")));
}

// Large multi-file torrents are common: one of more than 100 MB with 40,000
// files is far past the torrent library's default limits (10 MB, about two
// million pieces).
TEST_F(TorrentFileTest, ATorrentOfAHundredMegabytesAndFortyThousandFilesGivesItsHash) {
    constexpr int kFiles = 40000;
    constexpr long long kPieceLength = 16384;
    constexpr long long kPiecesPerFile = 131;
    // Each file is 131 pieces of 16384 bytes, 2,146,304 bytes in all, and i / 1000 spreads the
    // files over folders d0 to d39.
    std::string info = "d5:filesl";
    // Reserving about 110 MiB up front keeps the 40,000 appends and the large pieces resize from
    // reallocating repeatedly.
    info.reserve(110u << 20);
    for (int i = 0; i < kFiles; ++i) {
        info += "d6:length" + BInt(kPieceLength * kPiecesPerFile) + "4:pathl" +
                BStr("d" + std::to_string(i / 1000)) + BStr("file-" + std::to_string(i) + ".mkv") + "ee";
    }
    // Computed in long long: 40000 × 131 × 20 = 104,800,000 bytes of pieces, just under 100 MiB
    // (104,857,600). The file entries push the torrent past that size, as the check below
    // requires.
    const std::size_t pieceBytes = static_cast<std::size_t>(kFiles * kPiecesPerFile * 20);
    info += "e4:name" + BStr("big") + "12:piece length" + BInt(kPieceLength) + "6:pieces" +
            std::to_string(pieceBytes) + ":";
    const std::size_t piecesAt = info.size();
    info.resize(piecesAt + pieceBytes);
    // A cheap fixed byte pattern stands in for piece hashes, since only the SHA-1 of the stored
    // bytes matters here.
    for (std::size_t i = piecesAt; i < info.size(); ++i) info[i] = static_cast<char>(i * 131 >> 3);
    info += "e";
    const fs::path torrent = Path("big.torrent");
    WriteFile(torrent, "d4:info" + info + "e");
    ASSERT_GT(fs::file_size(torrent), 100u << 20);
    // Frees the large buffer before sha1sum and the code under test read the file.
    info = std::string();

    // sha1sum of the info value: the file without "d4:info" and the final "e".
    const std::string expected =
        Capture("tail -c +8 " + Quote(torrent) + " | head -c -1 | sha1sum").substr(0, 40);
    // tail's +8 counts from 1, so reading starts at the first byte after the 7 bytes of d4:info.
    // An empty capture fails this length check.
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_EQ(MagnetLinkFromTorrentFile(torrent), "magnet:?xt=urn:btih:" + expected);
}

}  // namespace
}  // namespace xinglan
