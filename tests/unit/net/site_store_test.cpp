// The sites' own files: the address a mirrored site moved to is written by
// the store's own thread and read back at the next start; a site not
// mirrored any more keeps its line.

#include "net/site_store.h"

#include <gtest/gtest.h>

#include "net/mirrors.h"
#include "net/plain_get.h"
#include "support/file_bytes.h"
#include "support/raw_server.h"
#include "support/temp_dir.h"

namespace xinglan::test {
namespace {

using namespace std::chrono_literals;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

class SiteStore : public ::testing::Test {
protected:
    void SetUp() override { SetMirrorTiming(1500ms, 60s); }
    void TearDown() override {
        UseMirrors({}, {});
        SetMirrorChoiceListener(nullptr);
        SetMirrorTiming(kMirrorAnswerLimit, kMirrorRestPeriod);
    }
};

TEST_F(SiteStore, TheAddressInUseIsKeptForTheNextStart) {
    TempDir dir;
    const auto file = dir.path() / "sites-mirrors";
    // A line of a site this build does not mirror stays.
    WriteFileBytes(file, "http://gone.example http://other.example\n");
    // The first address is busy this once, then answers again.
    RawServer first({RawReply::Http("503 Service Unavailable", "busy"), RawReply::Ok("first")});
    RawServer second({RawReply::Ok("second")});
    Sites sites;
    sites.mirrors["catalogue"] = {first.Url(""), second.Url("")};

    UseMirrors(sites, file);
    EXPECT_EQ(PlainGet(first.Url("/a")).body(), "second");
    FlushMirrorChoices();
    EXPECT_EQ(ParseMirrorChoices(ReadFileBytes(file)),
              (std::vector<std::pair<std::string, std::string>>{{first.Url(""), second.Url("")},
                                                                {"http://gone.example", "http://other.example"}}));

    // The next start goes to the kept address first.
    UseMirrors(sites, file);
    EXPECT_EQ(PlainGet(first.Url("/b")).body(), "second");
    EXPECT_EQ(first.RequestCount(), 1u);
    EXPECT_EQ(second.RequestCount(), 2u);
}

TEST(SiteTableFile, KeptReadBackAndDropped) {
    TempDir dir;
    const auto file = dir.path() / "sites-table";
    EXPECT_FALSE(ReadKeptSiteTable(file));
    ASSERT_TRUE(KeepSiteTable(file, "<p>table</p>\n"));
    EXPECT_EQ(ReadKeptSiteTable(file), "<p>table</p>\n");
    DropKeptSiteTable(file);
    EXPECT_FALSE(ReadKeptSiteTable(file));
    // No file named: nothing kept, nothing read.
    EXPECT_FALSE(KeepSiteTable({}, "x"));
    EXPECT_FALSE(ReadKeptSiteTable({}));
}

}  // namespace
}  // namespace xinglan::test
