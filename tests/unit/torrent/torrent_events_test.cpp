// What the status label and the message boxes say for each report of a
// search, byte for byte as GBK.

#include "torrent/torrent_events.h"

#include <gtest/gtest.h>

#include "recording_sink.h"
#include "text/text.h"

namespace xinglan {
namespace {

using enum SearchKind;
using enum SearchEnd;
// Short names keep the case tables below readable.
constexpr TorrentEngine kEngine1 = TorrentEngine::Engine1;
constexpr TorrentEngine kEngine2 = TorrentEngine::Engine2;

// Every kind of report is paired with the exact GBK label text it produces.
TEST(TorrentEvents, StatusTextOfEachReport) {
    struct Case {
        const char* name;
        TorrentSearchEvent event;
        // A nullopt status means StatusText returns none for that event.
        std::optional<std::string> status;  // nullopt: the label keeps its text
    } cases[] = {
        {"paged search starts", SearchStarted{Paged}, Gbk("正在搜索资源中，丰厚的资源在等待着你。")},
        {"page step starts", SearchStarted{PageStep}, Gbk("正在搜索资源中，丰厚的资源在等待着你。")},
        {"harvest starts", SearchStarted{Harvest}, Gbk("正在搜索资源中，丰厚的资源在等待着你。")},
        {"hits", HitsFound{{{"a", "b"}}}, std::nullopt},
        {"page shown", PageShown{2, "3"}, Gbk("当前为第2页共有3页")},
        {"page of a count that is no number", PageShown{1, Gbk("许多")}, Gbk("当前为第1页共有许多页")},
        {"engine 1 part of its hits", HarvestProgress{kEngine1, "1500", 1500, 60},
         Gbk("共搜索到1500部资源已获取60部资源慢慢享受吧。")},
        {"engine 1 all its hits", HarvestProgress{kEngine1, "45", 45, 45},
         Gbk("资源搜索完毕，共搜索到45部资源慢慢享受吧。")},
        {"engine 1 no count, no rows", HarvestProgress{kEngine1, "", 0, 0},
         Gbk("资源搜索完毕，共搜索到部资源慢慢享受吧。")},
        {"engine 2 progress", HarvestProgress{kEngine2, "", 0, 35}, Gbk("已获取到35部资源")},
        {"engine 2 harvest complete", SearchFinished{Harvest, kEngine2, Complete, 45},
         Gbk("搜索完毕，共获取到45部资源 慢慢享受吧。")},
        // Engine 1's last progress already said how far it got.
        {"engine 1 harvest complete", SearchFinished{Harvest, kEngine1, Complete, 45}, std::nullopt},
        {"engine 1 harvest at its limit", SearchFinished{Harvest, kEngine1, LimitReached, 60}, std::nullopt},
        {"engine 2 harvest missing a page", SearchFinished{Harvest, kEngine2, ReadFailed, 35}, std::nullopt},
        {"engine 2 harvest of nothing", SearchFinished{Harvest, kEngine2, NothingFound, 0}, std::nullopt},
        {"engine 2 paged search", SearchFinished{Paged, kEngine2, Complete, 10}, std::nullopt},
        {"engine 2 page step", SearchFinished{PageStep, kEngine2, Complete, 10}, std::nullopt},
    };
    // Each case's name is printed on failure so a broken row can be told apart.
    for (const Case& c : cases) EXPECT_EQ(StatusText(c.event), c.status) << c.name;
}

// Only ends that need the user's attention give a message box. NothingFound and ReadFailed use no
// icon, OverHitCount uses the error icon, and Complete and LimitReached give none.
TEST(TorrentEvents, MessageOfEachEnd) {
    struct Case {
        SearchEnd end;
        std::optional<SearchMessage> message;
    } cases[] = {
        {Complete, std::nullopt},
        {LimitReached, std::nullopt},
        {NothingFound, SearchMessage{Gbk("未搜索到匹配资源"), MessageIcon::None}},
        {ReadFailed, SearchMessage{Gbk("读取数据失败，请关闭软件多试几次"), MessageIcon::None}},
        {OverHitCount, SearchMessage{Gbk("超过资源数"), MessageIcon::Error}},
    };
    // The end is printed as an int, since SearchEnd has no printer here.
    for (const Case& c : cases) EXPECT_EQ(MessageFor(c.end), c.message) << static_cast<int>(c.end);
}

}  // namespace
}  // namespace xinglan
