// The user's sites file and what --sites prints.

#include <gtest/gtest.h>

#include "net/sites.h"
#include "text/text.h"

namespace xinglan::test {
namespace {

// The text opens with a UTF-8 byte order mark and a comment line, then has a CRLF ending, a blank
// line, and spaces padding both key and value. The parser skips or trims all of these, so seven
// input lines give five entries, and each entry keeps its 1-based line number in the text.
TEST(SitesFile, EachKeyItNamesReplacesTheBuildsValueAndTheRestStay) {
    const SitesFile file = ParseSitesFile(
        "\xEF\xBB\xBF# moved on 1 May\n"
        "catalogue = http://new.example http://mirror.example:8080\r\n"
        "\n"
        "  core2 =   https://jx.example/?url={url}  \n"
        "core2.name = 青石解析\n"
        "tagdomains = a.example;b.example\n"
        "engine1=http://e1.example/search.php\n");
    // The message reads faults.front() only when the check fails, which is exactly when faults
    // holds at least one entry.
    ASSERT_TRUE(file.faults.empty()) << file.faults.front().why;
    ASSERT_EQ(file.lines.size(), 5u);
    EXPECT_EQ(file.lines[0].line, 2);
    EXPECT_EQ(file.lines[1].line, 4);

    // The test starts from the build's values and applies the parsed lines in file order. Each
    // line is tagged as coming from the user file, with its line number, so that sources can be
    // checked afterwards.
    Sites sites = DefaultSites();
    for (const SiteLine& line : file.lines)
        SetSite(sites, line.key, line.value, {SiteSource::Kind::UserFile, line.line});
    // The catalogue value is a space-separated list. Its first address becomes catalogueBase, and
    // the whole list becomes the mirrors entry under "catalogue".
    EXPECT_EQ(sites.catalogueBase, "http://new.example");
    EXPECT_EQ(sites.mirrors.at("catalogue"),
              (std::vector<std::string>{"http://new.example", "http://mirror.example:8080"}));
    // Core keys are 1-based in the file and 0-based in the arrays, so core2 lands at index 1. The
    // name arrives as UTF-8 and is stored as Gbk gives it.
    EXPECT_EQ(sites.corePages[1], "https://jx.example/?url={url}");
    EXPECT_EQ(sites.coreNames[1], Gbk("青石解析"));
    // The tagdomains value is split on semicolons, not spaces.
    EXPECT_EQ(sites.tagDomains, (std::vector<std::string>{"a.example", "b.example"}));
    EXPECT_EQ(sites.engine1Search, "http://e1.example/search.php");
    // Untouched: the build's.
    EXPECT_EQ(sites.noticePage, DefaultSites().noticePage);
    EXPECT_EQ(sites.corePages[0], DefaultSites().corePages[0]);
    EXPECT_EQ(sites.catalogueDomain, DefaultSites().catalogueDomain);
    // Only keys the file names get an entry in sources, so notice, which kept the build's value,
    // has none.
    EXPECT_FALSE(sites.sources.contains("notice"));
    EXPECT_EQ(sites.sources.at("core2").number, 4);
}

TEST(SitesFile, LinesThatCannotBeUsedAreToldAndLeftOut) {
    struct Case {
        const char* line;
        const char* why;
    };
    // Key names compare with case, so Catalogue is unknown, and core keys stop before 6. Every
    // address in a list is checked on its own, so one bad second mirror rejects the whole line.
    const Case cases[] = {
        {"catalogue http://a.example", "不是“键 = 值”"},
        {"= http://a.example", "不是“键 = 值”"},
        {"core6 = http://a.example/", "未知的键 core6"},
        {"Catalogue = http://a.example", "未知的键 Catalogue"},
        {"forum = ftp://a.example/forum.php", "不是 http 或 https 地址：ftp://a.example/forum.php"},
        {"catalogue = http://a.example javascript:alert(1)", "不是 http 或 https 地址：javascript:alert(1)"},
        {"notice = a.example/notice.html", "不是 http 或 https 地址：a.example/notice.html"},
        {"btpage =", "没有值"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const SitesFile file = ParseSitesFile(std::string("forum = http://f.example/\n") + c.line +
                                              "\nengine2 = http://e2.example/\n");
        ASSERT_EQ(file.faults.size(), 1u);
        EXPECT_EQ(file.faults[0].line, 2);
        EXPECT_EQ(file.faults[0].why, c.why);
        ASSERT_EQ(file.lines.size(), 2u);
        EXPECT_EQ(file.lines[0].key, "forum");
        EXPECT_EQ(file.lines[1].key, "engine2");
    }
    // The file path comes first, then one line per fault with its line number and reason. The
    // lines are joined by newlines, with none after the last.
    EXPECT_EQ(SitesFileMessage("/home/u/.config/xinglan/sites.conf", {{3, "未知的键 x"}, {7, "没有值"}}),
              "/home/u/.config/xinglan/sites.conf\n"
              "站点文件第 3 行无法使用：未知的键 x\n"
              "站点文件第 7 行无法使用：没有值");
}

// Sources are set by hand here: the Table kind carries a sequence number, the UserFile kind a line
// number, and every untouched key keeps the build marker.
TEST(SitesFile, DescribesEverySiteAndWhereItCameFrom) {
    Sites sites = DefaultSites();
    SetSite(sites, "forum", "http://t.example/forum.php", {SiteSource::Kind::Table, 3});
    SetSite(sites, "catalogue", "http://a.example http://b.example", {SiteSource::Kind::UserFile, 5});
    SetSite(sites, "core1.name", Gbk("星澜"), {SiteSource::Kind::UserFile, 6});
    const std::string text = DescribeSites(sites, "/cfg/sites.conf");

    std::vector<std::string> lines;
    // Each line, the last one included, is expected to end with '\n'. After the last line at
    // equals text.size() and the loop stops.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // There is one output line per key, in SiteKeys order, which is why indices 8 and 14 below
    // name fixed keys.
    ASSERT_EQ(lines.size(), SiteKeys().size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].starts_with(SiteKeys()[i] + " = ")) << lines[i];
    // After the value come four spaces and a bracketed source note: the build marker, the file
    // path with its line, or the signed table with its sequence number.
    EXPECT_EQ(lines[0], "notice = " + DefaultSites().noticePage + "    （构建）");
    EXPECT_EQ(lines[1],
              "catalogue = http://a.example http://b.example    （站点文件 /cfg/sites.conf 第 5 行）");
    // The name that was set through Gbk is printed back as UTF-8.
    EXPECT_EQ(lines[8], "core1.name = 星澜    （站点文件 /cfg/sites.conf 第 6 行）");
    EXPECT_EQ(lines[14], "forum = http://t.example/forum.php    （签名站点表，序号 3）");
}

// Resource sites are keyed source.<name> and are kept in the order each name first appears in the
// file.
TEST(SitesFile, ResourceSitesKeepTheFilesOrderAndTheirMirrors) {
    const SitesFile file = ParseSitesFile(
        "source.量子 = http://a.example/api.php/provide/vod/\n"
        "torznab = http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api\n"
        "source.ffzy = https://b.example/api.php/provide/vod/at/xml/ "
        "https://b2.example/api.php/provide/vod/at/xml/\n"
        "torznab.key = s3cr3t-key\n"
        "torznab.name = 我的索引器\n"
        "tvbox = /home/u/tvbox.json\n"
        "source.非凡 = http://c.example/api.php/provide/vod/?ac=list\n"
        "source.量子 = http://a2.example/api.php/provide/vod/\n");
    ASSERT_TRUE(file.faults.empty()) << file.faults.front().why;
    Sites sites = DefaultSites();
    for (const SiteLine& line : file.lines)
        SetSite(sites, line.key, line.value, {SiteSource::Kind::UserFile, line.line});

    // A name given again moves its site and keeps its place.
    ASSERT_EQ(sites.resourceSites.size(), 3u);
    EXPECT_EQ(sites.resourceSites[0].name, Gbk("量子"));
    EXPECT_EQ(sites.resourceSites[0].address, "http://a2.example/api.php/provide/vod/");
    EXPECT_EQ(sites.resourceSites[1].name, "ffzy");
    EXPECT_EQ(sites.resourceSites[1].address, "https://b.example/api.php/provide/vod/at/xml/");
    EXPECT_EQ(sites.resourceSites[2].name, Gbk("非凡"));
    for (const auto& site : sites.resourceSites) EXPECT_TRUE(site.searchable);
    // A source line with two addresses uses the first as the site's address and gets a mirrors
    // entry. The single-address 量子 gets no mirrors entry.
    EXPECT_EQ(sites.mirrors.at("source.ffzy"),
              (std::vector<std::string>{"https://b.example/api.php/provide/vod/at/xml/",
                                        "https://b2.example/api.php/provide/vod/at/xml/"}));
    EXPECT_FALSE(sites.mirrors.contains(Gbk("source.量子")));
    EXPECT_EQ(sites.sources.at(Gbk("source.量子")).number, 8);

    EXPECT_EQ(sites.torznab, "http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api");
    EXPECT_EQ(sites.torznabKey, "s3cr3t-key");
    EXPECT_EQ(sites.torznabName, Gbk("我的索引器"));
    // The tvbox value is accepted as a local path here. The next test shows that an ftp address
    // for it is rejected.
    EXPECT_EQ(sites.tvbox, "/home/u/tvbox.json");

    // --sites: the sources last, in order; the key never.
    const std::string text = DescribeSites(sites, "/cfg/sites.conf");
    // The key's value never appears in the description; its line shows eight asterisks, followed
    // by the usual source note.
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
    EXPECT_NE(text.find("\ntorznab.key = ********    （站点文件 /cfg/sites.conf 第 4 行）\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\ntorznab.name = 我的索引器    （站点文件 /cfg/sites.conf 第 5 行）\n"),
              std::string::npos);
    // Resource sites come after every fixed key, one line each, in file order.
    const std::string tail =
        "source.量子 = http://a2.example/api.php/provide/vod/    （站点文件 /cfg/sites.conf 第 8 行）\n"
        "source.ffzy = https://b.example/api.php/provide/vod/at/xml/ "
        "https://b2.example/api.php/provide/vod/at/xml/"
        "    （站点文件 /cfg/sites.conf 第 3 行）\n"
        "source.非凡 = http://c.example/api.php/provide/vod/?ac=list    （站点文件 /cfg/sites.conf 第 7 "
        "行）\n";
    EXPECT_TRUE(text.ends_with(tail)) << text;
}

TEST(SitesFile, ResourceSiteAndIndexerLinesThatCannotBeUsed) {
    struct Case {
        const char* line;
        const char* why;
    };
    // A source name must be non-empty and contain no space. The torznab value must be http or
    // https, and only the exact prefix "source." opens a resource key, so "sources.x" is unknown.
    const Case cases[] = {
        {"source. = http://a.example/api.php/provide/vod/", "资源站没有名称"},
        {"source.my site = http://a.example/api.php/provide/vod/", "资源站名称含有空格"},
        {"source.x = ftp://a.example/api.php", "不是 http 或 https 地址：ftp://a.example/api.php"},
        {"source.x =", "没有值"},
        {"torznab = a.example/api", "不是 http 或 https 地址：a.example/api"},
        {"tvbox = ftp://a.example/tv.json", "不是 http 或 https 地址：ftp://a.example/tv.json"},
        {"sources.x = http://a.example/", "未知的键 sources.x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const SitesFile file = ParseSitesFile(std::string("forum = http://f.example/\n") + c.line + "\n");
        ASSERT_EQ(file.faults.size(), 1u);
        EXPECT_EQ(file.faults[0].line, 2);
        EXPECT_EQ(file.faults[0].why, c.why);
        ASSERT_EQ(file.lines.size(), 1u);
    }
    // A key's value may hold what is no address at all.
    const SitesFile fine = ParseSitesFile("torznab.key = a b=c\ntvbox = https://t.example/tv.json\n");
    EXPECT_TRUE(fine.faults.empty());
    EXPECT_EQ(fine.lines.size(), 2u);
}

}  // namespace
}  // namespace xinglan::test
