// Resource sites' answers as real feeds shape them, through the reader and
// the play-line decoder, and the bounds of an untrusted answer.

#include "catalogue/maccms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/text.h"

namespace xinglan {
namespace {

// What one feed should read as: paging, the class list, the number of films and the first film's
// fields. Names, areas, actors, remarks and play texts are written in UTF-8 and compared after
// Gbk, since the reader hands them back in GBK. Ids, the class id and the picture are compared as
// they are.
struct FeedCase {
    const char* what;
    std::string body;
    std::int64_t page, pageCount, total;
    std::vector<std::pair<std::string, std::string>> classes;  // id, name (UTF-8)
    std::size_t films;
    // The first film, UTF-8.
    std::string id, name, area, actor, picture, remarks, classId, playFrom, playUrl;
};

TEST(MacCms, ReadsTheShapesRealFeedsTake) {
    const std::vector<FeedCase> cases = {
        {"JSON: numbers as strings, \\/ and \\u escapes, a protocol-relative picture",
         R"({"code":1,"msg":"数据列表","page":"2","pagecount":"3","limit":"20","total":"45","list":[)"
         R"({"vod_id":101,"vod_name":"星澜之夜","type_id":6,"type_name":"动作片","vod_remarks":"HD",)"
         R"("vod_play_from":"ffm3u8$$$ffyun","vod_play_note":"$$$","vod_pic":"\/\/img.example\/a.jpg",)"
         R"("vod_area":"\u5927\u9646","vod_actor":"张三,李四","vod_play_url":"第1集$https:\/\/v.example\/1.m3u8$$$第1集$https:\/\/s.example\/p\/1"},)"
         R"({"vod_id":102,"vod_name":"雾都"}],)"
         R"("class":[{"type_id":1,"type_pid":0,"type_name":"电影"},{"type_id":"2","type_name":"连续剧"}]})",
         2,
         3,
         45,
         {{"1", "电影"}, {"2", "连续剧"}},
         2,
         "101",
         "星澜之夜",
         "大陆",
         "张三,李四",
         "https://img.example/a.jpg",
         "HD",
         "6",
         "ffm3u8$$$ffyun",
         "第1集$https://v.example/1.m3u8$$$第1集$https://s.example/p/1"},
        {"JSON: 3.0 for 3, an id as text, null fields, a BOM and spaces before it",
         "\xEF\xBB\xBF \r\n"
         R"({"code":"1","page":1.0,"pagecount":3.0,"limit":20,"total":45.0,"list":[)"
         R"({"vod_id":"7","vod_name":"长河","vod_area":null,"vod_actor":"","vod_pic":"http://p.example/7.jpg","type_id":"2"}]})",
         1,
         3,
         45,
         {},
         1,
         "7",
         "长河",
         "",
         "",
         "http://p.example/7.jpg",
         "",
         "2",
         "",
         ""},
        {"JSON: the class list alone (ac=list of a site that sends no films)",
         R"({"code":1,"class":[{"type_id":3,"type_name":"综艺"}]})",
         1,
         1,
         0,
         {{"3", "综艺"}},
         0},
        {"XML: CDATA, a raw & in an attribute, several <dd> with flag=",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"5.1\"><list page=\"1\" pagecount=\"4\" "
         "pagesize=\"20\" recordcount=\"61\"><video><last>2024-01-01 10:00:00</last><id>55</id><tid>7</tid>"
         "<name><![CDATA[山海<经>]]></name><type>动作片</type><pic>//img.example/55.jpg</pic><area>香港</"
         "area>"
         "<actor><![CDATA[Anna Lee, 刘一]]></actor><note><![CDATA[更新至第2集]]></note>"
         "<dl><dd "
         "flag=\"m3u8&yun\"><![CDATA[第1集$http://v.example/55/1.m3u8#第2集$http://v.example/55/2.m3u8#]]></"
         "dd>"
         "<dd "
         "flag=\"share\"><![CDATA[第1集$http://s.example/55/1]]></dd></dl><des><![CDATA[<p>简介</p>]]></des>"
         "</video></list><class><ty id=\"7\">动作片</ty><ty id=\"8\">喜剧片</ty></class></rss>",
         1,
         4,
         61,
         {{"7", "动作片"}, {"8", "喜剧片"}},
         1,
         "55",
         "山海<经>",
         "香港",
         "Anna Lee, 刘一",
         "https://img.example/55.jpg",
         "更新至第2集",
         "7",
         "m3u8&yun$$$share",
         "第1集$http://v.example/55/1.m3u8#第2集$http://v.example/55/2.m3u8#$$$第1集$http://s.example/55/1"},
        {"XML: the older from=, one <dd>, escapes without CDATA",
         "<rss><list page=\"3\" pagecount=\"3\" pagesize=\"20\" "
         "recordcount=\"41\"><video><id>9</id><tid>1</tid>"
         "<name>Tom &amp; Jerry</name><dl><dd from=\"ckm3u8\">HD$http://v.example/9.mp4?a=1&amp;b=2</dd></dl>"
         "</video></list></rss>",
         3,
         3,
         41,
         {},
         1,
         "9",
         "Tom & Jerry",
         "",
         "",
         "",
         "",
         "1",
         "ckm3u8",
         "HD$http://v.example/9.mp4?a=1&b=2"},
    };
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto page = ReadMacCms(c.body);
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->page, c.page);
        EXPECT_EQ(page->pageCount, c.pageCount);
        EXPECT_EQ(page->total, c.total);
        ASSERT_EQ(page->classes.size(), c.classes.size());
        for (std::size_t i = 0; i < c.classes.size(); ++i) {
            EXPECT_EQ(page->classes[i].id, c.classes[i].first);
            EXPECT_EQ(page->classes[i].name, Gbk(c.classes[i].second));
        }
        ASSERT_EQ(page->films.size(), c.films);
        // Cases without films stop after the class list.
        if (c.films == 0) continue;
        const MacCmsFilm& f = page->films[0];
        EXPECT_EQ(f.id, c.id);
        EXPECT_EQ(f.name, Gbk(c.name));
        EXPECT_EQ(f.area, Gbk(c.area));
        EXPECT_EQ(f.actor, Gbk(c.actor));
        // ASCII fields, compared without conversion.
        EXPECT_EQ(f.picture, c.picture);
        EXPECT_EQ(f.remarks, Gbk(c.remarks));
        EXPECT_EQ(f.classId, c.classId);
        EXPECT_EQ(f.playFrom, Gbk(c.playFrom));
        EXPECT_EQ(f.playUrl, Gbk(c.playUrl));
        // In these cases a film has play fields exactly when its playUrl is non-empty.
        EXPECT_EQ(f.HasPlayFields(), !c.playUrl.empty());
    }
}

