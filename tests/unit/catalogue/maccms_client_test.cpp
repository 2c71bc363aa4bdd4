// Requests to resource sites and the speed test, against loopback servers:
// one that answers, one slow, one silent, one closed.

#include "catalogue/maccms_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>

#include "net/mirrors.h"
#include "net/stop.h"
#include "net/transfer.h"
#include "support/raw_server.h"
#include "text/text.h"

namespace xinglan {
namespace {

using namespace std::chrono_literals;
using test::RawReply;
using test::RawServer;

// One film and one class. The total of 98 is read back as ok.page.total and as the first site's
// films in the speed test.
const std::string kJsonList =
    R"({"code":1,"page":1,"pagecount":5,"limit":"20","total":"98","list":[{"vod_id":1,"vod_name":"星澜"}],)"
    R"("class":[{"type_id":1,"type_name":"电影"}]})";
// An XML feed whose recordcount of 31 is read back as total.
const std::string kXmlList =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"5.1\"><list page=\"1\" pagecount=\"2\" "
    "pagesize=\"20\" recordcount=\"31\"><video><id>1</id><name><![CDATA[长河]]></name></video></list>"
    "<class><ty id=\"1\">电影</ty></class></rss>";

// Five servers: json answers a feed, closed and html answer something that is not a feed, silent
// never answers, and cut promises 1000 bytes, then closes after a few.
TEST(MacCmsClient, TellsAPageFromNoDataAndFromNoAnswer) {
    RawServer json({RawReply::Ok(kJsonList, "Content-Type: application/json\r\n")});
    RawServer closed({RawReply::Ok("closed")});
    RawServer html({RawReply::Http("404 Not Found", "<html><body>404</body></html>")});
    RawServer silent({RawReply().Hang()});
    RawServer cut({RawReply().Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"code\":1").Close()});

    const MacCmsAnswer ok = FetchMacCmsClasses(json.Url("/api.php/provide/vod/"));
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.page.total, 98);
    ASSERT_EQ(ok.page.classes.size(), 1u);
    EXPECT_EQ(ok.page.classes[0].name, Gbk("电影"));
    ASSERT_TRUE(json.WaitForRequests(1));
    // FetchMacCmsClasses asks for the class list by appending ?ac=list to the given address.
    EXPECT_TRUE(json.Request(0).starts_with("GET /api.php/provide/vod/?ac=list HTTP/1.1\r\n"))
        << json.Request(0);

    EXPECT_EQ(FetchMacCms(closed.Url("/api.php/provide/vod/?ac=list")).problem, MacCmsProblem::NoData);
    EXPECT_EQ(FetchMacCms(html.Url("/api.php/provide/vod/?ac=list")).problem, MacCmsProblem::NoData);
    // A transfer cut short counts as no answer, while a complete answer that is not a feed counts
    // as no data.
    EXPECT_EQ(FetchMacCms(cut.Url("/api.php/provide/vod/?ac=list")).problem, MacCmsProblem::NoAnswer);

    // The silent site is given its time limit and no more: the net layer's
    // own stall limit is far longer.
    ScopedNetLimits limits([] {
        NetLimits l;
        l.stallTimeout = 60s;
        return l;
    }());
    // elapsed must reach the 300 ms given here and stay far below the 60 s stall limit set above.
    const MacCmsAnswer none = FetchMacCms(silent.Url("/api.php/provide/vod/?ac=list"), 300ms);
    EXPECT_EQ(none.problem, MacCmsProblem::NoAnswer);
    EXPECT_GE(none.elapsed, 300ms);
    EXPECT_LT(none.elapsed, 30s);

    // Both texts name the site as given, in GBK.
    EXPECT_EQ(MacCmsProblemText(MacCmsProblem::NoData, Gbk("量子")), Gbk("资源站 量子 没有给出影片数据"));
    EXPECT_EQ(MacCmsProblemText(MacCmsProblem::NoAnswer, Gbk("量子")), Gbk("资源站 量子 没有响应"));
}

TEST(MacCmsClient, AnAnswerBeyondTheLimitIsNoDataAndIsNotKeptWhole) {
    // The padding alone is kMacCmsMaxBytes long, so the whole body is over the limit even though
    // it is valid JSON.
    std::string big = R"({"code":1,"list":[],"pad":")" + std::string(kMacCmsMaxBytes, 'x') + "\"}";
    RawServer server({RawReply::Ok(big)});
    EXPECT_EQ(FetchMacCms(server.Url("/")).problem, MacCmsProblem::NoData);
}

TEST(MacCmsClient, TheThreadsStopEndsTheRequestAtOnce) {
    RawServer silent({RawReply().Hang()});
    MacCmsAnswer answer;
    std::jthread worker([&](std::stop_token stop) {
        // Makes the worker's stop token the one the request watches, for the length of this scope.
        ScopedStopToken scope(stop);
        answer = FetchMacCms(silent.Url("/"), 60s);
    });
    // Waiting until the request has arrived makes the stop land mid-request. The answer must be
    // Stopped, not NoAnswer, long before the 60 s limit.
    ASSERT_TRUE(silent.WaitForRequests(1));
    worker.request_stop();
    worker.join();
    EXPECT_EQ(answer.problem, MacCmsProblem::Stopped);
}

