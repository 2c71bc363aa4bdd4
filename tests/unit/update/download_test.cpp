/*
 * Runs DownloadFile against loopback RawServers, with a fresh temporary directory for each test,
 * and checks the exact request bytes, the progress reports, the file contents and the outcome for
 * each kind of answer or failure. Get clears the reports and then records every callback as a
 * Report; its optional resume offset adds a Range header and makes the download append to the
 * file. A stop comes through a ScopedStopToken installed around the call, not through an argument.
 * DownloaderHeaders and DownloadErrorText are checked on their own.
 */
#include "update/download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net/stop.h"
#include "support/file_bytes.h"
#include "support/raw_server.h"
#include "update/progress.h"

namespace xinglan {
namespace fs = std::filesystem;
namespace {

using test::RawReply;
using test::RawServer;

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// The i/97 term shifts the i*31 byte pattern every 97 bytes, so bytes written at the wrong offset
// would not match by chance.
std::string Body(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 31 + i / 97);
    return body;
}

// The fields follow the order of the callback's arguments.
struct Report {
    std::uint64_t total, downloaded, elapsed, thisRun;
};

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in the pattern's own buffer and returns that buffer. The
        // file lives inside this directory, so TearDown's remove_all deletes it too.
        std::string pattern = (fs::temp_directory_path() / "xinglan-dl-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        file = dir / "download.tmp";
    }
    void TearDown() override { fs::remove_all(dir); }

    DownloadOutcome Get(const std::string& url, std::optional<std::uint64_t> resume = std::nullopt) {
        reports.clear();
        return DownloadFile(
            url, file,
            [this](auto t, auto d, auto e, auto s) {
                reports.push_back({t, d, e, s});
            },
            resume);
    }

    fs::path dir, file;
    std::vector<Report> reports;
};

const char kUserAgent[] =
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)";

// The Range line is appended after the user agent only when an offset is given. It has no space
// after "Range:" and an open end, an offset of 0 still produces it, and 64-bit offsets are written
// out in full.
TEST(DownloaderHeaders, TextWithAndWithoutRange) {
    const std::string base =
        std::string("Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\n") +
        kUserAgent;
    EXPECT_EQ(DownloaderHeaders(), base);
    EXPECT_EQ(DownloaderHeaders(0), base + "\r\nRange:bytes=0-");
    EXPECT_EQ(DownloaderHeaders(1234567890123ULL), base + "\r\nRange:bytes=1234567890123-");
}

// Both answers are 206. The first request ends its headers with a blank line and no Range line;
// the second adds "Range:bytes=4096-" before the blank line.
TEST_F(Download, RequestBytesOnTheWire) {
    RawServer server({RawReply::Http("206 Partial Content", "x")});
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    const std::string headers = std::string(
                                    "Accept: */*\r\n"
                                    "Accept-Language: zh-cn\r\n"
                                    "Accept-Encoding: gzip, deflate\r\n") +
                                kUserAgent + "\r\n";

    EXPECT_EQ(Get(server.Url("/dl/new%20ver?x=1")).result, DownloadResult::Complete);
    EXPECT_EQ(Get(server.Url("/dl/new%20ver?x=1"), 4096).result, DownloadResult::Complete);

    ASSERT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(server.Request(0), "GET /dl/new%20ver?x=1 HTTP/1.1\r\n" + host + headers + "\r\n");
    EXPECT_EQ(server.Request(1),
              "GET /dl/new%20ver?x=1 HTTP/1.1\r\n" + host + headers + "Range:bytes=4096-\r\n\r\n");
}

TEST_F(Download, ReportsAfterEveryChunkOfAtMostTheBufferSize) {
    const std::string body = Body(100000);
    RawServer server({RawReply::Ok(body)});
    WriteFileBytes(file, std::string(200000, 'x'));  // emptied, not overwritten in place

    const DownloadOutcome outcome = Get(server.Url("/new"));
    EXPECT_EQ(outcome.result, DownloadResult::Complete);
    EXPECT_EQ(outcome.httpStatus, 200);
    EXPECT_EQ(outcome.downloaded, body.size());
    EXPECT_EQ(ReadFileBytes(file), body);

    // Each report's downloaded count rises by at most kDownloadChunkSize, so there are at least
    // 100000 / kDownloadChunkSize reports. On a fresh download, thisRun equals downloaded and
    // total is the full body size.
    ASSERT_GE(reports.size(), body.size() / kDownloadChunkSize);
    std::uint64_t previous = 0;
    for (const Report& r : reports) {
        EXPECT_EQ(r.total, body.size());
        EXPECT_GT(r.downloaded, previous);
        EXPECT_LE(r.downloaded - previous, kDownloadChunkSize);
        EXPECT_EQ(r.thisRun, r.downloaded);
        EXPECT_GT(r.elapsed, 0u);
        previous = r.downloaded;
    }
    EXPECT_EQ(previous, body.size());
}