// Each body fails in its own way: not a feed at all, or a code other than 1, as number or text. Or
// code 1 with neither a list nor a class, a top-level array, JSON cut off, an HTML page, an rss
// without a list, or XML that is not well formed. Code 1 with only a class list, as in the test
// above, does give a page.
TEST(MacCms, AnAnswerThatIsNoDataGivesNothing) {
    const char* bodies[] = {
        "closed",
        "",
        "   ",
        R"({"code":0,"msg":"closed"})",
        R"({"code":"-1","msg":"key error","list":[]})",
        R"({"code":1,"msg":"ok"})",
        R"([{"vod_id":1}])",
        R"({"code":1,"list":[{"vod_id":1})",  // cut off
        "<!DOCTYPE html><html><head><title>404</title></head><body>Not Found</body></html>",
        "<html><body><p>维护中</p></body></html>",
        "<rss><channel><title>news</title></channel></rss>",
        "<rss><list><video><name>a</video></list></rss>",  // not well formed
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(ReadMacCms(body).has_value());
    }
}

TEST(MacCms, TextInAnotherEncodingStillGivesItsRows) {
    // A site that answers JSON in GBK bytes.
    const auto gbkJson =
        ReadMacCms(Gbk(R"({"code":1,"list":[{"vod_id":1,"vod_name":"星澜","vod_area":"大陆"}]})"));
    ASSERT_TRUE(gbkJson.has_value());
    ASSERT_EQ(gbkJson->films.size(), 1u);
    // The GBK name comes back equal to the GBK of 星澜.
    EXPECT_EQ(gbkJson->films[0].name, Gbk("星澜"));
    EXPECT_EQ(gbkJson->films[0].area, Gbk("大陆"));

    // XML labelled GBK is taken as it is.
    const auto gbkXml =
        ReadMacCms(Gbk("<?xml version=\"1.0\" encoding=\"GB2312\"?><rss><list page=\"1\">"
                       "<video><id>1</id><name><![CDATA[星澜]]></name></video></list></rss>"));
    // The GB2312 label gives the same GBK name as the JSON case above.
    ASSERT_TRUE(gbkXml.has_value());
    ASSERT_EQ(gbkXml->films.size(), 1u);
    EXPECT_EQ(gbkXml->films[0].name, Gbk("星澜"));

    // Control bytes and a NUL inside texts: each text stays its own, a NUL
    // ending it.
    const auto control =
        ReadMacCms(R"({"code":1,"list":[{"vod_id":1,"vod_name":"a\u0001b","vod_area":"大陆"},)"
                   R"({"vod_id":2,"vod_name":"c\u0000d","vod_actor":"张三"}]})");
    ASSERT_TRUE(control.has_value());
    ASSERT_EQ(control->films.size(), 2u);
    EXPECT_EQ(control->films[0].name,
              "a\x01"
              "b");
    EXPECT_EQ(control->films[0].area, Gbk("大陆"));
    // The NUL cuts the name down to c, while this film's actor and the film before it are
    // untouched.
    EXPECT_EQ(control->films[1].name, "c");
    EXPECT_EQ(control->films[1].actor, Gbk("张三"));

    // Invalid UTF-8 in XML: the rows, with the bad bytes as "?".
    const auto bad = ReadMacCms(
        "<rss><list><video><id>1</id><name>a\xFF\xFE"
        "b</name></video></list></rss>");
    ASSERT_TRUE(bad.has_value());
    ASSERT_EQ(bad->films.size(), 1u);
    // Only the ends and the absence of 0xFF are checked; what the bad bytes turn into is otherwise
    // left open.
    EXPECT_EQ(bad->films[0].name.front(), 'a');
    EXPECT_EQ(bad->films[0].name.back(), 'b');
    EXPECT_EQ(bad->films[0].name.find('\xFF'), std::string::npos);
}

