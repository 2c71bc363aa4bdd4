// The whole update against a loopback file host, with keys made here: what
// is trusted starts, everything else is refused with nothing run and
// nothing left in the run directory.
#include "update/updater.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <signal.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "support/raw_server.h"
#include "text/text.h"
#include "update/download.h"
#include "update/manifest.h"

namespace xinglan {
namespace fs = std::filesystem;
namespace {

using test::RawReply;
using test::RawServer;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;
using testing_support::WaitFor;

// A fresh libsodium key pair for each fixture, so every test signs its own manifests with a key
// made on the spot.
struct KeyPair {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    KeyPair() {
        // sodium_init returns 1 when the library is already initialised, so only a negative result
        // counts as failure.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
    }
    std::string Public() const { return Base64Encode(std::string_view(reinterpret_cast<const char*>(pk), sizeof pk)); }
    std::string Sign(const std::string& message) const {
        unsigned char sig[crypto_sign_BYTES];
        // Detached signature: only the signature bytes, without the message, Base64-encoded the
        // way the notice carries them.
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             sk);
        return Base64Encode(std::string_view(reinterpret_cast<const char*>(sig), sizeof sig));
    }
};

// Sink that records what RunUpdate reports: the last downloaded count, the number of progress
// calls, whether verification passed, and each countdown text. takesOver sets the answer to the
// hand-over question.
struct RecordingSink : UpdateSink {
    std::uint64_t lastDownloaded = 0;
    // Atomic because StopEndsAStalledDownload reads it from a second thread while the download is
    // reporting.
    std::atomic<int> progressReports{0};
    bool verified = false;
    bool takesOver = true;
    // What a new program leaves once it runs: a sink that refuses the
    // hand-over gives it that long first, as the Update window's 5 s do.
    fs::path startedMarker;
    std::vector<std::string> countdown;
    // Run calls this before every update, so one fixture can serve many cases. takesOver and
    // startedMarker are left as the test set them.
    void Reset() {
        lastDownloaded = 0;
        progressReports = 0;
        verified = false;
        countdown.clear();
    }
    void Progress(std::uint64_t, std::uint64_t downloaded, std::uint64_t, std::uint64_t) override {
        lastDownloaded = downloaded;
        ++progressReports;
    }
    void Verified() override { verified = true; }
    void Countdown(std::string text) override { countdown.push_back(std::move(text)); }
    bool TookOver() override {
        // Waits for the marker before refusing, so the rollback is known to follow a new program
        // that really ran.
        if (!takesOver && !startedMarker.empty()) WaitFor([&] { return fs::exists(startedMarker); });
        return takesOver;
    }
};

// `bytes` as a host that compresses sends them: gzip (31) or zlib-wrapped
// deflate (15) window bits.
std::string Compress(const std::string& bytes, int windowBits) {
    // Zero-initialised so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream z{};
    // Window bits 31 (15 plus 16) write a gzip header, while plain 15 writes a zlib wrapper. A
    // memLevel of 9 is the maximum.
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the largest possible output, so one deflate call with Z_FINISH can end
    // the stream.
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Shrinks the buffer to the bytes actually written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A shell script that writes new-started into its working directory when run, padded to at least
// padTo bytes so the download spans several reads.
std::string Program(std::size_t padTo) {
    std::string program = "#!/bin/sh\necho started > \"$PWD/new-started\"\n";
    while (program.size() < padTo) program += "# padding, so the download takes several chunks ......\n";
    return program;
}

// Gives each test a fresh temporary root holding run/, with the old program named xinglan, and
// tmp/ for staging. A loopback server answers GET /file with whatever Reply set last, and anything
// else with 404.
class Updater : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "xinglan-upd-XXXXXX").string();
        root = mkdtemp(pattern.data());
        runDir = root / "run";
        fs::create_directories(runDir);
        fs::create_directories(root / "tmp");
        programPath = runDir / "xinglan";
        WriteFileBytes(programPath, "the old program");
        // Makes the old file executable, so after a rollback it can still be run.
        fs::permissions(programPath, fs::perms::owner_all);
        program = Program(40000);
        // The handler runs on the server's thread, so it reads reply_ under replyMutex_ while a
        // test may be changing it.
        server = std::make_unique<RawServer>([this](const std::string& request, std::size_t) {
            if (!request.starts_with("GET /file ")) return RawReply::Http("404 Not Found", "");
            std::lock_guard lock(replyMutex_);
            return reply_;
        });
        Reply(RawReply::Ok(program));
    }
    void TearDown() override {
        // Stops the server first, so no handler touches the fixture while it is being torn down.
        server.reset();
        std::error_code ec;
        // Restores the write permission that UnwritableRunDirectoryRefusesBeforeDownloading
        // removes; without it, remove_all could not clear run/.
        fs::permissions(runDir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    // The notice for `bytes`, its manifest signed over the given fields.
    UpdateInfo Notice(const std::string& bytes, const std::string& signedVersion = "1.6",
                      const std::string& signedName = "newver") const {
        // Size and digest always match bytes. The signature covers signedVersion, signedName, the
        // size and the digest, so passing values other than 1.6 and newver gives a notice whose
        // fields disagree with what was signed.
        Sha256Stream hash;
        hash.Add(bytes);
        UpdateInfo info;
        info.downloadAddress = server->Url("/file");
        info.version = "1.6";
        info.newFileName = "newver";
        info.size = std::to_string(bytes.size());
        const Sha256Digest digest = hash.Finish();
        info.digest = Sha256Hex(digest);
        info.signature = key.Sign(UpdateManifestMessage(signedVersion, signedName, bytes.size(), digest));
        return info;
    }

    UpdateOutcome Run(const UpdateInfo& info, const std::string& publicKey, std::stop_token stop = {}) {
        // Each run gets its own staging directory under tmp/, and tests require tmp/ to be empty
        // again afterwards.
        auto staging = StagingDirectory::Create(root / "tmp");
        EXPECT_TRUE(staging);
        UpdateJob job{info, publicKey, programPath, std::chrono::milliseconds(1)};
        sink.Reset();
        return RunUpdate(job, *staging, sink, stop);
    }

    std::vector<std::string> RunDirectoryNames() const {
        std::vector<std::string> names;
        // Sorted so that comparisons do not depend on the order of the directory listing.
        for (const auto& entry : fs::directory_iterator(runDir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // What the file host answers from now on.
    void Reply(RawReply reply) {
        std::lock_guard lock(replyMutex_);
        reply_ = std::move(reply);
    }

    KeyPair key;
    fs::path root, runDir, programPath;
    std::string program;
    std::unique_ptr<RawServer> server;
    RecordingSink sink;

private:
    std::mutex replyMutex_;
    RawReply reply_;
};

TEST_F(Updater, TrustedUpdateInstallsAndStarts) {
    const UpdateOutcome outcome = Run(Notice(program), key.Public());
    ASSERT_EQ(outcome.end, UpdateEnd::Started);
    EXPECT_EQ(outcome.bytesTaken, program.size());
    // The script runs in its own process after the update returns, so the test polls for its
    // marker.
    EXPECT_TRUE(WaitFor([&] { return fs::exists(runDir / "new-started"); })) << "the new program never ran";
    // Under the running program's name, the old file gone.
    EXPECT_EQ(ReadFileBytes(programPath), program);
    // Only the marker and the program remain: nothing is left under newver and no copy of the old
    // file survives.
    EXPECT_EQ(RunDirectoryNames(), (std::vector<std::string>{"new-started", "xinglan"}));
    EXPECT_TRUE(sink.verified);
    EXPECT_EQ(sink.lastDownloaded, program.size());
    // With 40000 bytes, at least four progress calls show the download was reported as it went,
    // not just once at the end.
    EXPECT_GE(sink.progressReports, 4);
    // Exactly three countdown texts, counting 3, 2, 1, come before the hand-over.
    EXPECT_EQ(sink.countdown, (std::vector<std::string>{Gbk("更新完毕，等待3秒自动运行新版本……"),
                                                        Gbk("更新完毕，等待2秒自动运行新版本……"),
                                                        Gbk("更新完毕，等待1秒自动运行新版本……")}));
}

// Every case is refused with the same message: the old program and records.dcb stay untouched and
// staging is left empty. downloads says whether a request reaches the host, which happens only
// when the fault lies in the bytes or the reply rather than in the notice.
TEST_F(Updater, UntrustedUpdatesAreRefusedWithNothingRun) {
    const KeyPair other;
    std::string flipped = program;
    flipped[program.size() / 2] = static_cast<char>(flipped[program.size() / 2] ^ 0x01);
    const std::string longer = program + std::string(200000, '#');
    const std::string n = std::to_string(program.size());

    struct Case {
        const char* name;
        UpdateInfo info;
        std::string publicKey;
        RawReply reply;
        bool downloads;
    };
    // Size fields one off from the signed size no longer match the signature, so no request is
    // made.
    UpdateInfo smallerSize = Notice(program);
    smallerSize.size = std::to_string(program.size() - 1);
    UpdateInfo largerSize = Notice(program);
    largerSize.size = std::to_string(program.size() + 1);
    UpdateInfo foreignName = Notice(program);
    // foreignName is validly signed but names a file that already exists in the run directory, so
    // it must be refused before any download.
    foreignName.newFileName = "records.dcb";
    foreignName.signature = Notice(program, "1.6", "records.dcb").signature;
    UpdateInfo noSize = Notice(program);
    noSize.size.clear();
    UpdateInfo noDigest = Notice(program);
    noDigest.digest.clear();
    UpdateInfo otherDigest = Notice(program);
    // A digest of other bytes, while the signature still covers the real digest.
    otherDigest.digest = Notice(flipped).digest;
    // An unsigned claim of an enormous file.
    UpdateInfo enormous = Notice(program);
    // A huge size that was never signed, so the signature check refuses it before any space check
    // or request.
    enormous.size = "18000000000000000000";
    // Consistently signed as version 1.4, yet still refused without a request.
    UpdateInfo older = Notice(program, "1.4");
    older.version = "1.4";
    const Case cases[] = {
        {"wrong key", Notice(program), other.Public(), RawReply::Ok(program), false},
        {"no digest", noDigest, key.Public(), RawReply::Ok(program), false},
        {"a digest the signature does not cover", otherDigest, key.Public(), RawReply::Ok(flipped), false},
        {"bad signature, enormous size", enormous, key.Public(), RawReply::Ok(program), false},
        {"a signed older version", older, key.Public(), RawReply::Ok(program), false},
        {"no key in the profile", Notice(program), "", RawReply::Ok(program), false},
        {"tampered byte", Notice(program), key.Public(), RawReply::Ok(flipped), true},
        {"size field one smaller", smallerSize, key.Public(), RawReply::Ok(program), false},
        {"size field one larger", largerSize, key.Public(), RawReply::Ok(program), false},
        {"no size field", noSize, key.Public(), RawReply::Ok(program), false},
        {"longer than announced, no length",
         Notice(program), key.Public(),
         RawReply().Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + longer).Hang(), true},
        {"ends short, no length", Notice(program), key.Public(),
         RawReply().Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + program.substr(1)).Close(), true},
        {"signed as another version", Notice(program, "1.5"), key.Public(), RawReply::Ok(program), false},
        {"signed under another name", Notice(program, "1.6", "xinglan"), key.Public(), RawReply::Ok(program),
         false},
        {"name of another file of the run directory", foreignName, key.Public(), RawReply::Ok(program), false},
        {"error page", Notice(program), key.Public(), RawReply::Http("404 Not Found", program), true},
    };
    // An unrelated file of the run directory: foreignName names it, and every case must leave it
    // as it was.
    WriteFileBytes(runDir / "records.dcb", "records");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply(c.reply);
        // Counting requests for each case shows which refusals come before any connection is made.
        const std::size_t requestsBefore = server->RequestCount();
        const UpdateOutcome outcome = Run(c.info, c.publicKey);
        EXPECT_EQ(outcome.end, UpdateEnd::Refused);
        EXPECT_EQ(outcome.message, Gbk("更新文件校验失败，已取消本次更新"));
        // Even when the host sends more, at most one byte past the program is taken.
        EXPECT_LE(outcome.bytesTaken, program.size() + 1);
        EXPECT_EQ(server->RequestCount() - requestsBefore, c.downloads ? 1u : 0u);
        EXPECT_FALSE(sink.verified);
        EXPECT_TRUE(sink.countdown.empty());
        EXPECT_EQ(RunDirectoryNames(), (std::vector<std::string>{"records.dcb", "xinglan"}));
        EXPECT_EQ(ReadFileBytes(programPath), "the old program");
        EXPECT_EQ(ReadFileBytes(runDir / "records.dcb"), "records");
        EXPECT_TRUE(fs::is_empty(root / "tmp"));
    }
}

TEST_F(Updater, DownloadPastTheSignedSizeStopsAtOnce) {
    // The host would send far more; the download takes one byte past the
    // signed size at most, then ends the transfer.
    Reply(RawReply().Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + program + std::string(4 << 20, 'x')).Hang());
    // The host never closes the connection, so the run ends only because it stops reading one byte
    // past the signed size.
    const UpdateOutcome outcome = Run(Notice(program), key.Public());
    EXPECT_EQ(outcome.end, UpdateEnd::Refused);
    EXPECT_GT(outcome.bytesTaken, program.size());
    EXPECT_LE(outcome.bytesTaken, program.size() + 1);
    // Progress never reports more than the signed size, even though one extra byte was read.
    EXPECT_LE(sink.lastDownloaded, program.size());

    // An announced length other than the signed size is refused before a
    // byte is taken.
    Reply(RawReply::Ok(program + "x"));
    // This reply carries one byte more than was signed, and the refusal comes with zero bytes
    // taken.
    const UpdateOutcome announced = Run(Notice(program), key.Public());
    EXPECT_EQ(announced.end, UpdateEnd::Refused);
    EXPECT_EQ(announced.bytesTaken, 0u);
}