// Without a Content-Length, every report but the last gives a total of 0 and a bar position of 0.
// The last report gives the body size as both total and downloaded, which puts the bar at 10000.
TEST_F(Download, WithoutLengthTheDisplayEndsWhenTheBodyDoes) {
    const std::string body = Body(30000);
    RawServer server({RawReply().Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body).Close()});
    EXPECT_EQ(Get(server.Url("/new")).result, DownloadResult::Complete);
    EXPECT_EQ(ReadFileBytes(file), body);
    ASSERT_GE(reports.size(), 4u);
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_EQ(reports[i].total, 0u);
        EXPECT_EQ(FormatProgress(reports[i].total, reports[i].downloaded, 10, 0).barPosition, 0);
    }
    const Report& last = reports.back();
    EXPECT_EQ(last.total, body.size());
    EXPECT_EQ(last.downloaded, body.size());
    EXPECT_EQ(FormatProgress(last.total, last.downloaded, last.elapsed, last.thisRun).barPosition, 10000);
}

// The request that follows the redirect carries the same user agent as the first.
TEST_F(Download, FollowsRedirectsWithTheSameHeaders) {
    RawServer server([](const std::string& request, std::size_t) {
        if (request.starts_with("GET /share"))
            return RawReply::Http("302 Found", "moved", "Location: /files/new\r\n");
        return RawReply::Ok("program");
    });
    const DownloadOutcome outcome = Get(server.Url("/share"));
    EXPECT_EQ(outcome.result, DownloadResult::Complete);
    EXPECT_EQ(outcome.httpStatus, 200);
    EXPECT_EQ(ReadFileBytes(file), "program");
    ASSERT_EQ(server.RequestCount(), 2u);
    EXPECT_TRUE(server.Request(1).starts_with("GET /files/new HTTP/1.1\r\n"));
    EXPECT_NE(server.Request(1).find(kUserAgent), std::string::npos);
}

// An HTTP error status does not fail the download: the result is Complete, httpStatus is 404 and
// the body is written to the file.
TEST_F(Download, ErrorStatusIsReportedWithItsBody) {
    RawServer server({RawReply::Http("404 Not Found", "gone")});
    const DownloadOutcome outcome = Get(server.Url("/new"));
    EXPECT_EQ(outcome.result, DownloadResult::Complete);
    EXPECT_EQ(outcome.httpStatus, 404);
    EXPECT_EQ(ReadFileBytes(file), "gone");
}

// An empty body still empties the file that was there before.
TEST_F(Download, EmptyBodyLeavesAnEmptyFile) {
    RawServer server({RawReply::Ok("")});
    WriteFileBytes(file, "old");
    EXPECT_EQ(Get(server.Url("/new")).result, DownloadResult::Complete);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
}

// Content-Range's total of 10 includes the 5 bytes already in the file, so total is 10, downloaded
// is 5+5 = 10 and thisRun is 5.
TEST_F(Download, ResumeAppendsThePartAnswered) {
    RawServer server({RawReply::Http("206 Partial Content", "BBBBB", "Content-Range: bytes 5-9/10\r\n")});
    WriteFileBytes(file, "AAAAA");
    const DownloadOutcome outcome = Get(server.Url("/new"), 5);
    EXPECT_EQ(outcome.result, DownloadResult::Complete);
    EXPECT_EQ(outcome.downloaded, 10u);
    EXPECT_EQ(ReadFileBytes(file), "AAAAABBBBB");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].total, 10u);  // the part already there counts toward the whole
    EXPECT_EQ(reports[0].downloaded, 10u);
    EXPECT_EQ(reports[0].thisRun, 5u);
}