// Texts the character table cannot take (four-byte characters, marks to
// compose, bad bytes) beside ones it takes: each field gets its own text, as
// the converter gives it.
TEST(MacCms, TextsTheTableCannotTakeStillLandInTheirFields) {
    // A four-byte emoji and a combining accent after a character the table knows. Expected results
    // come from Utf8ToGbk, the converter, not from Gbk.
    const std::string odd = "星😀\u0301";
    const auto json = ReadMacCms(
        R"({"code":1,"list":[{"vod_id":1,"vod_name":")" + odd + R"(","vod_area":"大陆","vod_actor":"a\u0301",)"
        R"("vod_play_from":"m$$$x","vod_play_url":"第1集$http://v.example/1.m3u8$$$正片😀$http://s.example/1"},)"
        R"({"vod_id":2,"vod_name":"长河","vod_actor":"e\u0301"}]})");
    ASSERT_TRUE(json.has_value());
    ASSERT_EQ(json->films.size(), 2u);
    // Fields with such characters match Utf8ToGbk of their UTF-8 text, while fields beside them,
    // such as the area, match plain Gbk.
    EXPECT_EQ(json->films[0].name, Utf8ToGbk(odd));
    EXPECT_EQ(json->films[0].area, Gbk("大陆"));
    EXPECT_EQ(json->films[0].actor, Utf8ToGbk("a\u0301"));
    // An ASCII playFrom comes through byte for byte.
    EXPECT_EQ(json->films[0].playFrom, "m$$$x");
    EXPECT_EQ(json->films[0].playUrl, Utf8ToGbk("第1集$http://v.example/1.m3u8$$$正片😀$http://s.example/1"));
    EXPECT_EQ(json->films[1].name, Gbk("长河"));
    EXPECT_EQ(json->films[1].actor, Utf8ToGbk("e\u0301"));

    // In XML the lines come in pieces: one odd piece sends the film's lines
    // the converter's way whole, with the others unchanged.
    const auto xml = ReadMacCms(
        "<rss><list><video><id>1</id><name><![CDATA[" + odd + "]]></name><area>香港</area><dl>"
        "<dd flag=\"m3u8\"><![CDATA[第1集$http://v.example/1.m3u8]]></dd>"
        "<dd flag=\"分享\">第1集<![CDATA[$http://s.example/\xFF]]>#正片😀$http://s.example/2</dd></dl></video>"
        "<video><id>2</id><name>长河</name><dl><dd from=\"m\">HD$http://v.example/2.mp4</dd></dl></video>"
        "</list></rss>");
    // The second <dd> mixes plain text with a CDATA piece holding a 0xFF byte and an emoji. Film
    // 1's whole joined playUrl is expected from Utf8ToGbk, while film 2's ASCII name and lines are
    // untouched.
    ASSERT_TRUE(xml.has_value());
    ASSERT_EQ(xml->films.size(), 2u);
    EXPECT_EQ(xml->films[0].name, Utf8ToGbk(odd));
    EXPECT_EQ(xml->films[0].area, Gbk("香港"));
    EXPECT_EQ(xml->films[0].playFrom, Gbk("m3u8$$$分享"));
    EXPECT_EQ(xml->films[0].playUrl,
              Utf8ToGbk("第1集$http://v.example/1.m3u8$$$第1集$http://s.example/\xFF#正片😀$http://s.example/2"));
    EXPECT_EQ(xml->films[1].name, Gbk("长河"));
    EXPECT_EQ(xml->films[1].playFrom, "m");
    EXPECT_EQ(xml->films[1].playUrl, "HD$http://v.example/2.mp4");
}

