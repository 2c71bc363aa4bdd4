#pragma once
// The loopback stand-in for every outside site of the demo profile: one
// HTTP server per site, each its own origin (its own port on 127.0.0.1).
// Tests start it on ephemeral ports and build their windows against
// sites(); the run command starts it on the fixed demo ports.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "demo-sites/pace.h"
#include "demo-sites/ports.h"
#include "net/sites.h"

namespace httplib {
class Server;
}

namespace xinglan::demo {

class DemoSites {
public:
    DemoSites();
    ~DemoSites();  // stops every server
    DemoSites(const DemoSites&) = delete;
    DemoSites& operator=(const DemoSites&) = delete;

    // Binds every site on 127.0.0.1 at basePort + its offset, or on ephemeral
    // ports when basePort is 0, and starts serving. False (and nothing left
    // running) when a port cannot be bound.
    bool Start(int basePort = 0);
    void Stop();

    // The addresses of the running sites, in the program's terms.
    const Sites& sites() const { return sites_; }
    int port(Site site) const { return ports_[static_cast<std::size_t>(Offset(site))]; }
    // "http://127.0.0.1:<port>" of a site.
    std::string origin(Site site) const;

    // What a page reported back to its site, oldest first (texts as the page
    // sent them, UTF-8). Core pages report each link they were asked to play
    // under "core<row>".
    void Report(const std::string& channel, std::string value);
    std::vector<std::string> Reports(const std::string& channel) const;
    std::vector<std::string> receivedLinks(int coreRow) const;
    void ClearReports();
    // From now on each link a core page reports is also written to standard
    // error, one line "xinglan-demo-sites: core<row> received <link>", for
    // tests that drive the program from outside.
    void EchoReceivedLinks() { echoLinks_ = true; }

    // How fast a site answers; SetDelay sets every site's delay at once.
    Pace& pace(Site site);
    void SetDelay(int ms);

    // For the site registrations: the server of `site` (valid before Start).
    httplib::Server& server(Site site);

private:
    struct Slot;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<int> ports_;
    Sites sites_;
    mutable std::mutex reportsMutex_;
    bool echoLinks_ = false;
    std::vector<std::pair<std::string, std::string>> reports_;
};

// Site registrations, one per file; each adds its handlers to the servers
// of its sites.
void RegisterCoreSites(DemoSites& demo);
void RegisterCatalogueSite(DemoSites& demo);
void RegisterTorrentSites(DemoSites& demo);
void RegisterNoticeSite(DemoSites& demo);

}  // namespace xinglan::demo