TEST_F(Updater, UnwritableRunDirectoryRefusesBeforeDownloading) {
    // With only read and execute permission nothing can be written here, so the job refuses before
    // contacting the host.
    fs::permissions(runDir, fs::perms::owner_read | fs::perms::owner_exec);
    const UpdateOutcome outcome = Run(Notice(program), key.Public());
    EXPECT_EQ(outcome.end, UpdateEnd::Refused);
    EXPECT_EQ(outcome.message, Gbk("更新文件校验失败，已取消本次更新"));
    EXPECT_EQ(server->RequestCount(), 0u);
    fs::permissions(runDir, fs::perms::owner_all);
    EXPECT_EQ(RunDirectoryNames(), std::vector<std::string>{"xinglan"});
}

TEST_F(Updater, ProgramsOwnNameReplacesIt) {
    // Signed under the running program's own name, so the new file takes its place directly.
    const UpdateInfo info = Notice(program, "1.6", "xinglan");
    UpdateInfo own = info;
    own.newFileName = "xinglan";
    ASSERT_EQ(Run(own, key.Public()).end, UpdateEnd::Started);
    EXPECT_TRUE(WaitFor([&] { return fs::exists(runDir / "new-started"); }));
    EXPECT_EQ(ReadFileBytes(programPath), program);
}