TEST(MacCms, PicturesTakeTheAnswersSchemeAndHost) {
    const std::string body =
        R"({"code":1,"list":[{"vod_id":1,"vod_pic":"//img.example/1.jpg"},{"vod_id":2,"vod_pic":"/upload/2.jpg"},)"
        R"({"vod_id":3,"vod_pic":" https://cdn.example/3.jpg "}]})";
    // The second argument is the address the answer came from. // takes its http scheme, a rooted
    // path takes its scheme, host and port, and an absolute link only loses the spaces around it.
    const auto page = ReadMacCms(body, "http://127.0.0.1:8080/api.php/provide/vod/?ac=videolist");
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->films.size(), 3u);
    EXPECT_EQ(page->films[0].picture, "http://img.example/1.jpg");
    EXPECT_EQ(page->films[1].picture, "http://127.0.0.1:8080/upload/2.jpg");
    EXPECT_EQ(page->films[2].picture, "https://cdn.example/3.jpg");
}

// Builds a JSON page of count films with ids 0 to count-1 and names 片0, 片1 and so on, with total
// set to count. About 40 bytes per film are reserved so the largest lists are built without
// repeated regrowth.
std::string FilmList(std::size_t count) {
    std::string body =
        R"({"code":1,"page":1,"pagecount":1,"total":)" + std::to_string(count) + R"(,"list":[)";
    body.reserve(count * 40 + 100);
    for (std::size_t i = 0; i < count; ++i) {
        if (i) body += ',';
        body += R"({"vod_id":)" + std::to_string(i) + R"(,"vod_name":"片)" + std::to_string(i) + "\"}";
    }
    return body + "]}";
}

