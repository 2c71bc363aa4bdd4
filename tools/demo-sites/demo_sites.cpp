/*
 * Runs one HTTP server per demo site, each on its own loopback port, and keeps what the served
 * pages report back. The constructor builds a slot for every site and runs each registration so
 * handlers are attached before anything listens. Start binds every port first, then gives each
 * server a listening thread, then fills sites_ with the resulting origins. Stop stops all servers
 * and then joins their threads. Reports may come from several server threads at once, so every
 * access to reports_ takes reportsMutex_.
 */
#include "demo-sites/demo_sites.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "demo-sites/connection_threads.h"
#include "demo-sites/torznab_site.h"
#include "demo-sites/maccms_sites.h"
#include "demo-sites/tvbox_site.h"
#include "text/text.h"

namespace xinglan::demo {

namespace {
// Every site that plays a part in the demo; a site's file adds one line.
using Registration = void (*)(DemoSites&);
// The constructor calls these in this order, after every slot's server exists, so a registration
// can add handlers to any site's server.
constexpr Registration kRegistrations[] = {
    RegisterCoreSites,
    RegisterCatalogueSite,
    RegisterTorrentSites,
    RegisterNoticeSite,
    RegisterTorznabSite,
    RegisterMacCmsSites,
    RegisterTvboxSite,
};
}  // namespace

// There is one slot per site, indexed by Offset(site); being held by unique_ptr keeps its address
// fixed, which the listening thread's raw pointer relies on.
struct DemoSites::Slot {
    httplib::Server server;
    std::shared_ptr<Pace> pace = std::make_shared<Pace>();
    std::thread thread;
};

// ports_ starts all zero, so port() and origin() give port 0 for any site until Start has bound
// it.
DemoSites::DemoSites() : ports_(kSiteCount, 0) {
    for (int i = 0; i < kSiteCount; ++i) {
        slots_.push_back(std::make_unique<Slot>());
        ServeEveryConnection(slots_.back()->server);
        PaceServer(slots_.back()->server, slots_.back()->pace);
    }
    for (Registration reg : kRegistrations) reg(*this);
}

Pace& DemoSites::pace(Site site) { return *slots_[static_cast<std::size_t>(Offset(site))]->pace; }

void DemoSites::SetDelay(int ms) {
    for (auto& slot : slots_) slot->pace->delayMs.store(ms);
}

DemoSites::~DemoSites() { Stop(); }

httplib::Server& DemoSites::server(Site site) {
    return slots_[static_cast<std::size_t>(Offset(site))]->server;
}

std::string DemoSites::origin(Site site) const { return "http://127.0.0.1:" + std::to_string(port(site)); }

// Every server is bound before any starts listening, so a bind failure at any site leaves no
// listening thread behind. With basePort 8000, slot i binds port 8000 + i.
bool DemoSites::Start(int basePort) {
    for (int i = 0; i < kSiteCount; ++i) {
        httplib::Server& s = slots_[static_cast<std::size_t>(i)]->server;
        int port = 0;
        if (basePort == 0) {
            port = s.bind_to_any_port("127.0.0.1");
        } else {
            port = basePort + i;
            // bind_to_port reports failure as false; mapping it to -1 lets the check below treat
            // both branches alike.
            if (!s.bind_to_port("127.0.0.1", port)) port = -1;
        }
        if (port <= 0) {
            Stop();
            return false;
        }
        ports_[static_cast<std::size_t>(i)] = port;
    }
    for (auto& slot : slots_) {
        Slot* sl = slot.get();
        // Capturing the Slot pointer rather than the unique_ptr is fine because slots_ is never
        // resized after construction.
        sl->thread = std::thread([sl] { sl->server.listen_after_bind(); });
    }

    // The addresses are filled only after binding, since each one contains its site's port.
    Sites s = DefaultSites();
    s.noticePage = origin(Site::Notice) + "/notice.html";
    s.catalogueBase = origin(Site::Catalogue);
    s.catalogueDomain = "127.0.0.1:" + std::to_string(port(Site::Catalogue));
    s.btPagePrefix = origin(Site::BtPages) + "/";
    for (int row = 1; row <= 5; ++row)
        s.corePages[static_cast<std::size_t>(row - 1)] = origin(CoreSite(row)) + (row == 3 ? "/?zsb" : "/");
    s.core3Operator = origin(Site::Operator);
    s.forumPage = origin(Site::Forum) + "/forum.php";
    s.fileHostPage = origin(Site::FileHost) + "/";
    s.engine1Search = origin(Site::Engine1) + "/search.php";
    s.engine2Site = origin(Site::Engine2) + "/";
    s.resourceSites = DemoResourceSites(origin(Site::Sources));
    // The names come from DemoResourceSites and are converted here with Utf8ToGbk.
    for (auto& source : s.resourceSites) source.name = Utf8ToGbk(source.name);
    sites_ = std::move(s);
    // A stop that comes before a server runs would be lost, so Start returns
    // only once every server is accepting.
    for (auto& slot : slots_)
        while (!slot->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void DemoSites::Stop() {
    // Every server is told to stop before any thread is joined, so no join waits on a server that
    // has not been stopped yet.
    for (auto& slot : slots_) slot->server.stop();
    for (auto& slot : slots_)
        if (slot->thread.joinable()) slot->thread.join();
}

void DemoSites::Report(const std::string& channel, std::string value) {
    std::lock_guard lock(reportsMutex_);
    // Echoing inside the lock keeps stderr lines in the same order as reports_; only channels
    // starting with "core" are echoed.
    if (echoLinks_ && channel.starts_with("core")) {
        std::fprintf(stderr, "xinglan-demo-sites: %s received %s\n", channel.c_str(), value.c_str());
        std::fflush(stderr);
    }
    reports_.emplace_back(channel, std::move(value));
}

std::vector<std::string> DemoSites::Reports(const std::string& channel) const {
    std::lock_guard lock(reportsMutex_);
    std::vector<std::string> out;
    // A linear scan over every report, which keeps arrival order within the channel.
    for (const auto& [c, v] : reports_)
        if (c == channel) out.push_back(v);
    return out;
}

std::vector<std::string> DemoSites::receivedLinks(int coreRow) const {
    return Reports("core" + std::to_string(coreRow));
}

void DemoSites::ClearReports() {
    std::lock_guard lock(reportsMutex_);
    reports_.clear();
}

}  // namespace xinglan::demo