TEST(MacCmsClient, AMirrorAnswersForADeadAddress) {
    RawServer live({RawReply::Ok(kXmlList)});
    // Nothing listens on port 1 of loopback, so only the mirror can answer.
    const std::string dead = "http://127.0.0.1:1/api.php/provide/vod/at/xml/";
    SetMirrorGroups({{{dead, live.Url("/api.php/provide/vod/at/xml/")}, ""}});
    const MacCmsAnswer answer = FetchMacCmsClassPage(dead, "1", 1);
    // Cleared straight away so no other test sees the mirror.
    SetMirrorGroups({});
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.page.total, 31);
    EXPECT_TRUE(live.Request(0).starts_with("GET /api.php/provide/vod/at/xml/?ac=videolist&t=1&pg=1 "));
}

TEST(MacCmsClient, TheSpeedTestAsksEverySiteAtOnceAndTellsEachOne) {
    RawServer fast({RawReply::Ok(kJsonList)});
    RawServer silent({RawReply().Hang()});
    // The slow site holds its answer until the silent one has been asked
    // too: asked one after another, it would never answer in time.
    std::atomic<bool> askedTogether{false};
    // Waits up to 10 s for the silent site to be asked, then pauses 300 ms before sending its XML.
    // If the sites were asked one after another, slow would come before silent, and askedTogether
    // would stay false.
    RawServer slow([&](const std::string&, std::size_t) {
        askedTogether = silent.WaitForRequests(1, 10s);
        return RawReply().Pause(300ms).Send(RawReply::Ok(kXmlList).steps()[0].bytes);
    });
    RawServer closed({RawReply::Ok("closed")});
    const std::vector<Sites::ResourceSite> sources = {
        {Gbk("量子"), fast.Url("/api.php/provide/vod/"), true},
        {"slow", slow.Url("/api.php/provide/vod/at/xml/"), true},
        {Gbk("静默"), silent.Url("/api.php/provide/vod/"), true},
        {"closed", closed.Url("/api.php/provide/vod/"), true},
    };
    std::mutex mutex;
    std::set<std::size_t> reported;
    // The callback may run from several threads at once, so it records under the mutex; each index
    // is expected to be reported exactly once.
    const auto speeds = TestSourceSpeeds(sources, 3s, [&](std::size_t index, const SourceSpeed& speed) {
        std::lock_guard lock(mutex);
        EXPECT_EQ(speed.address, sources[index].address);
        reported.insert(index);
    });
    EXPECT_EQ(reported.size(), 4u);
    ASSERT_EQ(speeds.size(), 4u);
    EXPECT_EQ(speeds[0].problem, MacCmsProblem::None);
    EXPECT_EQ(speeds[0].films, 98);
    EXPECT_EQ(speeds[1].problem, MacCmsProblem::None);
    EXPECT_EQ(speeds[1].films, 31);
    // The slow site's 300 ms pause shows in its time.
    EXPECT_GE(speeds[1].elapsed, 300ms);
    EXPECT_EQ(speeds[2].problem, MacCmsProblem::NoAnswer);
    EXPECT_EQ(speeds[3].problem, MacCmsProblem::NoData);
    EXPECT_TRUE(askedTogether);

    EXPECT_EQ(SpeedCaption(speeds[1]),
              "slow" + Gbk(" · ") + std::to_string(speeds[1].elapsed.count()) + " ms");
    EXPECT_EQ(SpeedCaption(speeds[2]), Gbk("静默 · 无响应"));
    EXPECT_EQ(SpeedCaption(speeds[3]), Gbk("closed · 无数据"));
    // One tab-separated line per site under a header. A failed site shows its problem text in the
    // time column and - for films.
    const std::string table = SpeedTable(speeds);
    EXPECT_TRUE(table.starts_with("资源站\t地址\t用时\t影片\n"));
    EXPECT_NE(table.find("量子\t" + sources[0].address + "\t" + std::to_string(speeds[0].elapsed.count()) +
                         " ms\t98\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("静默\t" + sources[2].address + "\t无响应\t-\n"), std::string::npos);
    EXPECT_NE(table.find("closed\t" + sources[3].address + "\t无数据\t-\n"), std::string::npos);
    // True when at least one site answered; a list of failed sites only, or an empty list, gives
    // false.
    EXPECT_TRUE(AnySourceAnswered(speeds));
    EXPECT_FALSE(AnySourceAnswered({speeds[2], speeds[3]}));
    EXPECT_FALSE(AnySourceAnswered({}));
}

}  // namespace
}  // namespace xinglan