TEST_F(Updater, DeadHostsFailWithTheirMessage) {
    // A server that is started and then destroyed at once leaves a port nobody listens on, so
    // connecting to it is refused.
    int closedPort = 0;
    {
        RawServer gone({RawReply::Ok("")});
        closedPort = gone.port();
    }
    struct Case {
        const char* name;
        std::string address;
        RawReply reply;
        const char* message;
    };
    // Host and transfer failures end as Failed rather than Refused, each with its own message. The
    // cut-off case promises the full length but closes after 20000 bytes.
    const Case cases[] = {
        {"refused connection", "http://127.0.0.1:" + std::to_string(closedPort) + "/file", RawReply::Ok(""),
         "不能打开该URL!"},
        {"no address from the share page", "", RawReply::Ok(""), "不能打开该URL!"},
        {"cut off mid-body", server->Url("/file"),
         RawReply().Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(program.size()) + "\r\n\r\n" +
                         program.substr(0, 20000)).Close(),
         "读文件出错!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply(c.reply);
        UpdateInfo info = Notice(program);
        info.downloadAddress = c.address;
        const UpdateOutcome outcome = Run(info, key.Public());
        EXPECT_EQ(outcome.end, UpdateEnd::Failed);
        EXPECT_EQ(outcome.message, Gbk(c.message));
        EXPECT_EQ(RunDirectoryNames(), std::vector<std::string>{"xinglan"});
        EXPECT_TRUE(fs::is_empty(root / "tmp"));
    }
}

