// Sites with several addresses: a request that cannot connect, or gets no
// answer in time, goes to the next address; the one that answers is used
// from then on and reported for the next start.

#include "net/mirrors.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <utility>

#include "net/http_client.h"
#include "net/plain_get.h"
#include "support/raw_server.h"

namespace xinglan::test {
namespace {

using namespace std::chrono_literals;

// A loopback port nothing listens on: connections to it are refused.
int RefusingPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

class Mirrors : public ::testing::Test {
protected:
    void SetUp() override {
        SetMirrorTiming(1500ms, 60s);
        SetMirrorChoiceListener([this](const std::string& first, const std::string& chosen) {
            std::lock_guard lock(mutex_);
            choices_.emplace_back(first, chosen);
        });
    }
    void TearDown() override {
        SetMirrorGroups({});
        SetMirrorChoiceListener(nullptr);
        SetMirrorTiming(kMirrorAnswerLimit, kMirrorRestPeriod);
    }
    std::vector<std::pair<std::string, std::string>> Choices() {
        std::lock_guard lock(mutex_);
        return choices_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> choices_;
};

TEST_F(Mirrors, ARefusedAddressSendsTheSameRequestToTheNextAndThatOneStays) {
    const std::string dead = "http://127.0.0.1:" + std::to_string(RefusingPort());
    RawServer live({RawReply::Ok("page")});
    const std::string mirror = live.Url("");
    SetMirrorGroups({{{dead, mirror}, ""}});

    EXPECT_EQ(FetchPageText(dead + "/GvodHtml/15.html?x=1").body(), "page");
    ASSERT_EQ(live.RequestCount(), 1u);
    EXPECT_TRUE(live.Request(0).starts_with("GET /GvodHtml/15.html?x=1 HTTP/1.1\r\n")) << live.Request(0);
    EXPECT_EQ(Choices(), (std::vector<std::pair<std::string, std::string>>{{dead, mirror}}));

    // A POST goes along as it was made.
    HttpOptions post;
    post.url = dead + "/search.php";
    post.method = HttpMethod::Post;
    post.bodyText = "k=v";
    EXPECT_EQ(SendHttpRequest(post), "page");
    ASSERT_EQ(live.RequestCount(), 2u);
    EXPECT_TRUE(live.Request(1).starts_with("POST /search.php HTTP/1.1\r\n"));
    EXPECT_TRUE(live.Request(1).ends_with("\r\n\r\nk=v"));
    EXPECT_EQ(Choices().size(), 1u);
}

TEST_F(Mirrors, AnAddressThatDoesNotAnswerCostsOneTimeOutAndIsNotAskedAgain) {
    RawServer silent({RawReply().Hang()});
    RawServer live({RawReply::Ok("page")});
    SetMirrorGroups({{{silent.Url(""), live.Url("")}, ""}});

    for (int action = 0; action < 3; ++action) {
        SCOPED_TRACE(action);
        EXPECT_EQ(FetchPageText(silent.Url("/list.html")).body(), "page");
    }
    // One connection to the silent address, and one time-out: the live one
    // answered and is used from then on.
    EXPECT_EQ(silent.ConnectionCount(), 1u);
    EXPECT_EQ(live.RequestCount(), 3u);
}

TEST_F(Mirrors, TheAddressChosenAtAnEarlierStartIsTriedFirst) {
    RawServer first({RawReply::Ok("first")});
    RawServer second({RawReply::Ok("second")});
    SetMirrorGroups({{{first.Url(""), second.Url("")}, second.Url("")}});
    EXPECT_EQ(FetchPageText(first.Url("/a")).body(), "second");
    EXPECT_EQ(first.RequestCount(), 0u);
    EXPECT_TRUE(Choices().empty());
}

TEST_F(Mirrors, WhenEveryAddressFailsNoneIsTriedTwiceWhileTheyRest) {
    const std::string a = "http://127.0.0.1:" + std::to_string(RefusingPort());
    RawServer silent({RawReply().Hang()});
    SetMirrorGroups({{{a, silent.Url("")}, ""}});
    EXPECT_FALSE(FetchPageText(a + "/x").ok());
    EXPECT_FALSE(FetchPageText(a + "/y").ok());
    EXPECT_EQ(silent.ConnectionCount(), 1u);
}

// An error answer is no reason to choose an address: the same request goes
// on to the next one, whose good answer (2xx or 3xx) is the one chosen and
// the only body the caller sees.
TEST_F(Mirrors, AnErrorAnswerGoesOnToTheNextAddress) {
    const struct {
        const char* status;
        bool goesOn;
    } cases[] = {
        {"404 Not Found", true}, {"503 Service Unavailable", true}, {"410 Gone", true},
        {"200 OK", false},       {"302 Found", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        RawServer first({RawReply::Http(c.status, "first")});
        RawServer second({RawReply::Ok("second")});
        SetMirrorGroups({{{first.Url(""), second.Url("")}, ""}});
        const auto before = Choices().size();
        const std::string body = PlainGet(first.Url("/a")).body();
        if (c.goesOn) {
            EXPECT_EQ(body, "second");
            ASSERT_EQ(Choices().size(), before + 1);
            EXPECT_EQ(Choices().back(), std::pair(first.Url(""), second.Url("")));
        } else {
            EXPECT_EQ(second.RequestCount(), 0u);
            EXPECT_EQ(Choices().size(), before);
        }
    }
}

// A slow first address and a parked second one answering 404: neither is
// chosen, and the caller gets the last error as it came.
TEST_F(Mirrors, WhenEveryAddressAnswersAnErrorNoneIsChosen) {
    SetMirrorTiming(300ms, 60s);
    RawServer slow({RawReply().Hang()});
    RawServer parked({RawReply::Http("404 Not Found", "parked")});
    SetMirrorGroups({{{slow.Url(""), parked.Url("")}, ""}});
    const auto page = PlainGet(slow.Url("/a"));
    EXPECT_EQ(page.body(), "parked");
    EXPECT_TRUE(Choices().empty());
}

TEST_F(Mirrors, OnlyAddressesUnderAMirroredSiteMove) {
    RawServer other({RawReply::Ok("other")});
    RawServer mirror({RawReply::Ok("mirror")});
    // The site is a page of the other server: its neighbours stay where they are.
    SetMirrorGroups({{{other.Url("/notice.html"), mirror.Url("/n.html")}, mirror.Url("/n.html")}});
    EXPECT_EQ(PlainGet(other.Url("/notice.html")).body(), "mirror");
    EXPECT_EQ(PlainGet(other.Url("/notice.html5")).body(), "other");
    EXPECT_EQ(PlainGet(other.Url("/forum.php")).body(), "other");
    ASSERT_EQ(mirror.RequestCount(), 1u);
    EXPECT_TRUE(mirror.Request(0).starts_with("GET /n.html HTTP/1.1\r\n"));
}

TEST(MirrorChoices, ReadBackAsWritten) {
    const std::vector<std::pair<std::string, std::string>> choices = {
        {"http://a.example", "http://b.example"}, {"http://c.example/n.html", "https://d.example/n.html"}};
    EXPECT_EQ(ParseMirrorChoices(MirrorChoicesText(choices)), choices);
    EXPECT_TRUE(ParseMirrorChoices("broken\n \n").empty());
}

}  // namespace
}  // namespace xinglan::test