// Resuming with no file present creates the file from the bytes received instead of failing.
TEST_F(Download, ResumeCreatesAMissingFile) {
    RawServer server({RawReply::Http("206 Partial Content", "BB")});
    EXPECT_EQ(Get(server.Url("/new"), 5).result, DownloadResult::Complete);
    EXPECT_EQ(ReadFileBytes(file), "BB");
}

// For each address that cannot be opened, the result is CannotOpenUrl, with no reports and no file
// created.
TEST_F(Download, AddressesThatCannotBeOpened) {
    int closedPort = 0;
    {
        RawServer gone({RawReply::Ok("")});
        closedPort = gone.port();
    }
    const std::string addresses[] = {
        "",
        "http://127.0.0.1:" + std::to_string(closedPort) + "/new",
        "not an address",
        "file:///etc/hostname",
        "ftp://127.0.0.1/new",
    };
    for (const std::string& address : addresses) {
        EXPECT_EQ(Get(address).result, DownloadResult::CannotOpenUrl) << address;
        EXPECT_TRUE(reports.empty());
        EXPECT_FALSE(fs::exists(file)) << address;
    }
}

// A missing parent directory, or a path that is a directory, gives CannotOpenLocalFile even when
// the body is empty.
TEST_F(Download, LocalFileThatCannotBeOpened) {
    RawServer server({RawReply::Ok("program")});
    file = dir / "missing-dir" / "download.tmp";
    EXPECT_EQ(Get(server.Url("/new")).result, DownloadResult::CannotOpenLocalFile);
    file = dir;  // a directory
    EXPECT_EQ(Get(server.Url("/new")).result, DownloadResult::CannotOpenLocalFile);
    // Also when the body is empty.
    RawServer empty({RawReply::Ok("")});
    EXPECT_EQ(Get(empty.Url("/new")).result, DownloadResult::CannotOpenLocalFile);
}

// The server closes after 5000 of the 100000 declared bytes: the result is ReadError, and the
// bytes received stay in the file.
TEST_F(Download, BodyCutShortIsAReadError) {
    RawServer server(
        {RawReply().Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + Body(5000)).Close()});
    const DownloadOutcome outcome = Get(server.Url("/new"));
    EXPECT_EQ(outcome.result, DownloadResult::ReadError);
    EXPECT_EQ(ReadFileBytes(file), Body(5000));
}

// The server sends 1000 bytes and then hangs. The first progress report requests the stop, and the
// download returns Stopped instead of waiting on the stalled connection.
TEST_F(Download, StopEndsAStalledTransfer) {
    RawServer server(
        {RawReply().Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + Body(1000)).Hang()});
    std::stop_source stop;
    ScopedStopToken scoped(stop.get_token());
    const DownloadOutcome outcome =
        DownloadFile(server.Url("/new"), file, [&](auto, auto, auto, auto) { stop.request_stop(); });
    EXPECT_EQ(outcome.result, DownloadResult::Stopped);
}

// A stop requested before the call returns Stopped without sending any request.
TEST_F(Download, AlreadyStoppedSendsNothing) {
    RawServer server({RawReply::Ok("program")});
    std::stop_source stop;
    stop.request_stop();
    ScopedStopToken scoped(stop.get_token());
    EXPECT_EQ(Get(server.Url("/new")).result, DownloadResult::Stopped);
    EXPECT_EQ(server.RequestCount(), 0u);
}

// Three failure results have texts, given here as raw bytes. Complete, Stopped and WriteError give
// an empty text.
TEST(DownloadErrorText, Messages) {
    EXPECT_EQ(DownloadErrorText(DownloadResult::CannotOpenUrl),
              "\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA\xB8\xC3URL!");
    EXPECT_EQ(DownloadErrorText(DownloadResult::CannotOpenLocalFile),
              "\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA\xB1\xBE\xB5\xD8\xB5\xC4\xCE\xC4\xBC\xFE!");
    EXPECT_EQ(DownloadErrorText(DownloadResult::ReadError), "\xB6\xC1\xCE\xC4\xBC\xFE\xB3\xF6\xB4\xED!");
    EXPECT_EQ(DownloadErrorText(DownloadResult::Complete), "");
    EXPECT_EQ(DownloadErrorText(DownloadResult::Stopped), "");
    EXPECT_EQ(DownloadErrorText(DownloadResult::WriteError), "");
}

}  // namespace
}  // namespace xinglan
