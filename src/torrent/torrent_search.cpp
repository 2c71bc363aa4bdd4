/*
 * Holds the torrent search's parsing and wording: number reading, page stepping, request addresses
 * and bodies, the markers that cut hits out of result pages, and the GBK status and message texts.
 * The marker strings built with Gbk are function-local statics, so each is constructed once, on
 * first use.
 */
#include "torrent/torrent_search.h"

#include <climits>

#include "text/gbk_codec.h"
#include "text/text.h"

namespace xinglan {

// Reads a leading integer loosely: it skips spaces and tabs, takes one sign, then reads digits up
// to the first non-digit. For example, " -12ab" gives -12, and "" or "abc" gives 0.
long long WholeNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Stops before value*10+digit could pass LLONG_MAX and saturates, so
        // "99999999999999999999" gives LLONG_MAX, or -LLONG_MAX when negative.
        if (value > (LLONG_MAX - digit) / 10) return negative ? -LLONG_MAX : LLONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Backward never goes below page 1 and forward never goes past pageCount. The bool is false when
// the page stays, so page 3 of 3 stepped forward gives {3, false}.
PageStep StepPage(int currentPage, PageDirection direction, long long pageCount) {
    if (direction == PageDirection::Backward) {
        if (currentPage - 1 < 1) return {1, false};
        return {currentPage - 1, true};
    }
    // Widened to long long first so that currentPage + 1 cannot overflow int at INT_MAX.
    if (static_cast<long long>(currentPage) + 1 > pageCount) return {currentPage, false};
    return {currentPage + 1, true};
}

std::string Engine1PageCountText(std::string_view hitCountText) {
    // Divides by 30 and rounds down: "75" gives "2", and anything under 30, unparsable text
    // included, gives "1".
    const long long pages = WholeNumber(hitCountText) / 30;
    return pages == 0 ? "1" : std::to_string(pages);
}

// Only "" and exactly "0" count as empty; " 0" or "00" do not.
bool IsEmptyPageCount(std::string_view pageCountText) {
    return pageCountText.empty() || pageCountText == "0";
}

std::string EncodeKeyword(std::string_view keyword) {
    return PercentEncode(keyword, /*keepUnreserved=*/false, /*utf8=*/true);
}

std::string Engine1SearchBody(std::string_view keyword) {
    return "keyword=" + EncodeKeyword(keyword) + "&submit=%E6%90%9C+%E7%B4%A2&type=all";
}

// Page 3 of prefix P becomes P + "3.html", the same shape as the page-2 link that
// Engine1PagePrefix cuts its prefix from.
std::string Engine1PageAddress(std::string_view pagePrefix, long long page) {
    return std::string(pagePrefix) + std::to_string(page) + ".html";
}

std::string Engine2SearchAddress(std::string_view site, std::string_view keyword) {
    return std::string(site) + "search/?" + EncodeKeyword(keyword) + "/";
}

std::string Engine2PageAddress(std::string_view site, std::string_view keyword, long long page) {
    return Engine2SearchAddress(site, keyword) + std::to_string(page);
}

const HitMarkers& Engine1Markers() {
    static const HitMarkers markers{" target=\"_blank\">", "</a></td><td>", "\"></em></span><a href=\"",
                                    "\" target=\"_blank\">", true};
    return markers;
}

const HitMarkers& Engine2Markers() {
    static const HitMarkers markers{"<tr><td class=\"name\">", "</td><td class=\"size\">",
                                    "s=\"action\"><a href='../information/?", "' title=\"", false};
    return markers;
}

// Collects names and hashes separately and pairs them by position. A name without a matching hash
// gets an empty one, surplus hashes are dropped, and a page with no names returns nothing without
// looking for hashes.
std::vector<TorrentHit> PageHits(std::string_view page, const HitMarkers& markers) {
    std::vector<std::string> names, hashes;
    AllTextBetween(page, markers.nameLeft, markers.nameRight, names);
    if (names.empty()) return {};
    AllTextBetween(page, markers.hashLeft, markers.hashRight, hashes);
    std::vector<TorrentHit> hits;
    hits.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        TorrentHit hit{std::move(names[i]), i < hashes.size() ? std::move(hashes[i]) : std::string()};
        // Only engine 1's markers set this; the highlight tags around matched words become CRLF
        // breaks in the name.
        if (markers.highlightTags) {
            gbk::ReplaceAll(hit.name, "<b class=srchHL>", "\r\n");
            gbk::ReplaceAll(hit.name, "</b>", "\r\n");
        }
        hits.push_back(std::move(hit));
    }
    return hits;
}

std::string Engine1HitCountText(std::string_view page) {
    static const std::string left = Gbk("相关的BT种子 ");
    static const std::string right = Gbk("个：</span></div><table><thead><tr>");
    return TextBetween(page, left, right);
}

std::string Engine1PagePrefix(std::string_view page) {
    return TextBetween(page, ">1</span><a href=\"", "2.html\">2</a><a ");
}

bool HasNextPage(std::string_view page) {
    static const std::string next = Gbk("下一页");
    return page.find(next) != std::string_view::npos;
}

std::string Engine2PageCountText(std::string_view page) {
    static const std::string left = Gbk("共");
    static const std::string right = Gbk("页面");
    return TextBetween(page, left, right);
}

std::string Engine1InfoHash(std::string_view hitPage) {
    static const std::string left = Gbk("种子特征码(info hash)：</strong>");
    static const std::string right = Gbk("。");
    return TextBetween(hitPage, left, right);
}

std::string SearchingStatus() { return Gbk("正在搜索资源中，丰厚的资源在等待着你。"); }

std::string PageStatus(long long page, std::string_view pageCountText) {
    return Gbk("当前为第") + std::to_string(page) + Gbk("页共有") + std::string(pageCountText) + Gbk("页");
}

// Picks the finished wording only when rows equal the hit count exactly; a harvest ended by the
// person's limit keeps the progress wording.
std::string Engine1HarvestStatus(std::string_view hitCountText, long long hitCount, std::size_t rows) {
    if (static_cast<long long>(rows) == hitCount)
        return Gbk("资源搜索完毕，共搜索到") + std::string(hitCountText) + Gbk("部资源慢慢享受吧。");
    return Gbk("共搜索到") + std::string(hitCountText) + Gbk("部资源已获取") + std::to_string(rows) +
           Gbk("部资源慢慢享受吧。");
}

std::string Engine1LimitPrompt(std::string_view hitCountText) {
    return Gbk("资源太过庞大共有资源") + std::string(hitCountText) + Gbk("部请输入需要获取的数量");
}

std::string Engine2HarvestProgress(std::size_t rows) {
    return Gbk("已获取到") + std::to_string(rows) + Gbk("部资源");
}

std::string Engine2HarvestDone(std::size_t rows) {
    return Gbk("搜索完毕，共获取到") + std::to_string(rows) + Gbk("部资源 慢慢享受吧。");
}

std::string NothingFoundMessage() { return Gbk("未搜索到匹配资源"); }
std::string ReadFailedMessage() { return Gbk("读取数据失败，请关闭软件多试几次"); }
std::string OverHitCountMessage() { return Gbk("超过资源数"); }
std::string CopiedMessage() { return Gbk("复制成功"); }

}  // namespace xinglan