TEST_F(Updater, StopEndsAStalledDownload) {
    // Content-Length promises the whole program, but only 10000 bytes come and the connection
    // hangs, so the download waits until it is stopped.
    Reply(RawReply().Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(program.size()) + "\r\n\r\n" +
                            program.substr(0, 10000)).Hang());
    std::stop_source stop;
    // The stop is requested only after the first progress report, so it lands while the download
    // is under way.
    std::jthread stopper([&] {
        WaitFor([&] { return sink.progressReports > 0; });
        stop.request_stop();
    });
    const UpdateOutcome outcome = Run(Notice(program), key.Public(), stop.get_token());
    EXPECT_EQ(outcome.end, UpdateEnd::Stopped);
    EXPECT_EQ(RunDirectoryNames(), std::vector<std::string>{"xinglan"});
}

TEST_F(Updater, ASignedSizeBeyondTheFreeSpaceIsNeverDownloaded) {
    // Signed, but more than any disk here holds.
    const std::uint64_t huge = std::uint64_t{1} << 62;
    UpdateInfo info = Notice(program);
    info.size = std::to_string(huge);
    Sha256Stream hash;
    hash.Add(program);
    // Signs again over the huge size so that the manifest itself verifies.
    info.signature = key.Sign(UpdateManifestMessage("1.6", "newver", huge, hash.Finish()));
    const UpdateOutcome outcome = Run(info, key.Public());
    EXPECT_EQ(outcome.end, UpdateEnd::Failed);
    EXPECT_EQ(outcome.message, Gbk("不能打开本地的文件!"));
    EXPECT_EQ(server->RequestCount(), 0u);
    EXPECT_EQ(RunDirectoryNames(), std::vector<std::string>{"xinglan"});
}

