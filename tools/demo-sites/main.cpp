// Serves every outside site of the demo profile on 127.0.0.1 until SIGTERM
// or SIGINT. Usage:
//   xinglan-demo-sites [--delay-ms N] [base-port] [--update[-flipped|-unsigned]] [--site-table]
// (default 18480). --delay-ms makes every response of every site wait N ms,
// as a site far away would. With --update the notice announces a newer, signed
// version: a program that follows it replaces its own file, so run a copy.
// The -flipped and -unsigned forms serve it with one byte changed or
// without its signature, for the update's refusal. --site-table puts a
// signed site table on the notice page that moves the forum.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo-sites/demo_sites.h"
#include "demo-sites/notice_site.h"

int main(int argc, char** argv) {
    int base = xinglan::demo::kDefaultBasePort;
    int delayMs = 0;
    bool siteTable = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--site-table") continue;
        siteTable = true;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        break;
    }
    if (argc > 2 && std::string(argv[1]) == "--delay-ms") {
        char* end = nullptr;
        const long value = std::strtol(argv[2], &end, 10);
        if (!end || *end != '\0' || value < 0 || value > 600000) {
            std::fprintf(stderr, "%s: --delay-ms takes milliseconds, 0 to 600000\n", argv[0]);
            return 2;
        }
        delayMs = static_cast<int>(value);
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    std::string update;
    if (argc > 1 && std::string(argv[argc - 1]).starts_with("--update")) {
        update = argv[argc - 1];
        --argc;
    }
    if (argc > 1) {
        char* end = nullptr;
        const long value = std::strtol(argv[1], &end, 10);
        if (argc > 2 || !end || *end != '\0' || value < 1 || value > 65535 - xinglan::demo::kSiteCount) {
            std::fprintf(stderr, "usage: %s [--delay-ms N] [base-port] [--update[-flipped|-unsigned]]\n", argv[0]);
            return 2;
        }
        base = static_cast<int>(value);
    }

    // Block the stop signals before any server thread exists, so every thread
    // inherits the mask and only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    xinglan::demo::DemoSites demo;
    if (!demo.Start(base)) {
        std::fprintf(stderr, "xinglan-demo-sites: cannot listen on 127.0.0.1:%d..%d\n", base,
                     base + xinglan::demo::kSiteCount - 1);
        return 1;
    }
    demo.SetDelay(delayMs);
    demo.EchoReceivedLinks();
    if (!update.empty()) {
        xinglan::demo::UpdateOffer offer = xinglan::demo::DemoUpdateOffer();
        if (update == "--update-flipped")
            offer.program[offer.program.size() / 2] ^= 0x01;
        else if (update == "--update-unsigned")
            offer.signature.clear();
        else if (update != "--update") {
            std::fprintf(stderr, "usage: %s [--delay-ms N] [base-port] [--update[-flipped|-unsigned]]\n", argv[0]);
            return 2;
        }
        xinglan::demo::NoticeSiteOf(demo).AnnounceUpdate(std::move(offer));
    }
    if (siteTable) {
        // The forum moves to a page of its own, by a table of serial 5.
        xinglan::demo::NoticeSiteOf(demo).CarrySiteTable(xinglan::demo::SignedSiteTable(
            {"forum = " + demo.origin(xinglan::demo::Site::Forum) + "/forum.php?table=5"}, 5));
    }
    std::fprintf(stderr, "xinglan-demo-sites: serving on 127.0.0.1:%d..%d\n", base,
                 base + xinglan::demo::kSiteCount - 1);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    demo.Stop();
    return 0;
}