TEST(MacCms, BoundsOfAnUntrustedAnswer) {
    // More than the byte limit: nothing, without reading it.
    std::string huge = FilmList(10);
    // 50 MiB of spaces before the closing ]}: still valid JSON, only too big.
    huge.insert(huge.size() - 2, std::string(50 << 20, ' '));
    EXPECT_FALSE(ReadMacCms(huge).has_value());

    // 10,000 deep: JSON refuses it; XML keeps the rows beside it.
    std::string deepJson = R"({"code":1,"list":[],"x":)";
    // 10,000 nested arrays as the value of x.
    deepJson += std::string(10000, '[') + std::string(10000, ']') + "}";
    EXPECT_FALSE(ReadMacCms(deepJson).has_value());
    std::string deepXml = "<rss><list><video><id>1</id><name>a</name><x>";
    // 10,000 nested <y> inside the video, beside its id and name.
    for (int i = 0; i < 10000; ++i) deepXml += "<y>";
    for (int i = 0; i < 10000; ++i) deepXml += "</y>";
    deepXml += "</x></video></list></rss>";
    const auto deep = ReadMacCms(deepXml);
    ASSERT_TRUE(deep.has_value());
    EXPECT_EQ(deep->films.size(), 1u);

    // Page counts beyond belief are taken as the most any walk believes.
    // (A bare number beyond 64 bits is no JSON simdjson reads: nothing.)
    for (const char* count : {"1000000000000", "\"1000000000000\"", "1e12", "\"99999999999999999999999\""}) {
        SCOPED_TRACE(count);
        // Each page count reads as kMacCmsMaxPageCount, whether given as a number, as text, with
        // an exponent, or as text beyond 64 bits; the page of -5 becomes 1.
        const auto page =
            ReadMacCms(std::string(R"({"code":1,"list":[],"page":-5,"pagecount":)") + count + "}");
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->pageCount, kMacCmsMaxPageCount);
        EXPECT_EQ(page->page, 1);
    }

    // 100,000 films are all kept; beyond that, the first 100,000.
    const auto all = ReadMacCms(FilmList(kMacCmsMaxFilms));
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->films.size(), kMacCmsMaxFilms);
    // Ids start at 0, so the last of kMacCmsMaxFilms films is 片99999.
    EXPECT_EQ(all->films.back().name, Gbk("片99999"));
    const auto more = ReadMacCms(FilmList(kMacCmsMaxFilms + 5));
    ASSERT_TRUE(more.has_value());
    EXPECT_EQ(more->films.size(), kMacCmsMaxFilms);
    // The total stays as the feed gives it even when the film list is cut.
    EXPECT_EQ(more->total, static_cast<std::int64_t>(kMacCmsMaxFilms + 5));
}

// One play-decoding case: the line-name text, the episode text, and the lines expected, in output
// order.
struct LineCase {
    const char* what;
    const char* from;
    const char* url;
    // Per line: "NAME|direct" then "episode name=link" rows (UTF-8).
    std::vector<std::vector<std::string>> lines;
};

