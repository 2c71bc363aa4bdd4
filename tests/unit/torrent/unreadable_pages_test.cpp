// A search or page step whose page could not be read says so; a page that
// was read and holds no hit is still "nothing found". The engines here are
// loopback servers that are down, hang up, or answer with an empty page.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "net/transfer.h"
#include "recording_sink.h"
#include "support/raw_server.h"
#include "text/text.h"
#include "torrent/torrent_producers.h"

namespace xinglan {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::RawReply;
using test::RawServer;
using test::RecordingSink;

using Operation = std::function<void(const std::string& origin, RecordingSink&, std::stop_token)>;

struct Step {
    const char* name;
    Operation run;
    bool pageStep;
    // What a page that came but holds nothing shows: a message, or (engine 2's
    // page step, which goes by the stored count) the page's status.
    std::optional<std::string> emptyPageMessage;
};

const Step kSteps[] = {
    {"engine 1 page-mode search",
     [](const std::string& o, RecordingSink& s, std::stop_token t) { SearchEngine1Paged(o + "/search.php", s, t); },
     false, NothingFoundMessage()},
    {"engine 1 page step",
     [](const std::string& o, RecordingSink& s, std::stop_token t) { StepEngine1Page(o + "/list/x-", 2, "3", s, t); },
     true, NothingFoundMessage()},
    {"engine 2 page-mode search",
     [](const std::string& o, RecordingSink& s, std::stop_token t) { SearchEngine2Paged(o + "/", s, t); }, false,
     NothingFoundMessage()},
    {"engine 2 page step",
     [](const std::string& o, RecordingSink& s, std::stop_token t) { StepEngine2Page(o + "/", 2, "3", s, t); },
     true, std::nullopt},
};

std::string Origin(const RawServer& server) { return "http://127.0.0.1:" + std::to_string(server.port()); }

TEST(UnreadablePages, ASiteThatCannotBeReadSaysSoInsteadOfNothingFound) {
    NetLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(2000);
    limits.stallTimeout = std::chrono::milliseconds(2000);
    ScopedNetLimits scoped(limits);
    std::string downOrigin;
    {
        RawServer gone({RawReply::Ok("")});
        downOrigin = Origin(gone);
    }
    RawServer hangsUp({RawReply().Close()});
    for (const Step& step : kSteps) {
        for (const std::string& origin : {downOrigin, Origin(hangsUp)}) {
            SCOPED_TRACE(std::string(step.name) + " at " + origin);
            RecordingSink sink;
            sink.keywords = {Gbk("星辰")};
            std::stop_source stop;
            step.run(origin, sink, stop.get_token());
            EXPECT_THAT(sink.rows, IsEmpty());
            EXPECT_THAT(sink.Messages(), ElementsAre(SearchMessage{ReadFailedMessage(), MessageIcon::None}));
            if (step.pageStep) {
                EXPECT_EQ(sink.PageButtons(), (std::vector<bool>{false, true}));
            }
        }
    }
    EXPECT_GE(hangsUp.RequestCount(), std::size(kSteps));
}

TEST(UnreadablePages, AnEmptyPageIsNoFailure) {
    RawServer empty({RawReply::Ok("")});
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        RecordingSink sink;
        sink.keywords = {Gbk("星辰")};
        std::stop_source stop;
        step.run(Origin(empty), sink, stop.get_token());
        EXPECT_THAT(sink.rows, IsEmpty());
        if (step.emptyPageMessage) {
            EXPECT_THAT(sink.Messages(),
                        ElementsAre(SearchMessage{*step.emptyPageMessage, MessageIcon::None}));
        } else {
            EXPECT_THAT(sink.Messages(), IsEmpty());
            EXPECT_EQ(sink.LastStatus(), Gbk("当前为第2页共有3页"));
        }
    }
    EXPECT_EQ(empty.RequestCount(), std::size(kSteps));
}

}  // namespace
}  // namespace xinglan