// A host that compresses what it sends still gives a verified update: the
// size cap and the digest apply to the decoded bytes.
TEST_F(Updater, ACompressingHostStillVerifies) {
    struct Case {
        const char* encoding;
        int windowBits;
    };
    // Window bits 31 give gzip framing and 15 a zlib-wrapped deflate stream, matching the
    // Content-Encoding header that is sent.
    for (const Case& c : {Case{"gzip", 31}, Case{"deflate", 15}}) {
        SCOPED_TRACE(c.encoding);
        const std::string sent = Compress(program, c.windowBits);
        // The padding repeats, so the body is under a quarter of the program; bytesTaken equal to
        // the program size then shows decoded bytes are counted.
        ASSERT_LT(sent.size(), program.size() / 4);
        Reply(RawReply::Ok(sent, std::string("Content-Encoding: ") + c.encoding + "\r\n"));
        const UpdateOutcome outcome = Run(Notice(program), key.Public());
        ASSERT_EQ(outcome.end, UpdateEnd::Started) << GbkToUtf8(outcome.message);
        EXPECT_EQ(outcome.bytesTaken, program.size());
        EXPECT_EQ(sink.lastDownloaded, program.size());
        EXPECT_TRUE(WaitFor([&] { return fs::exists(runDir / "new-started"); }));
        EXPECT_EQ(ReadFileBytes(programPath), program);
        // Asked for compression the way the downloader always did.
        EXPECT_NE(server->Requests().back().find("\r\nAccept-Encoding: gzip, deflate\r\n"), std::string::npos);
        // Back to the old program for the next case.
        fs::remove(runDir / "new-started");
        // Puts back the old program and, with the line above, removes the marker, so the next
        // encoding starts from the same state.
        WriteFileBytes(programPath, "the old program");
    }
    // A small body that decodes to far more than the signed size is cut off
    // one byte past it.
    const std::string bomb = Compress(program + std::string(8 << 20, '#'), 31);
    // 8 MiB of padding compresses to a small body, yet decoding stops one byte past the signed
    // size.
    Reply(RawReply::Ok(bomb, "Content-Encoding: gzip\r\n"));
    const UpdateOutcome outcome = Run(Notice(program), key.Public());
    EXPECT_EQ(outcome.end, UpdateEnd::Refused);
    EXPECT_LE(outcome.bytesTaken, program.size() + 1);
    EXPECT_EQ(RunDirectoryNames(), std::vector<std::string>{"xinglan"});
}

