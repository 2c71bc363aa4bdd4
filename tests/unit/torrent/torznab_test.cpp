// A Torznab indexer's answers as indexers really shape them, and its searches
// against the demo indexer.

#include "torrent/torznab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "demo-sites/demo_sites.h"
#include "demo-sites/torznab_site.h"
#include "recording_sink.h"
#include "text/text.h"
#include "torrent/torrent_producers.h"

namespace xinglan {
namespace {

// The upper-case hex form that every expected hashText uses. Lower-case hex and the base32 magnet
// in the cases below are expected to come out as this same text, so the reader normalises both to
// upper-case hex.
constexpr const char* kHashHex = "0123456789ABCDEF0123456789ABCDEF01234567";
// The same 20 bytes in base32, as some magnet links carry them.
constexpr const char* kHashBase32 = "AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH";

// Puts the item markup inside an RSS 2.0 envelope that declares the torznab namespace. channelHead
// goes before the items, which is where a response element carrying offset and total sits.
std::string Rss(const std::string& items, const std::string& channelHead = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
           "xmlns:torznab=\"http://torznab.com/schemas/2015/feed\"><channel>" +
           channelHead + items + "</channel></rss>";
}

// Each case feeds one raw answer to ReadTorznabPage and compares the kind, the total, the error
// code and every hit field by field. An empty expected field means the value was absent or
// rejected: seeders of -1, an infohash of "not-a-hash", or an http link where a magnet was wanted.
// A numeric size is made readable (1503238553 bytes gives "1.4 GB", an enclosure length of 2048
// gives "2.0 KB"), and text such as "1.5 GB" is passed through as it is.
TEST(TorznabReader, RealShapes) {
    struct Hit {
        const char* name;  // UTF-8
        std::string hash, magnet, size, seeders;
    };
    struct Case {
        const char* shape;
        std::string answer;
        TorznabPage::Kind kind;
        std::vector<Hit> hits;
        // Stays nullopt when the answer has no response element that gives a total.
        std::optional<long long> total;
        // Defaults to 0 for answers that are not errors. An error whose code attribute is not a
        // number also expects 0.
        int errorCode = 0;
    } cases[] = {
        {"Jackett: declared namespace, infohash attribute, size in bytes, a total",
         Rss("<item><title>星辰 1080P</title><size>1503238553</size>"
             "<torznab:attr name=\"seeders\" value=\"12\"/>"
             "<torznab:attr name=\"infohash\" value=\"0123456789abcdef0123456789abcdef01234567\"/>"
             "<torznab:attr name=\"magneturl\" value=\"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&amp;dn=x\"/>"
             "</item>",
             "<torznab:response offset=\"0\" total=\"123\"/>"),
         TorznabPage::Kind::Hits,
         {{"星辰 1080P", kHashHex, "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=x", "1.4 GB",
           "12"}},
         123},
        {"no namespace declared, no infohash: the hash of the base32 magnet link",
         "<rss><channel><item><title>月光</title>"
         "<torznab:attr name=\"magneturl\" value=\"magnet:?dn=a&amp;xt=urn:btih:" +
             std::string(kHashBase32) +
             "\"/><torznab:attr name=\"size\" value=\"900\"/></item></channel></rss>",
         TorznabPage::Kind::Hits,
         {{"月光", kHashHex, "magnet:?dn=a&xt=urn:btih:" + std::string(kHashBase32), "900 B", ""}},
         std::nullopt},
        {"size as text, the magnet link only as the item's link, seeders that are no number",
         Rss("<item><title><![CDATA[山河 <b>4K</b>]]></title><size>1.5 GB</size>"
             "<link>magnet:?xt=urn:btih:0123456789ABCDEF0123456789ABCDEF01234567</link>"
             "<torznab:attr name=\"seeders\" value=\"-1\"/></item>"),
         TorznabPage::Kind::Hits,
         {{"山河 <b>4K</b>", kHashHex, "magnet:?xt=urn:btih:0123456789ABCDEF0123456789ABCDEF01234567", "1.5 GB",
           ""}}},
        {"a raw & in a title, a download link that is no magnet, a hash that is no hash",
         Rss("<item><title>Tom & Jerry</title><link>http://127.0.0.1/dl/1?apikey=k</link>"
             "<enclosure url=\"http://127.0.0.1/dl/1\" length=\"2048\"/>"
             "<torznab:attr name=\"infohash\" value=\"not-a-hash\"/></item>"),
         TorznabPage::Kind::Hits,
         {{"Tom & Jerry", "", "", "2.0 KB", ""}}},
        {"newznab's attribute name, a page without items",
         Rss("", "<newznab:response offset=\"0\" total=\"0\"/>"), TorznabPage::Kind::Hits, {}, 0},
        {"an error document", "<?xml version=\"1.0\"?><error code=\"100\" description=\"Invalid API Key\"/>",
         TorznabPage::Kind::IndexerError, {}, std::nullopt, 100},
        {"an error without a number", "<error code=\"x\"/>", TorznabPage::Kind::IndexerError, {}, std::nullopt, 0},
        {"an HTML page", "<!DOCTYPE html><html><body>Cloudflare</body></html>", TorznabPage::Kind::NotTorznab, {}},
        {"JSON", "{\"error\":\"unauthorized\"}", TorznabPage::Kind::NotTorznab, {}},
        {"nothing", "", TorznabPage::Kind::NotTorznab, {}},
        {"a cut-off answer keeps the items before the cut",
         Rss("<item><title>A</title></item><item><title>B</title></item>").substr(0, 170),
         TorznabPage::Kind::Hits,
         {{"A", "", "", "", ""}, {"B", "", "", "", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const TorznabPage page = ReadTorznabPage(c.answer);
        EXPECT_EQ(page.kind, c.kind);
        EXPECT_EQ(page.total, c.total);
        EXPECT_EQ(page.errorCode, c.errorCode);
        // ASSERT rather than EXPECT, so that a count mismatch stops the case before the loop
        // indexes past page.hits.
        ASSERT_EQ(page.hits.size(), c.hits.size());
        for (std::size_t i = 0; i < c.hits.size(); ++i) {
            // Names are written in UTF-8 here and converted with Gbk() before comparing, so the
            // reader must yield names in that converted encoding.
            EXPECT_EQ(page.hits[i].name, Gbk(c.hits[i].name));
            EXPECT_EQ(page.hits[i].hashText, c.hits[i].hash);
            EXPECT_EQ(page.hits[i].magnet, c.hits[i].magnet);
            EXPECT_EQ(page.hits[i].size, c.hits[i].size);
            EXPECT_EQ(page.hits[i].seeders, c.hits[i].seeders);
        }
    }
}

// An answer with 2000 items is capped at kTorznabMaxPageHits hits. 200000 bare '<' characters give
// no hits and no crash, and 10000 unclosed elements inside an item still leave that one hit.
TEST(TorznabReader, BoundsWhatAnAnswerCanHold) {
    std::string many;
    for (int i = 0; i < 2000; ++i) many += "<item><title>x</title></item>";
    EXPECT_EQ(ReadTorznabPage(Rss(many)).hits.size(), kTorznabMaxPageHits);

    const std::string deep = "<rss><channel>" + std::string(200000, '<') + "</channel></rss>";
    EXPECT_TRUE(ReadTorznabPage(deep).hits.empty());
    std::string nested = "<rss><channel><item><title>x</title>";
    for (int i = 0; i < 10000; ++i) nested += "<a>";
    EXPECT_EQ(ReadTorznabPage(nested + "</item></channel></rss>").hits.size(), 1u);

    // The padding alone is exactly kTorznabMaxAnswerBytes long, so the whole answer, envelope
    // included, is over the limit and is rejected as NotTorznab.
    const std::string huge = Rss(std::string(kTorznabMaxAnswerBytes, ' '));
    EXPECT_EQ(ReadTorznabPage(huge).kind, TorznabPage::Kind::NotTorznab);

    // A title of 100000 characters is cut to 1024 bytes. A 20-digit size, too big for a 64-bit
    // integer, is kept as its digits instead of being converted. A total of 1000000000000000 is
    // read as no total at all.
    const TorznabPage long_ = ReadTorznabPage(
        Rss("<item><title>" + std::string(100000, 'a') + "</title><size>99999999999999999999</size></item>",
            "<torznab:response total=\"1000000000000000\"/>"));
    ASSERT_EQ(long_.hits.size(), 1u);
    EXPECT_EQ(long_.hits[0].name.size(), 1024u);
    EXPECT_EQ(long_.hits[0].size, "99999999999999999999");
    EXPECT_EQ(long_.total, std::nullopt);
}

// The query is t=search, then q, then apikey, offset and limit. The GBK keyword is sent as
// percent-encoded UTF-8, with the space as %20, and the key is percent-encoded too, so "k&y"
// becomes "k%26y". The first call leaves out the page size and gets limit=50; the second passes
// 50. An endpoint that already has a '?' gets the parameters appended after '&'.
TEST(TorznabRequest, AddressCarriesKeywordKeyAndPage) {
    EXPECT_EQ(TorznabSearchAddress("http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api", "k&y",
                                   Gbk("星辰 A"), 100),
              "http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api?t=search&q=%E6%98%9F%E8%BE%B0%20A"
              "&apikey=k%26y&offset=100&limit=50");
    // An endpoint that already has a query.
    EXPECT_EQ(TorznabSearchAddress("http://h/api?x=1", "K", "", 0, 50),
              "http://h/api?x=1&t=search&q=&apikey=K&offset=0&limit=50");
}

// HumanSize accepts digits with surrounding spaces or a ".0" fraction and divides by 1024 for each
// unit, keeping one decimal. 1503238553 / 1024^3 ≈ 1.40 gives "1.4 GB", and 5497558138880 =
// 5·1024^4 gives "5.0 TB". Anything that is not a plain number comes back unchanged.
TEST(TorznabTexts, SizesCountsAndErrors) {
    EXPECT_EQ(HumanSize("0"), "0 B");
    EXPECT_EQ(HumanSize("1024"), "1.0 KB");
    EXPECT_EQ(HumanSize("1503238553.0"), "1.4 GB");
    EXPECT_EQ(HumanSize(" 5497558138880 "), "5.0 TB");
    EXPECT_EQ(HumanSize("1,2 GiB"), "1,2 GiB");
    EXPECT_EQ(HumanSize(""), "");

    // With a total, the count is rounded up: 120 hits at 50 per page gives 3 pages, and a total of
    // 0 still gives "1". Without a total, page 2 with a third argument of 50 gives one page more
    // than the current one, and with 7 it gives the current page, 2.
    EXPECT_EQ(TorznabPageCountText(120, 1, 50), "3");
    EXPECT_EQ(TorznabPageCountText(0, 1, 0), "1");
    EXPECT_EQ(TorznabPageCountText(std::nullopt, 2, 50), "3");
    EXPECT_EQ(TorznabPageCountText(std::nullopt, 2, 7), "2");

    // Codes 100 and 500 have their own texts and every other code shares a general one, each with
    // the code in parentheses. MessageFor gives a Torznab IndexerError finish the same text as
    // TorznabErrorMessage, with the Error icon.
    EXPECT_EQ(TorznabErrorMessage(100), Gbk("索引器拒绝了密钥（100）"));
    EXPECT_EQ(TorznabErrorMessage(500), Gbk("已达到索引器的请求次数上限（500）"));
    EXPECT_EQ(TorznabErrorMessage(42), Gbk("索引器出错（42）"));
    EXPECT_EQ(MessageFor(SearchFinished{SearchKind::Paged, TorrentEngine::Torznab, SearchEnd::IndexerError, 0, 100}),
              (SearchMessage{Gbk("索引器拒绝了密钥（100）"), MessageIcon::Error}));

    // Only an xt parameter that starts a query field counts, so "xt=" inside the dn value is
    // ignored. A btih value that is neither 40 hex nor 32 base32 characters gives an empty hash.
    EXPECT_EQ(MagnetInfoHash("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"), kHashHex);
    EXPECT_EQ(MagnetInfoHash("magnet:?dn=xt=urn:btih:0123456789abcdef0123456789abcdef01234567"), "");
    EXPECT_EQ(MagnetInfoHash("magnet:?xt=urn:btih:short"), "");
}

// Search() builds a search against the demo's torznab endpoint, using the demo key unless another
// key is passed. Requests() returns the torznab requests the demo recorded since SetUp cleared its
// reports.
class TorznabProducers : public ::testing::Test {
protected:
    // One demo for the suite: stopping it waits for the connections the
    // searches keep open.
    static void SetUpTestSuite() {
        server = std::make_unique<demo::DemoSites>();
        ASSERT_TRUE(server->Start());
    }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override { demo.ClearReports(); }
    TorznabSearch Search(const char* keywordUtf8, std::string key = std::string(demo::kTorznabKey)) {
        return TorznabSearch{demo::TorznabEndpoint(demo), std::move(key), Gbk(keywordUtf8)};
    }
    std::vector<std::string> Requests() const { return demo.Reports("torznab"); }

    static inline std::unique_ptr<demo::DemoSites> server;
    // Bound when each test's fixture is built, which is after SetUpTestSuite has set server.
    demo::DemoSites& demo = *server;
    test::RecordingSink sink;
};

// 120 demo hits at 50 per page: the first search asks for offset 0 and shows 50 rows out of 3
// pages.
TEST_F(TorznabProducers, PagedSearchAndStepsGoByOffset) {
    SearchTorznabPaged(Search("星辰"), sink, {});
    ASSERT_EQ(sink.rows.size(), 50u);
    EXPECT_EQ(sink.LastStatus(), Gbk("当前为第1页共有3页"));
    EXPECT_EQ(sink.state.pagedEngine, TorrentEngine::Torznab);
    EXPECT_EQ(sink.state.torznabPageCount, "3");
    EXPECT_EQ(sink.state.torznabKeyword, Gbk("星辰"));
    // The indexer's order, its titles, hashes from the attribute or the link.
    EXPECT_EQ(sink.rows[0].name, Utf8ToGbk(demo::TorznabHitTitle("星辰", 0)));
    EXPECT_EQ(sink.rows[0].hashText, demo::TorznabHitHash("星辰", 0));
    EXPECT_EQ(sink.rows[1].hashText, demo::TorznabHitHash("星辰", 1));
    EXPECT_EQ(sink.rows[0].size, "700.0 MB");
    EXPECT_EQ(sink.rows[1].seeders, "7");
    EXPECT_TRUE(sink.rows[0].magnet.starts_with("magnet:?xt=urn:btih:" + demo::TorznabHitHash("星辰", 0)));

    // Page 3 asks for offset (3−1)·50 = 100 and gets the last 120−100 = 20 hits. The step replaces
    // the rows of page 1 instead of adding to them.
    StepTorznabPage(Search("星辰"), 3, sink, {});
    ASSERT_EQ(sink.rows.size(), 20u);
    EXPECT_EQ(sink.rows[0].name, Utf8ToGbk(demo::TorznabHitTitle("星辰", 100)));
    EXPECT_EQ(sink.LastStatus(), Gbk("当前为第3页共有3页"));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "t=search&q=星辰&offset=0&limit=50");
    EXPECT_EQ(requests[1], "t=search&q=星辰&offset=100&limit=50");
}

// The harvest makes one request per page, 3 in all for 120 hits. "月光" is answered without a total,
// yet the harvest still ends Complete after 7 hits.
TEST_F(TorznabProducers, HarvestTakesEveryPageWithOrWithoutATotal) {
    HarvestTorznab(Search("星辰"), sink, {});
    EXPECT_EQ(sink.rows.size(), 120u);
    EXPECT_EQ(sink.LastStatus(), Gbk("搜索完毕，共获取到120部资源 慢慢享受吧。"));
    // The last page stands on top, as with the other engines.
    EXPECT_EQ(sink.rows[0].name, Utf8ToGbk(demo::TorznabHitTitle("星辰", 100)));
    EXPECT_EQ(Requests().size(), 3u);

    test::RecordingSink noTotal;
    HarvestTorznab(Search("月光"), noTotal, {});
    ASSERT_EQ(noTotal.rows.size(), 7u);
    EXPECT_EQ(noTotal.rows[0].size, "0.7 GB");
    EXPECT_EQ(noTotal.Finishes().back().end, SearchEnd::Complete);
}

// Each failing search must end with exactly one finish carrying its end and code, show no rows,
// and leave the paged engine at something other than Torznab. A wrong key gives IndexerError 100
// in both modes, a page that is not an indexer gives NotAnIndexer, a port with no listener gives
// ReadFailed, and an indexer answer without items gives NothingFound.
TEST_F(TorznabProducers, ErrorsAreSaidWithTheirCodeNeverAsNoHits) {
    struct Case {
        const char* what;
        TorznabSearch search;
        bool harvest;
        SearchEnd end;
        int code;
    } cases[] = {
        {"wrong key, page mode", Search("星辰", "wrong-key-123"), false, SearchEnd::IndexerError, 100},
        {"wrong key, whole result", Search("星辰", "wrong-key-123"), true, SearchEnd::IndexerError, 100},
        {"an address that is no indexer", {demo.origin(demo::Site::Engine1) + "/", "k", "x"}, false,
         SearchEnd::NotAnIndexer, 0},
        {"nobody listens", {"http://127.0.0.1:1/api", "k", "x"}, true, SearchEnd::ReadFailed, 0},
        {"no hits", Search("无此资源"), false, SearchEnd::NothingFound, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingSink s;
        if (c.harvest)
            HarvestTorznab(c.search, s, {});
        else
            SearchTorznabPaged(c.search, s, {});
        ASSERT_EQ(s.Finishes().size(), 1u);
        EXPECT_EQ(s.Finishes()[0].end, c.end);
        EXPECT_EQ(s.Finishes()[0].errorCode, c.code);
        EXPECT_TRUE(s.rows.empty());
        EXPECT_NE(s.state.pagedEngine, TorrentEngine::Torznab);
    }
}

// Nothing a search reports (rows, states, texts, messages) carries the key,
// though the indexer's download links do.
TEST_F(TorznabProducers, TheKeyIsInNothingReported) {
    // Runs the right key and a wrong key in both modes and gathers every reported text. More than
    // 200 texts, including the wrong-key message, show that both the success and the failure paths
    // were actually covered.
    const std::string key(demo::kTorznabKey);
    std::vector<std::string> texts;
    for (const TorznabSearch& search : {Search("星辰"), Search("星辰", key + "-wrong")}) {
        for (const bool harvest : {false, true}) {
            test::RecordingSink s;
            harvest ? HarvestTorznab(search, s, {}) : SearchTorznabPaged(search, s, {});
            for (const TorrentHit& hit : s.rows)
                texts.insert(texts.end(), {hit.name, hit.hashText, hit.magnet, hit.size, hit.seeders});
            for (const std::string& status : s.Statuses()) texts.push_back(status);
            for (const SearchFinished& f : s.Finishes())
                if (std::optional<SearchMessage> m = MessageFor(f)) texts.push_back(m->text);
            texts.insert(texts.end(), {s.state.torznabKeyword, s.state.torznabPageCount});
        }
    }
    ASSERT_GT(texts.size(), 200u);
    // Looks for the literal text "indexer-key" in every gathered text, and prints the offending
    // text on failure.
    for (const std::string& text : texts) EXPECT_EQ(text.find("indexer-key"), std::string::npos) << text;
    EXPECT_NE(std::find(texts.begin(), texts.end(), Gbk("索引器拒绝了密钥（100）")), texts.end());
}

}  // namespace
}  // namespace xinglan