// Lines whose links are direct media come first and the rest keep the site's order. An episode
// without $ is named 第N集 by its position. Links that are not http or https are dropped, and so is
// a line left without links, while HTTPS in capitals is kept. Groups beyond the given names are
// named 线路N by position. A comma separates nothing, and empty input gives no line.
TEST(MacCms, DecodesPlayLinesAsRealFeedsWriteThem) {
    const std::vector<LineCase> cases = {
        {"direct lines first, the rest in the site's order",
         "ffyun$$$ffm3u8$$$other",
         "第1集$https://s.example/1#第2集$https://s.example/2$$$第1集$https://v.example/1/index.m3u8#"
         "第2集$https://v.example/2/index.m3u8$$$正片$http://o.example/play/9",
         {{"ffm3u8|direct", "第1集=https://v.example/1/index.m3u8", "第2集=https://v.example/2/index.m3u8"},
          {"ffyun|", "第1集=https://s.example/1", "第2集=https://s.example/2"},
          {"other|", "正片=http://o.example/play/9"}}},
        {"an episode without '$' is named by its place; an empty last one dropped",
         "m",
         "http://v.example/a.mp4#第二集$http://v.example/b.mp4#http://v.example/c.mp4#",
         {{"m|direct", "第1集=http://v.example/a.mp4", "第二集=http://v.example/b.mp4",
           "第3集=http://v.example/c.mp4"}}},
        {"links that are not http(s) dropped, a line left empty dropped",
         "a$$$b",
         "1$ftp://x.example/1.mp4#2$/relative.m3u8#3$javascript:alert(1)#4$HTTPS://v.example/4.MP4$$$"
         "1$magnet:?xt=urn:btih:abc#2$thunder://QUFa",
         {{"a|direct", "4=HTTPS://v.example/4.MP4"}}},
        {"more groups than names: the rest are numbered; spaces and line ends trimmed",
         " one ",
         " 第1集 $ http://a.example/1 \r\n# 第2集$http://a.example/2\r\n$$$HD$http://b.example/x.m3u8?t=1",
         {{"线路2|direct", "HD=http://b.example/x.m3u8?t=1"},
          {"one|", "第1集=http://a.example/1", "第2集=http://a.example/2"}}},
        {"the play note is no separator: commas stay in names and links",
         "ff,yun",
         "1$http://a.example/1.mp4,2$http://a.example/2.mp4",
         {{"ff,yun|direct", "1=http://a.example/1.mp4,2$http://a.example/2.mp4"}}},
        {"nothing given", "", "", {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both texts go in as GBK, the form the reader gives them in.
        const std::vector<PlayLine> lines = DecodePlayLines(Gbk(c.from), Gbk(c.url));
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& want = c.lines[i];
            // The head is the expected line name, then | followed by direct when the line should
            // be marked direct.
            const std::string head = want[0];
            EXPECT_EQ(lines[i].name, Gbk(head.substr(0, head.find('|'))));
            EXPECT_EQ(lines[i].direct, head.ends_with("|direct"));
            ASSERT_EQ(lines[i].episodes.size(), want.size() - 1);
            for (std::size_t e = 0; e + 1 < want.size(); ++e) {
                const std::string& row = want[e + 1];
                EXPECT_EQ(lines[i].episodes[e].name, Gbk(row.substr(0, row.find('='))));
                // The link is compared without Gbk, since every link here is ASCII.
                EXPECT_EQ(lines[i].episodes[e].link, row.substr(row.find('=') + 1));
            }
        }
    }
}

TEST(MacCms, PlayLinesAreBounded) {
    std::string many;
    for (int i = 0; i < 60000; ++i) many += "e$http://v.example/" + std::to_string(i) + ".mp4#";
    const auto lines = DecodePlayLines("a", many);
    // 60,000 episodes on one line are cut down to kMaxPlayEpisodes.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].episodes.size(), kMaxPlayEpisodes);

    std::string groups;
    for (int i = 0; i < 500; ++i) groups += "e$http://v.example/x$$$";
    // 500 groups without names are cut down to kMaxPlayLines lines.
    EXPECT_EQ(DecodePlayLines("", groups).size(), kMaxPlayLines);
    // Millions of empty pieces cost a pass over them and nothing kept.
    EXPECT_TRUE(DecodePlayLines(std::string(6 << 20, '$'), std::string(6 << 20, '#')).empty());
}

// Told by the path of an http(s) link: an ftp file goes to the cores.
TEST(MacCms, DirectMediaIsToldByThePathOfAnHttpLink) {
    struct Case {
        const char* link;
        bool direct;
    };
    // A media suffix counts only at the end of the path. A query or fragment after it is ignored,
    // a suffix inside the query or followed by .html does not count, and only http or https links
    // qualify, whatever their suffix.
    const Case cases[] = {
        {"https://v.example/a/index.m3u8", true},  {"http://v.example/a.MP4?token=1", true},
        {"http://v.example/a.mkv#t=10", true},     {"http://v.example/a.flv", true},
        {"http://v.example/play?u=a.m3u8", false}, {"https://s.example/share/abc", false},
        {"http://v.example/a.m3u8.html", false},   {"", false},
        {"ftp://dy:dy@x.example:2012/a.mkv", false}, {"thunder://QUFmaWxlLm1wNFpa", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsDirectMediaLink(c.link), c.direct) << c.link;
}

// A link without a media suffix is played by the own player when its
// answer is of these types; the rest goes to the cores.
TEST(MacCms, TheAnswersTypeTellsDirectMedia) {
    struct Case {
        const char* type;
        DirectMediaType kind;
    };
    // Parameters after ; and surrounding spaces are ignored, and case does not matter. A bare
    // video/, another type family, a longer subtype, or a type after a leading ; all give None.
    const Case cases[] = {
        {"application/vnd.apple.mpegurl", DirectMediaType::Playlist},
        {"application/x-mpegURL", DirectMediaType::Playlist},
        {" Application/X-MpegUrl ; charset=utf-8", DirectMediaType::Playlist},
        {"video/mp4", DirectMediaType::File},
        {"VIDEO/x-matroska", DirectMediaType::File},
        {"video/MP2T;charset=binary", DirectMediaType::File},
        {"video/", DirectMediaType::None},
        {"audio/mpegurl", DirectMediaType::None},
        {"application/vnd.apple.mpegurl.html", DirectMediaType::None},
        {"text/html; charset=utf-8", DirectMediaType::None},
        {"application/octet-stream", DirectMediaType::None},
        {"", DirectMediaType::None},
        {";video/mp4", DirectMediaType::None},
    };
    for (const Case& c : cases) EXPECT_EQ(DirectMediaTypeOf(c.type), c.kind) << c.type;
}

TEST(MacCms, OnlyALinkThatMayRedirectToMediaIsAskedItsType) {
    struct Case {
        const char* link;
        bool asked;
    };
    // Asked: http(s) pages without a known suffix, including .ASPX, a bare host, and a path with a
    // dot in a directory. Not asked: .html, .shtml and .htm pages in any case, links already
    // direct by suffix, .rmvb links, other schemes and empty text.
    const Case cases[] = {
        {"http://v.example/play?id=3", true},      {"https://v.example/share/abc", true},
        {"http://v.example/go.php?u=a.m3u8", true}, {"https://v.example/x/cover/1.html", false},
        {"http://v.example/a.SHTML?x=1", false},   {"http://v.example/a.htm", false},
        {"https://v.example/a/index.m3u8", false},  {"ftp://x.example/a", false},
        {"magnet:?xt=urn:btih:0123", false},       {"", false},
        {"http://127.0.0.1/first.rmvb", false},     {"http://v.example/v.ASPX?id=1", true},
        {"http://v.example", true},                 {"http://v.example/a.b/play", true},
    };
    for (const Case& c : cases) EXPECT_EQ(MayAnswerDirectMedia(c.link), c.asked) << c.link;
    // A 10,000-character path is not asked either.
    EXPECT_FALSE(MayAnswerDirectMedia("http://v.example/" + std::string(10000, 'a')));
}

TEST(MacCms, RequestAddressesKeepTheSitesOwnQuery) {
    const std::string api = "http://h.example/api.php/provide/vod/";
    // ac=list is appended to an address that has no query.
    EXPECT_EQ(MacCmsClassesAddress(api), api + "?ac=list");
    EXPECT_EQ(MacCmsClassPageAddress(api, "6", 2), api + "?ac=videolist&t=6&pg=2");
    // The keyword is percent-encoded, with the space as %20.
    EXPECT_EQ(MacCmsSearchAddress(api, Gbk("星澜 1"), 1),
              api + "?ac=videolist&wd=%E6%98%9F%E6%BE%9C%201&pg=1");
    // The comma between ids is escaped as %2C.
    EXPECT_EQ(MacCmsDetailAddress(api, "101,102"), api + "?ac=detail&ids=101%2C102");
    // A site's own parameters stay; the request's replace any it named.
    const std::string xml = "https://x.example/api.php/provide/vod/at/xml/?ac=list&key=abc&pg=9#top";
    // The site's ac and pg give way to the request's own, key stays ahead of them, and the #top
    // fragment is dropped.
    EXPECT_EQ(MacCmsClassPageAddress(xml, "1", 3),
              "https://x.example/api.php/provide/vod/at/xml/?key=abc&ac=videolist&t=1&pg=3");
    // & and = in the keyword are escaped, and page 0 is asked for as pg=1.
    EXPECT_EQ(MacCmsSearchAddress(api, "a&b=c", 0), api + "?ac=videolist&wd=a%26b%3Dc&pg=1");
}

}  // namespace
}  // namespace xinglan
