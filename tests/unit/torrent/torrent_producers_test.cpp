// The searches and page steps of both engines, run against the demo engines
// on loopback, with a sink that records what the window would show.

#include "torrent/torrent_producers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "demo_engines.h"
#include "recording_sink.h"
#include "text/text.h"

namespace xinglan {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using xinglan::test::DemoEngines;
using xinglan::test::RecordingSink;

// Builds lower-case two-digit hex for each byte with no separators, so byte 0xE6 becomes "e6";
// engine 1's list paths carry the keyword in this form.
std::string Hex(std::string_view bytes) {
    std::string out;
    char buf[3];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// The serial the demo sites put into every name as "[NNNN]" (1-based, site order).
int Serial(const TorrentHit& hit) {
    // Reads the digits after the first '[' with atoi, so a name holding "[0042]" gives 42; a name
    // without '[' gives -1.
    const auto at = hit.name.find('[');
    return at == std::string::npos ? -1 : std::atoi(hit.name.c_str() + at + 1);
}

// Keeps row order, so comparing the result with an expected vector checks the order of the rows as
// well as their serials.
std::vector<int> Serials(const std::vector<TorrentHit>& rows) {
    std::vector<int> out;
    for (const auto& r : rows) out.push_back(Serial(r));
    return out;
}

// Inclusive at both ends; Range(1, 3) is {1, 2, 3}, and first > last gives an empty vector.
std::vector<int> Range(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i) out.push_back(i);
    return out;
}

// Serials of a harvest's list: the last page on top, each page in site order.
std::vector<int> HarvestOrder(const std::vector<std::pair<int, int>>& pagesFirstToLast) {
    std::vector<int> out;
    // Walks the pages from last to first and appends each page ascending, so {{1,2},{3,4}} gives
    // 3, 4, 1, 2.
    for (auto it = pagesFirstToLast.rbegin(); it != pagesFirstToLast.rend(); ++it) {
        const auto page = Range(it->first, it->second);
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

// The request-log line engine 1's server records for list page N: the keyword in lower-case hex,
// then "-N.html".
std::string Engine1List(const std::string& keywordUtf8, int page) {
    return "GET /list/" + Hex(keywordUtf8) + "-" + std::to_string(page) + ".html";
}

// The request logs below are compared in order, which only fetching page by
// page fixes; the overlapped harvests are compared with it further down.
constexpr int kPageByPage = 1;

// The demo servers are shared by every test, while each test gets its own sink and stop source;
// their request logs are cleared per test.
class TorrentProducers : public ::testing::Test {
protected:
    // One pair of servers for the suite: stopping a server waits out the
    // keep-alive of the connection the net layer holds open.
    static void SetUpTestSuite() { engines_ = new DemoEngines; }
    // Runs once after the last test, so both servers are stopped only once.
    static void TearDownTestSuite() {
        delete engines_;
        engines_ = nullptr;
    }
    // Both logs are cleared because the servers outlive each test; without this a test would see
    // the previous test's requests.
    void SetUp() override {
        demo.log1.Clear();
        demo.log2.Clear();
    }

    // Set in SetUpTestSuite, which gtest runs before any fixture is constructed, so the reference
    // below never binds through a null pointer.
    static DemoEngines* engines_;
    DemoEngines& demo = *engines_;
    // Collects the rows, events, statuses, messages, prompts and state the producers hand over,
    // and supplies the keyword box and prompt answers.
    RecordingSink sink;
    // Its token is passed to every producer; tests request a stop from a sink callback to end a
    // harvest midway.
    std::stop_source stop;

    // Sets a single keyword; the sink keeps returning its last entry, so every later read yields
    // this one.
    void Keyword(const char* utf8) { sink.keywords = {Gbk(utf8)}; }
};

DemoEngines* TorrentProducers::engines_ = nullptr;

// --- Engine 1, page mode ----------------------------------------------------

TEST_F(TorrentProducers, Engine1PagedSearchOf45HitsIsPageOneOfOne) {
    Keyword("星辰");
    // Preset to a page other than 1 so the test shows the search itself resets the page to 1.
    sink.state.currentPage = 7;
    SearchEngine1Paged(demo.Engine1Search(), sink, stop.get_token());

    // 45 hits at 30 a page: page 1 shows serials 1 to 30, and the page count text is "1" because
    // 45 / 30 rounds down.
    EXPECT_EQ(sink.rows.size(), 30u);
    EXPECT_EQ(Serials(sink.rows), Range(1, 30));
    EXPECT_THAT(sink.events,
                ElementsAre(TorrentSearchEvent(SearchStarted{SearchKind::Paged}),
                            TorrentSearchEvent(PageShown{1, "1"}),
                            TorrentSearchEvent(SearchFinished{SearchKind::Paged, TorrentEngine::Engine1,
                                                              SearchEnd::Complete, 30})));
    EXPECT_EQ(sink.Statuses(), (std::vector<std::string>{SearchingStatus(), Gbk("当前为第1页共有1页")}));
    EXPECT_THAT(sink.Messages(), IsEmpty());
    EXPECT_EQ(sink.state.pagedEngine, TorrentEngine::Engine1);
    EXPECT_EQ(sink.state.currentPage, 1);
    EXPECT_EQ(sink.state.engine1Count, "1");
    // The prefix is the list address up to the page number; stepping appends "N.html" to it.
    EXPECT_EQ(sink.state.engine1PagePrefix, demo.Engine1Origin() + "/list/" + Hex("星辰") + "-");
    // The paged engine is reset before the request goes out.
    ASSERT_FALSE(sink.changes.empty());
    // The first recorded state change must already have pagedEngine None, before any row arrives.
    EXPECT_EQ(sink.changes.front().pagedEngine, TorrentEngine::None);
    EXPECT_EQ(sink.clears, 1);

    // With one page, "下页" has nowhere to go.
    EXPECT_FALSE(
        StepPage(sink.state.currentPage, PageDirection::Forward, WholeNumber(sink.state.engine1Count)).fetch);
}

TEST_F(TorrentProducers, Engine1PagedSearchSendsTheFormBodyExactly) {
    Keyword("星辰");
    SearchEngine1Paged(demo.Engine1Search(), sink, stop.get_token());
    EXPECT_THAT(demo.log1.Lines(), ElementsAre("POST /search.php"));
    // The keyword is percent-encoded with upper-case hex here, unlike the lower-case Hex form in
    // list paths, and the submit value's space is encoded as '+'.
    EXPECT_EQ(demo.log1.LastBody(), "keyword=%E6%98%9F%E8%BE%B0&submit=%E6%90%9C+%E7%B4%A2&type=all");
}

TEST_F(TorrentProducers, Engine1PagedSearchWithoutHitsKeepsPageAndPrefix) {
    Keyword("无此资源");
    // A prior paged search's state, so the test can show which fields an empty search overwrites
    // and which it keeps.
    sink.state = {TorrentEngine::Engine1, 3, "5", "", "http://old.test/list/x-"};
    SearchEngine1Paged(demo.Engine1Search(), sink, stop.get_token());

    EXPECT_THAT(sink.rows, IsEmpty());
    EXPECT_THAT(sink.Messages(), ElementsAre(SearchMessage{NothingFoundMessage(), MessageIcon::None}));
    EXPECT_EQ(sink.LastStatus(), SearchingStatus());  // the label keeps its last text
    EXPECT_EQ(sink.state.pagedEngine, TorrentEngine::None);
    EXPECT_EQ(sink.state.currentPage, 3);
    EXPECT_EQ(sink.state.engine1PagePrefix, "http://old.test/list/x-");
    // The count text is rewritten even without hits, and an empty hit count still yields "1" page.
    EXPECT_EQ(sink.state.engine1Count, "1");
}

TEST_F(TorrentProducers, Engine1StepFetchesThePrefixPageWithoutReadingTheKeyword) {
    Keyword("月光");
    SearchEngine1Paged(demo.Engine1Search(), sink, stop.get_token());
    // 月光 has 60 to 89 hits on engine 1, two pages by the rounding-down rule.
    ASSERT_EQ(sink.state.engine1Count, "2");
    demo.log1.Clear();
    // Reset so the step can be shown to take everything from the prefix and count, without reading
    // the keyword box.
    sink.keywordReads = 0;

    StepEngine1Page(sink.state.engine1PagePrefix, 2, sink.state.engine1Count, sink, stop.get_token());
    EXPECT_THAT(demo.log1.Lines(), ElementsAre(Engine1List("月光", 2)));
    EXPECT_EQ(sink.keywordReads, 0u);
    // The step replaces the rows with page 2's serials, 31 to 60.
    EXPECT_EQ(Serials(sink.rows), Range(31, 60));
    EXPECT_EQ(sink.LastStatus(), Gbk("当前为第2页共有2页"));
    // One step records the buttons switched off and then on again.
    EXPECT_EQ(sink.PageButtons(), (std::vector<bool>{false, true}));
}

TEST_F(TorrentProducers, Engine1StepOntoAMissingPageSaysNothingFoundAndEnablesTheButtons) {
    // Page 9 does not exist on the demo site; the step still ends by switching the buttons back
    // on.
    StepEngine1Page(demo.Engine1Origin() + "/list/" + Hex("星辰") + "-", 9, "9", sink, stop.get_token());
    EXPECT_THAT(sink.rows, IsEmpty());
    EXPECT_THAT(sink.Messages(), ElementsAre(SearchMessage{NothingFoundMessage(), MessageIcon::None}));
    EXPECT_EQ(sink.PageButtons(), (std::vector<bool>{false, true}));
}

TEST_F(TorrentProducers, Engine1StepBeforeAnyPagedSearchRequestsNothing) {
    // No prefix yet: the page address would be "1.html", a host name of its own.
    StepEngine1Page("", 1, "1", sink, stop.get_token());
    EXPECT_THAT(demo.log1.Lines(), IsEmpty());
    EXPECT_THAT(sink.Messages(), ElementsAre(SearchMessage{NothingFoundMessage(), MessageIcon::None}));
    EXPECT_EQ(sink.PageButtons(), (std::vector<bool>{false, true}));
}

// --- Engine 1, whole-result mode ----------------------------------------------

TEST_F(TorrentProducers, Engine1HarvestOf1000HitsAsksNothingAndFetchesAll34Pages) {
    Keyword("山河");
    // kPageByPage keeps exactly one request in flight, so the log order below is deterministic.
    HarvestEngine1(demo.Engine1Search(), sink, stop.get_token(), kPageByPage);

    // 1000 hits does not prompt for a limit; the prompt only appears above that, as with 1500
    // below.
    EXPECT_THAT(sink.prompts, IsEmpty());
    std::vector<std::string> expected{"POST /search.php"};
    // The POST serves page 1; pages 2 to 34 follow, since 33 pages hold only 990 of the 1000 hits.
    for (int p = 2; p <= 34; ++p) expected.push_back(Engine1List("山河", p));
    EXPECT_THAT(demo.log1.Lines(), ElementsAreArray(expected));

    std::vector<std::pair<int, int>> pages;
    // Page p holds p*30+1 up to p*30+30, clipped at 1000, so the last page is 991 to 1000.
    for (int p = 0; p < 34; ++p) pages.emplace_back(p * 30 + 1, std::min(1000, p * 30 + 30));
    EXPECT_EQ(Serials(sink.rows), HarvestOrder(pages));
    EXPECT_EQ(sink.LastStatus(), Gbk("资源搜索完毕，共搜索到1000部资源慢慢享受吧。"));
    // After page 1 the status shows 30 obtained of 1000; only the final status says the search is
    // complete.
    EXPECT_EQ(sink.Statuses()[1], Gbk("共搜索到1000部资源已获取30部资源慢慢享受吧。"));
    // One "searching" status plus one per page: 1 + 34 = 35.
    EXPECT_EQ(sink.Statuses().size(), 35u);  // searching, then one per page
    EXPECT_THAT(sink.Messages(), IsEmpty());
    EXPECT_EQ(sink.state.engine1Count, "1000");
    // Whole-result mode leaves page mode's state alone.
    EXPECT_EQ(sink.state.pagedEngine, TorrentEngine::None);
    EXPECT_EQ(sink.state.engine1PagePrefix, "");
}

TEST_F(TorrentProducers, Engine1HarvestOver1000HitsIsLimitedByTheAnsweredNumber) {
    // Each answer to the limit prompt, with the pages fetched after the POST, the rows kept, the
    // messages and how the search ends.
    struct Case {
        std::optional<std::string> answer;
        std::vector<int> pagesFetched;  // after the POST
        std::size_t rows;
        std::vector<SearchMessage> messages;
        SearchEnd end;
    } cases[] = {
        {"2000", {}, 0, {{OverHitCountMessage(), MessageIcon::Error}}, SearchEnd::OverHitCount},
        {"60", {2}, 60, {}, SearchEnd::LimitReached},  // whole pages until at least 60 rows
        {"61", {2, 3}, 90, {}, SearchEnd::LimitReached},
        {std::nullopt, {}, 30, {}, SearchEnd::LimitReached},  // cancel: the first page only
        {"", {}, 30, {}, SearchEnd::LimitReached},
        {"many", {}, 30, {}, SearchEnd::LimitReached},
        {"1500", Range(2, 50), 1500, {}, SearchEnd::Complete},
    };
    // Each case uses a fresh sink and a cleared log, so earlier cases leave no rows or requests
    // behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer ? *c.answer : "cancel");
        demo.log1.Clear();
        RecordingSink run;
        run.keywords = {Gbk("海洋")};
        // A nullopt answer leaves answers empty, which is the cancel case.
        if (c.answer) run.answers = {c.answer};
        HarvestEngine1(demo.Engine1Search(), run, stop.get_token(), kPageByPage);

        // Every case is prompted once with the 1500 hit count, including 2000, which is rejected
        // after the prompt.
        EXPECT_THAT(run.prompts, ElementsAre(Gbk("资源太过庞大共有资源1500部请输入需要获取的数量")));
        std::vector<std::string> expected{"POST /search.php"};
        for (int p : c.pagesFetched) expected.push_back(Engine1List("海洋", p));
        EXPECT_THAT(demo.log1.Lines(), ElementsAreArray(expected));
        EXPECT_EQ(run.rows.size(), c.rows);
        EXPECT_EQ(run.Messages(), c.messages);
        EXPECT_THAT(run.Finishes(),
                    ElementsAre(SearchFinished{SearchKind::Harvest, TorrentEngine::Engine1, c.end, c.rows}));
        // In whole-result mode engine1Count holds the hit count text, not a page count as in page
        // mode.
        EXPECT_EQ(run.state.engine1Count, "1500");
    }
}

TEST_F(TorrentProducers, Engine1HarvestPutsTheLastPageOnTop) {
    Keyword("海洋");
    sink.answers = {"90"};
    HarvestEngine1(demo.Engine1Search(), sink, stop.get_token());
    // Answering 90 fetches three whole pages, and page 3 (61 to 90) lands on top.
    EXPECT_EQ(Serials(sink.rows), HarvestOrder({{1, 30}, {31, 60}, {61, 90}}));
    // 90 of 1500 rows is not the whole result, so the status shows the progress text, not the
    // completion text.
    EXPECT_EQ(sink.LastStatus(), Gbk("共搜索到1500部资源已获取90部资源慢慢享受吧。"));
}

TEST_F(TorrentProducers, Engine1HarvestWithoutHitsShowsTheBareCompletionTextThenTheMessage) {
    Keyword("无此资源");
    HarvestEngine1(demo.Engine1Search(), sink, stop.get_token());
    // With no hits the completion text is still shown, with an empty count, before the
    // nothing-found message.
    EXPECT_EQ(sink.Statuses(),
              (std::vector<std::string>{SearchingStatus(), Gbk("资源搜索完毕，共搜索到部资源慢慢享受吧。")}));
    EXPECT_THAT(sink.Messages(), ElementsAre(SearchMessage{NothingFoundMessage(), MessageIcon::None}));
    EXPECT_THAT(demo.log1.Lines(), ElementsAre("POST /search.php"));
}

TEST_F(TorrentProducers, Engine1HarvestOfOnePageStopsWithoutNextPage) {
    Keyword("晨曦");
    HarvestEngine1(demo.Engine1Search(), sink, stop.get_token());
    // 晨曦 has 7 hits, all on page 1, so no list page is requested.
    EXPECT_EQ(Serials(sink.rows), Range(1, 7));
    EXPECT_EQ(sink.LastStatus(), Gbk("资源搜索完毕，共搜索到7部资源慢慢享受吧。"));
    EXPECT_THAT(demo.log1.Lines(), ElementsAre("POST /search.php"));
}

TEST_F(TorrentProducers, StoppedHarvestReportsNothingMoreAndRequestsNoFurtherPage) {
    Keyword("山河");
    int batches = 0;
    sink.afterBatch = [&] {
        // afterBatch runs after each page's rows are delivered; stopping in the third call ends
        // the harvest before page 4 is requested.
        if (++batches == 3) stop.request_stop();
    };
    HarvestEngine1(demo.Engine1Search(), sink, stop.get_token(), kPageByPage);
    EXPECT_EQ(sink.rows.size(), 90u);
    EXPECT_EQ(sink.Statuses().size(), 4u);  // searching, then pages 1 to 3, the last read before the stop
    EXPECT_THAT(sink.Messages(), IsEmpty());
    // A stopped harvest sends no finish event and shows no message.
    EXPECT_THAT(sink.Finishes(), IsEmpty());
    EXPECT_THAT(demo.log1.Lines(),
                ElementsAre("POST /search.php", Engine1List("山河", 2), Engine1List("山河", 3)));
}

// --- Engine 2 ---------------------------------------------------------------

std::string Engine2Request(const char* keywordUtf8, const std::string& tail) {
    // The first page's request has an empty tail; later pages put their number after the final
    // slash.
    return "GET /search/?" + EncodeKeyword(Gbk(keywordUtf8)) + "/" + tail;
}

// 45 hits at 10 a page make five pages, the last holding 5.
TEST_F(TorrentProducers, Engine2HarvestOfFivePagesRequestsThemInOrder) {
    Keyword("山河");
    HarvestEngine2(demo.Engine2Site(), sink, stop.get_token(), kPageByPage);

    EXPECT_THAT(demo.log2.Lines(), ElementsAre(Engine2Request("山河", ""), Engine2Request("山河", "2"),
                                               Engine2Request("山河", "3"), Engine2Request("山河", "4"),
                                               Engine2Request("山河", "5")));
    EXPECT_EQ(Serials(sink.rows), HarvestOrder({{1, 10}, {11, 20}, {21, 30}, {31, 40}, {41, 45}}));
    // Engine 2 rows carry the 40-character hash itself in hashText, unlike engine 1, whose
    // hashText is an address.
    EXPECT_EQ(sink.rows.front().hashText.size(), 40u);
    // Page 1 gives no progress status; pages 2 to 5 each add one, then the completion text
    // follows.
    EXPECT_EQ(sink.Statuses(),
              (std::vector<std::string>{SearchingStatus(), Gbk("已获取到20部资源"), Gbk("已获取到30部资源"),
                                        Gbk("已获取到40部资源"), Gbk("已获取到45部资源"),
                                        Gbk("搜索完毕，共获取到45部资源 慢慢享受吧。")}));
    // engine2PageCount holds the site's page count text.
    EXPECT_EQ(sink.state.engine2PageCount, "5");
    EXPECT_EQ(sink.state.pagedEngine, TorrentEngine::None);
}

TEST_F(TorrentProducers, Engine2HarvestReadsTheKeywordBoxForEveryPage) {
    // One entry is read per page and the last one stays, so pages 3 to 5 are requested for 月光.
    sink.keywords = {Gbk("山河"), Gbk("山河"), Gbk("月光")};
    HarvestEngine2(demo.Engine2Site(), sink, stop.get_token(), kPageByPage);
    EXPECT_THAT(demo.log2.Lines(), ElementsAre(Engine2Request("山河", ""), Engine2Request("山河", "2"),
                                               Engine2Request("月光", "3"), Engine2Request("月光", "4"),
                                               Engine2Request("月光", "5")));
    // 月光 has three pages: its page 3 adds five hits, pages 4 and 5 none.
    EXPECT_EQ(sink.rows.size(), 25u);
}

TEST_F(TorrentProducers, Engine2HarvestOfOnePageFetchesNoMore) {
    Keyword("星辰");
    HarvestEngine2(demo.Engine2Site(), sink, stop.get_token());
    EXPECT_THAT(demo.log2.Lines(), ElementsAre(Engine2Request("星辰", "")));
    EXPECT_EQ(sink.LastStatus(), Gbk("搜索完毕，共获取到10部资源 慢慢享受吧。"));
}

TEST_F(TorrentProducers, Engine2HarvestEndsAfterTheFirstPageWhenTheCountIsNoNumber) {
    Keyword("怪数");
    HarvestEngine2(demo.Engine2Site(), sink, stop.get_token());
    EXPECT_THAT(demo.log2.Lines(), ElementsAre(Engine2Request("怪数", "")));
    // The count text is stored as read; WholeNumber makes it 0, so no page after the first is
    // requested.
    EXPECT_EQ(sink.state.engine2PageCount, Gbk("许多"));
    EXPECT_EQ(sink.LastStatus(), Gbk("搜索完毕，共获取到10部资源 慢慢享受吧。"));
}

TEST_F(TorrentProducers, Engine2WithoutHitsSaysNothingFound) {
    Keyword("无此资源");
    HarvestEngine2(demo.Engine2Site(), sink, stop.get_token());
    EXPECT_THAT(sink.Messages(), ElementsAre(SearchMessage{NothingFoundMessage(), MessageIcon::None}));
    // "0" is an empty page count by IsEmptyPageCount.
    EXPECT_EQ(sink.state.engine2PageCount, "0");

    RecordingSink paged;
    paged.keywords = {Gbk("无此资源")};
    paged.state.currentPage = 4;
    SearchEngine2Paged(demo.Engine2Site(), paged, stop.get_token());
    EXPECT_THAT(paged.Messages(), ElementsAre(SearchMessage{NothingFoundMessage(), MessageIcon::None}));
    // The failed paged search resets pagedEngine but keeps the current page at 4.
    EXPECT_EQ(paged.state.pagedEngine, TorrentEngine::None);
    EXPECT_EQ(paged.state.currentPage, 4);
}

TEST_F(TorrentProducers, Engine2PagedSearchThenStepsBackToPageOneByItsNumberedAddress) {
    Keyword("月光");
    SearchEngine2Paged(demo.Engine2Site(), sink, stop.get_token());
    EXPECT_EQ(sink.LastStatus(), Gbk("当前为第1页共有3页"));
    EXPECT_EQ(sink.state.pagedEngine, TorrentEngine::Engine2);
    EXPECT_EQ(sink.state.currentPage, 1);
    EXPECT_EQ(Serials(sink.rows), Range(1, 10));

    StepEngine2Page(demo.Engine2Site(), 2, sink.state.engine2PageCount, sink, stop.get_token());
    EXPECT_EQ(Serials(sink.rows), Range(11, 20));
    StepEngine2Page(demo.Engine2Site(), 1, sink.state.engine2PageCount, sink, stop.get_token());
    EXPECT_EQ(Serials(sink.rows), Range(1, 10));
    EXPECT_EQ(sink.LastStatus(), Gbk("当前为第1页共有3页"));
    // Stepping back to page 1 requests "/1", not the empty tail the first search used.
    EXPECT_THAT(demo.log2.Lines(), ElementsAre(Engine2Request("月光", ""), Engine2Request("月光", "2"),
                                               Engine2Request("月光", "1")));
    // Two steps, each recording the buttons off, then on.
    EXPECT_EQ(sink.PageButtons(), (std::vector<bool>{false, true, false, true}));
}

TEST_F(TorrentProducers, Engine2StepOntoAPageWithoutHitsReportsItsNumberQuietly) {
    Keyword("荒原");
    // Page 3 of 荒原 has no hits; unlike engine 1's missing page, the step shows no message, only
    // the page status.
    StepEngine2Page(demo.Engine2Site(), 3, "3", sink, stop.get_token());
    EXPECT_THAT(sink.rows, IsEmpty());
    EXPECT_THAT(sink.Messages(), IsEmpty());
    EXPECT_EQ(sink.LastStatus(), Gbk("当前为第3页共有3页"));
}

// --- Info hashes ------------------------------------------------------------

TEST_F(TorrentProducers, ResolveInfoHashReadsEngine1HitPagesOnly) {
    Keyword("星辰");
    SearchEngine1Paged(demo.Engine1Search(), sink, stop.get_token());
    ASSERT_FALSE(sink.rows.empty());
    const TorrentHit hit = sink.rows[3];
    demo.log1.Clear();

    // With false, the hit's page is requested and the 40-character hash is read from it.
    const std::string hash = ResolveInfoHash(hit.hashText, false);
    EXPECT_EQ(hash, demo::DemoInfoHash(1, "星辰", 3));
    EXPECT_EQ(hash.size(), 40u);
    // rfind at position 0 tests that the address starts with the origin, so the logged path is the
    // rest of it.
    ASSERT_EQ(hit.hashText.rfind(demo.Engine1Origin(), 0), 0u);
    EXPECT_THAT(demo.log1.Lines(), ElementsAre("GET " + hit.hashText.substr(demo.Engine1Origin().size())));

    // Engine 2 ticked: the hash text as it stands, nothing requested.
    demo.log1.Clear();
    // With true, the text comes back unchanged and nothing is requested.
    EXPECT_EQ(ResolveInfoHash(hit.hashText, true), hit.hashText);
    EXPECT_THAT(demo.log1.Lines(), IsEmpty());
}

TEST_F(TorrentProducers, ResolveInfoHashOfNoAddressIsEmptyWithoutARequest) {
    // An empty text, a bare hash and an address with no hash page all give an empty result.
    EXPECT_EQ(ResolveInfoHash("", false), "");
    EXPECT_EQ(ResolveInfoHash("0123456789ABCDEF0123456789ABCDEF01234567", false), "");
    EXPECT_EQ(ResolveInfoHash(demo.Engine1Origin() + "/nothing-here.html", false), "");
}


// --- Whole-result harvests with pages fetched ahead ------------------------------

struct Seen {
    // Everything a harvest leaves in a sink, so two runs can be compared as a whole through the
    // defaulted ==.
    std::vector<TorrentHit> rows;
    std::vector<TorrentSearchEvent> events;
    std::vector<std::string> statuses;
    std::vector<SearchMessage> messages;
    std::vector<std::string> prompts;
    std::string engine1Count, engine2PageCount;
    // Included so fetching ahead must read the keyword box as many times as fetching page by page.
    std::size_t keywordReads;
    bool operator==(const Seen&) const = default;
};

Seen SeenBy(const RecordingSink& s) {
    return {s.rows,
            s.events,
            s.Statuses(),
            s.Messages(),
            s.prompts,
            s.state.engine1Count,
            s.state.engine2PageCount,
            s.keywordReads};
}

TEST_F(TorrentProducers, HarvestsFetchingAheadReportWhatPageByPageReports) {
    const std::string mountains = Hex("山河");
    const std::string encoded = EncodeKeyword(Gbk("山河"));
    struct Case {
        const char* name;
        int engine;
        std::vector<std::string> keywords;  // UTF-8, one per read; the last stays
        std::vector<std::optional<std::string>> answers;
        std::string brokenTarget;  // a page that breaks off; empty: none
        std::size_t rows;
        bool readFailed;
    } cases[] = {
        {"engine 1, 1000 hits", 1, {"山河"}, {}, "", 1000, false},
        {"engine 1, page 7 breaks off", 1, {"山河"}, {}, "/list/" + mountains + "-7.html", 180, true},
        {"engine 1, the first page breaks off", 1, {"山河"}, {}, "/search.php", 0, true},
        {"engine 1, limited to 61 of 1500", 1, {"海洋"}, {"61"}, "", 90, false},
        {"engine 2, five pages", 2, {"山河"}, {}, "", 45, false},
        {"engine 2, page 3 breaks off", 2, {"山河"}, {}, "/search/?" + encoded + "/3", 35, true},
        {"engine 2, the first page breaks off", 2, {"山河"}, {}, "/search/?" + encoded + "/", 0, true},
        {"engine 2, the keyword changes", 2, {"山河", "山河", "月光"}, {}, "", 25, false},
    };
    // Broken pages lose their rows: engine 1 stops at page 7 with 6 * 30 = 180 rows, and engine 2
    // skips page 3 to keep 10 + 10 + 10 + 5 = 35.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The throttle of the engine under test; it can break off a path, delay replies and count
        // concurrent requests.
        xinglan::demo::Pace& pace = c.engine == 1 ? *demo.pace1 : *demo.pace2;
        pace.ClearBreakOffs();
        if (!c.brokenTarget.empty()) pace.BreakOff(c.brokenTarget);
        // A small delay per reply so that four requests are really in flight together.
        pace.delayMs = 2;
        auto run = [&](int inFlight) {
            RecordingSink s;
            for (const auto& k : c.keywords) s.keywords.push_back(Gbk(k.c_str()));
            s.keywords.erase(s.keywords.begin());
            s.answers = c.answers;
            std::stop_source never;
            if (c.engine == 1)
                HarvestEngine1(demo.Engine1Search(), s, never.get_token(), inFlight);
            else
                HarvestEngine2(demo.Engine2Site(), s, never.get_token(), inFlight);
            return SeenBy(s);
        };
        const Seen one = run(1);
        // Waits until the server is idle and resets its concurrency count, so MostAtOnce measures
        // only the second run.
        ASSERT_TRUE(pace.ResetCountWhenIdle());
        const Seen four = run(4);
        // Restored at once because the servers are shared with later tests.
        pace.delayMs = 0;
        pace.ClearBreakOffs();

        // The whole comparison first; the field checks after it give readable output on a
        // mismatch.
        EXPECT_TRUE(four == one);
        EXPECT_EQ(four.rows, one.rows);
        EXPECT_EQ(four.statuses, one.statuses);
        EXPECT_EQ(four.events, one.events);
        EXPECT_EQ(one.rows.size(), c.rows);
        // The server never saw more than the four requests the second run allowed.
        EXPECT_LE(pace.MostAtOnce(), 4);
        // A page that could not be read is never reported as a finished search.
        const bool failed =
            std::find(one.messages.begin(), one.messages.end(),
                      SearchMessage{ReadFailedMessage(), MessageIcon::None}) != one.messages.end();
        EXPECT_EQ(failed, c.readFailed);
        if (c.readFailed) {
            EXPECT_THAT(one.messages, ElementsAre(SearchMessage{ReadFailedMessage(), MessageIcon::None}));
            // No status may contain the completion phrase once a page failed to read.
            for (const std::string& status : one.statuses) {
                EXPECT_EQ(status.find(Gbk("搜索完毕")), std::string::npos) << status;
            }
        }
    }
}

TEST_F(TorrentProducers, ABrokenPageMidwayKeepsTheRowsBeforeIt) {
    Keyword("山河");
    // Engine 1 stops at the broken page 3, keeping pages 1 and 2 with 60 rows.
    demo.pace1->BreakOff("/list/" + Hex("山河") + "-3.html");
    HarvestEngine1(demo.Engine1Search(), sink, stop.get_token());
    // Cleared right after the harvest so later tests get every page from the shared server.
    demo.pace1->ClearBreakOffs();
    EXPECT_EQ(Serials(sink.rows), HarvestOrder({{1, 30}, {31, 60}}));
    EXPECT_EQ(sink.LastStatus(), Gbk("共搜索到1000部资源已获取60部资源慢慢享受吧。"));
    EXPECT_THAT(sink.Messages(),
                ElementsAre(SearchMessage{Gbk("读取数据失败，请关闭软件多试几次"), MessageIcon::None}));

    RecordingSink two;
    two.keywords = {Gbk("山河")};
    demo.pace2->BreakOff("/search/?" + EncodeKeyword(Gbk("山河")) + "/4");
    HarvestEngine2(demo.Engine2Site(), two, stop.get_token());
    demo.pace2->ClearBreakOffs();
    // Engine 2 goes on past the broken page, and its end says a page is missing.
    EXPECT_EQ(Serials(two.rows), HarvestOrder({{1, 10}, {11, 20}, {21, 30}, {41, 45}}));
    // The last status is progress, 35 rows, never the completion text, because page 4 was lost.
    EXPECT_EQ(two.LastStatus(), Gbk("已获取到35部资源"));
    EXPECT_THAT(two.Messages(),
                ElementsAre(SearchMessage{Gbk("读取数据失败，请关闭软件多试几次"), MessageIcon::None}));
}

TEST_F(TorrentProducers, AStoppedHarvestAheadReportsNothingMore) {
    Keyword("山河");
    // A 20 ms reply delay keeps the pages fetched ahead in flight when the stop comes.
    demo.pace1->delayMs = 20;
    int batches = 0;
    sink.afterBatch = [&] {
        if (++batches == 3) stop.request_stop();
    };
    HarvestEngine1(demo.Engine1Search(), sink, stop.get_token());
    demo.pace1->delayMs = 0;
    EXPECT_EQ(sink.rows.size(), 90u);
    EXPECT_EQ(sink.Statuses().size(), 4u);
    EXPECT_THAT(sink.Messages(), IsEmpty());
    EXPECT_THAT(sink.Finishes(), IsEmpty());
    // At most the four pages after the last one read were asked for.
    EXPECT_LE(demo.log1.Lines().size(), 1u + 2u + 4u);
}

}  // namespace
}  // namespace xinglan
