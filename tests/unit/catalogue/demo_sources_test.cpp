// The demo's resource sites through the MacCMS client over loopback: what
// scripts/run shows must be what a real site would answer.

#include <gtest/gtest.h>

#include "catalogue/maccms_client.h"
#include "demo-sites/demo_sites.h"
#include "demo-sites/maccms_sites.h"
#include "net/plain_get.h"
#include "text/text.h"

namespace xinglan {
namespace {

TEST(DemoSources, ClassesPagesSearchDetailAndTheClosedSite) {
    demo::DemoSites demo;
    ASSERT_TRUE(demo.Start(0));
    const auto& sources = demo.sites().resourceSites;
    // Sources 0 and 1 are checked the same way in the loop; source 2 ignores the search keyword
    // and source 3 has no data, as checked after the loop.
    ASSERT_EQ(sources.size(), 4u);
    const std::string origin = demo.origin(demo::Site::Sources);

    for (int site : {0, 1}) {
        SCOPED_TRACE(sources[static_cast<std::size_t>(site)].address);
        const std::string& api = sources[static_cast<std::size_t>(site)].address;
        const MacCmsAnswer classes = FetchMacCmsClasses(api);
        ASSERT_TRUE(classes.ok());
        ASSERT_EQ(classes.page.classes.size(), 3u);
        EXPECT_EQ(classes.page.classes[1].name, Gbk("连续剧"));

        const auto films = demo::DemoSourceFilms(site, 1, origin);
        // The second class's films span two pages, so page 2 holds films.size() -
        // kSourceFilmsPerPage films.
        const MacCmsAnswer last = FetchMacCmsClassPage(api, classes.page.classes[1].id, 2);
        ASSERT_TRUE(last.ok());
        EXPECT_EQ(last.page.page, 2);
        EXPECT_EQ(last.page.pageCount, 2);
        EXPECT_EQ(last.page.total, static_cast<std::int64_t>(films.size()));
        ASSERT_EQ(last.page.films.size(), films.size() - demo::kSourceFilmsPerPage);
        const MacCmsFilm& film = last.page.films[0];
        // The first film on page 2 is the film at index kSourceFilmsPerPage of the served list.
        EXPECT_EQ(film.name, Gbk(films[demo::kSourceFilmsPerPage].name));

        // The direct line comes first, three episodes of the served playlist.
        const auto lines = DecodePlayLines(film.playFrom, film.playUrl);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].direct);
        ASSERT_EQ(lines[0].episodes.size(), 3u);
        EXPECT_EQ(lines[0].episodes[2].name, Gbk("第3集"));
        EXPECT_EQ(lines[0].episodes[2].link, origin + "/media/hls/index.m3u8");
        EXPECT_FALSE(lines[1].direct);

        const MacCmsAnswer search = FetchMacCmsSearch(api, Gbk("归途"), 1);
        ASSERT_TRUE(search.ok());
        ASSERT_FALSE(search.page.films.empty());
        // Every hit must contain the keyword in its name.
        for (const MacCmsFilm& f : search.page.films) EXPECT_NE(f.name.find(Gbk("归途")), std::string::npos);

        const MacCmsAnswer detail = FetchMacCmsDetail(api, film.id);
        ASSERT_TRUE(detail.ok());
        ASSERT_EQ(detail.page.films.size(), 1u);
        // The detail answer for the film's id must give the same play address as the class page.
        EXPECT_EQ(detail.page.films[0].playUrl, film.playUrl);
    }

    // The site that ignores wd answers its latest films.
    const MacCmsAnswer latest = FetchMacCmsSearch(sources[2].address, Gbk("归途"), 1);
    ASSERT_TRUE(latest.ok());
    // Despite the keyword, this site returns a full page of its latest films.
    EXPECT_EQ(latest.page.films.size(), static_cast<std::size_t>(demo::kSourceFilmsPerPage));
    // The last source must report NoData for its class list.
    EXPECT_EQ(FetchMacCmsClasses(sources[3].address).problem, MacCmsProblem::NoData);
    // The direct lines' playlist is served, with no Referer asked.
    EXPECT_TRUE(PlainGet(origin + "/media/hls/index.m3u8").body().starts_with("#EXTM3U"));
}

}  // namespace
}  // namespace xinglan