// A quit once the new program is in place does not leave the update half
// done: the old program goes and the new one starts.
TEST_F(Updater, AStopAfterTheNewProgramIsInPlaceFinishesTheUpdate) {
    // Requests a stop from Installed, when the new program is already in place, to show the update
    // still finishes and starts it.
    struct StoppingSink : RecordingSink {
        std::stop_source* stop = nullptr;
        void Installed() override { stop->request_stop(); }
    };
    std::stop_source stop;
    StoppingSink stopping;
    stopping.stop = &stop;
    auto staging = StagingDirectory::Create(root / "tmp");
    ASSERT_TRUE(staging);
    UpdateJob job{Notice(program), key.Public(), programPath, std::chrono::milliseconds(1)};
    const UpdateOutcome outcome = RunUpdate(job, *staging, stopping, stop.get_token());
    EXPECT_EQ(outcome.end, UpdateEnd::Started);
    // A stop was requested, yet the outcome is Started.
    EXPECT_TRUE(stop.stop_requested());
    EXPECT_TRUE(WaitFor([&] { return fs::exists(runDir / "new-started"); }));
    EXPECT_EQ(ReadFileBytes(programPath), program);
}

// A new program that cannot start, or starts but never takes over, leaves
// the old one: the same bytes under its name, and it still runs.
TEST_F(Updater, ANewProgramThatDoesNotTakeOverLeavesTheOldOne) {
    // A script that writes old-started, so the test can run the restored file and show it still
    // works.
    const std::string old = "#!/bin/sh\necho started > \"$PWD/old-started\"\n";
    struct Case {
        const char* name;
        std::string program;
        bool takesOver;
    };
    // The first case starts with the ELF magic followed by filler, which the system refuses to
    // run; the second is a working script whose hand-over the sink refuses.
    const Case cases[] = {
        {"not a program this system runs", std::string("\x7f" "ELF") + std::string(30000, '\x01'), true},
        {"starts but never takes over", program, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(programPath, old);
        fs::permissions(programPath, fs::perms::owner_all);
        Reply(RawReply::Ok(c.program));
        sink.takesOver = c.takesOver;
        sink.startedMarker = runDir / "new-started";
        const UpdateOutcome outcome = Run(Notice(c.program), key.Public());
        // Resets the sink at once, so a failed expectation below cannot carry these settings into
        // the next case.
        sink.takesOver = true;
        sink.startedMarker.clear();
        EXPECT_EQ(outcome.end, UpdateEnd::Failed);
        EXPECT_EQ(outcome.message, Gbk("新版本无法启动，已恢复原来的版本"));
        EXPECT_EQ(ReadFileBytes(programPath), old);
        // Runs the restored file to show it is the old program and still works.
        ASSERT_EQ(std::system(("cd '" + runDir.string() + "' && ./xinglan").c_str()), 0);
        EXPECT_TRUE(fs::exists(runDir / "old-started"));
        if (!c.takesOver) {
            // In the refusing case the new script did run, since the sink waited for its marker.
            EXPECT_TRUE(WaitFor([&] { return fs::exists(runDir / "new-started"); }));
        }
        std::error_code ignored;
        fs::remove(runDir / "old-started", ignored);
        fs::remove(runDir / "new-started", ignored);
        EXPECT_EQ(RunDirectoryNames(), std::vector<std::string>{"xinglan"});
    }
}

// A new program that runs without taking over in time is ended before the
// old file is back, so exactly one program is left; one that another
// program has replaced by the time this one takes back its place counts as
// the hand-over.
TEST_F(Updater, ARollbackLeavesExactlyOneProgram) {
    // Writes its pid through a temporary name and a rename, so new-pid only ever appears whole,
    // then loops forever and never exits on its own.
    const std::string lingering =
        "#!/bin/sh\necho $$ > \"$PWD/new-pid.tmp\"\nmv \"$PWD/new-pid.tmp\" \"$PWD/new-pid\"\n"
        "while :; do sleep 0.1; done\n" + std::string(20000, '#') + "\n";
    struct LateSink : RecordingSink {
        fs::path pidFile;
        bool takesBack = true;
        bool startedBeforeTheEnd = false;
        // Waits until the new program has written its pid, then refuses, forcing a rollback while
        // that program is running.
        bool TookOver() override {
            startedBeforeTheEnd = WaitFor([&] { return fs::exists(pidFile); });
            return false;
        }
        // false means another program already holds the place, which RunUpdate treats as a
        // completed hand-over.
        bool TakeBack() override { return takesBack; }
    };
    for (const bool takesBack : {true, false}) {
        SCOPED_TRACE(takesBack ? "this program takes its place back" : "another program holds it");
        const std::string old = "the old program";
        WriteFileBytes(programPath, old);
        fs::permissions(programPath, fs::perms::owner_all);
        fs::remove(runDir / "new-pid");
        Reply(RawReply::Ok(lingering));
        LateSink late;
        late.pidFile = runDir / "new-pid";
        late.takesBack = takesBack;
        auto staging = StagingDirectory::Create(root / "tmp");
        ASSERT_TRUE(staging);
        UpdateJob job{Notice(lingering), key.Public(), programPath, std::chrono::milliseconds(1)};
        // A default stop token, so nothing stops this run.
        const UpdateOutcome outcome = RunUpdate(job, *staging, late, {});
        ASSERT_TRUE(late.startedBeforeTheEnd);
        const pid_t pid = std::stoi(ReadFileBytes(runDir / "new-pid"));
        EXPECT_EQ(RunDirectoryNames(), (std::vector<std::string>{"new-pid", "xinglan"}));
        if (takesBack) {
            EXPECT_EQ(outcome.end, UpdateEnd::Failed);
            EXPECT_EQ(ReadFileBytes(programPath), old);
            // Gone and reaped before the old file came back.
            errno = 0;
            // Signal 0 only checks whether the process exists. ESRCH means it was ended and
            // reaped, because a zombie would still be found.
            EXPECT_EQ(::kill(pid, 0), -1);
            EXPECT_EQ(errno, ESRCH);
        } else {
            EXPECT_EQ(outcome.end, UpdateEnd::Started);
            EXPECT_EQ(ReadFileBytes(programPath), lingering);
        }
    }
}

// An install ended after its rename left the new program beside the old
// one; the next start finishes the same update instead of refusing it.
TEST_F(Updater, TheNextStartFinishesAnInstallEndedAfterItsRename) {
    // An install cut off after its rename: the verified program already sits beside the old one
    // under newver.
    WriteFileBytes(runDir / "newver", program);
    fs::permissions(runDir / "newver", fs::perms::owner_all);
    const UpdateOutcome outcome = Run(Notice(program), key.Public());
    ASSERT_EQ(outcome.end, UpdateEnd::Started) << GbkToUtf8(outcome.message);
    EXPECT_TRUE(WaitFor([&] { return fs::exists(runDir / "new-started"); }));
    // Matching bytes under the new name count as the same update, so it is finished rather than
    // refused as a foreign file.
    EXPECT_EQ(ReadFileBytes(runDir / "newver"), program);
    // Other bytes under that name are still someone else's file.
    WriteFileBytes(programPath, "the old program");
    WriteFileBytes(runDir / "newver", "someone else's");
    fs::remove(runDir / "new-started");
    // The same name holding other bytes is someone else's file, so the update is refused and that
    // file left untouched.
    EXPECT_EQ(Run(Notice(program), key.Public()).end, UpdateEnd::Refused);
    EXPECT_EQ(ReadFileBytes(runDir / "newver"), "someone else's");
}

}  // namespace
}  // namespace xinglan
