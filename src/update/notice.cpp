#include <algorithm>
#include <cstdint>
#include <vector>

#include "net/plain_get.h"
#include "text/gbk_codec.h"
#include "text/text.h"
#include "update/update.h"

namespace xinglan {
namespace {

// For the share page, which is not GBK: its bytes are taken as they are.
void ReplaceBytes(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string CutFirst(std::string_view page, std::string_view left, std::string_view right) {
    return TextBetween(page, left, right, 1, /*caseSensitive=*/true);
}

struct NoticeMarkers {
    std::string versionLeft = Gbk("<p>最新版本：");
    std::string historyLeft = Gbk("更新历史：</p><p>");
    std::string historyRight = Gbk("</p><p>更新历史结束");
    std::string shareLeft = Gbk("新版本下载地址：<a href=\"");
    std::string fileNameLeft = Gbk("新版本文件名：");
    std::string sizeLeft = Gbk("新版本大小：");
    std::string digestLeft = Gbk("新版本摘要：");
    std::string signatureLeft = Gbk("新版本签名：");
};

const NoticeMarkers& Markers() {
    static const NoticeMarkers markers;
    return markers;
}

}  // namespace

std::string NoHistoryText() { return Gbk("<--暂无更新历史记录-->"); }

NoticePieces ParseNoticePage(std::string_view page) {
    const NoticeMarkers& m = Markers();
    NoticePieces pieces;
    pieces.version = CutFirst(page, m.versionLeft, "</p>");

    pieces.history = CutFirst(page, m.historyLeft, m.historyRight);
    gbk::ReplaceAll(pieces.history, "</p><p>", "\r\n");
    gbk::ReplaceAll(pieces.history, "<br />", "\r\n");

    // The page escapes the ampersands of the address as &amp;.
    pieces.shareAddress = CutFirst(page, m.shareLeft, "\" target=");
    // Never from the second byte of a character: "a" can be one.
    gbk::ReplaceAll(pieces.shareAddress, "amp;", "");

    pieces.newFileName = CutFirst(page, m.fileNameLeft, "</p>");
    pieces.size = CutFirst(page, m.sizeLeft, "</p>");
    pieces.digest = CutFirst(page, m.digestLeft, "</p>");
    pieces.signature = CutFirst(page, m.signatureLeft, "</p>");
    return pieces;
}

std::optional<int> CompareVersions(std::string_view a, std::string_view b) {
    // The parts of a version, or none when it is not one.
    const auto parts = [](std::string_view v) -> std::optional<std::vector<std::uint32_t>> {
        std::vector<std::uint32_t> out;
        for (;;) {
            const std::size_t dot = v.find('.');
            const std::string_view part = v.substr(0, dot);
            if (part.empty() || part.size() > 9) return std::nullopt;
            std::uint32_t value = 0;
            for (const char c : part) {
                if (c < '0' || c > '9') return std::nullopt;
                value = value * 10 + static_cast<std::uint32_t>(c - '0');
            }
            out.push_back(value);
            if (dot == std::string_view::npos) return out;
            v.remove_prefix(dot + 1);
        }
    };
    const auto x = parts(a), y = parts(b);
    if (!x || !y) return std::nullopt;
    for (std::size_t i = 0; i < std::max(x->size(), y->size()); ++i) {
        const std::uint32_t p = i < x->size() ? (*x)[i] : 0, q = i < y->size() ? (*y)[i] : 0;
        if (p != q) return p < q ? -1 : 1;
    }
    return 0;
}

bool IsNewerVersion(std::string_view announced, std::string_view current) {
    const std::optional<int> order = CompareVersions(announced, current);
    return order && *order > 0;
}

bool AnnouncesNewVersion(const NoticePieces& pieces) { return IsNewerVersion(pieces.version); }

std::string DownloadAddressFromSharePage(std::string_view sharePage) {
    // The share page writes the address inside a script string: dlink\":\"...\"
    // with every slash as backslash, backslash, slash.
    std::string piece = CutFirst(sharePage, "dlink\\\":\\\"", "\\\"");

    if (const auto at = piece.find("/\\\\/"); at != std::string::npos) piece.erase(at, 4);

    // One at a time: a replacement can complete a new backslash pair before it.
    for (std::size_t at = piece.find("\\\\/"); at != std::string::npos;
         at = piece.find("\\\\/", at >= 2 ? at - 2 : 0))
        piece.replace(at, 3, 1, '/');

    ReplaceBytes(piece, "\\\\", "//");
    return piece;
}

std::string ResolveShareLink(const std::string& shareAddress) {
    // Bytes taken as text: the address is ASCII whatever the page's encoding.
    return DownloadAddressFromSharePage(PlainGet(shareAddress).body());
}

std::optional<UpdateInfo> ReadUpdateNotice(const std::string& noticeAddress, std::string* page) {
    std::string text = FetchUtf8PageText(noticeAddress).body();
    const NoticePieces pieces = ParseNoticePage(text);
    if (page) *page = std::move(text);
    if (!AnnouncesNewVersion(pieces)) return std::nullopt;
    UpdateInfo info;
    info.shareAddress = pieces.shareAddress;
    info.newFileName = pieces.newFileName;
    info.history = pieces.history.empty() ? NoHistoryText() : pieces.history;
    info.version = pieces.version;
    info.size = pieces.size;
    info.digest = pieces.digest;
    info.signature = pieces.signature;
    return info;
}

}  // namespace xinglan
