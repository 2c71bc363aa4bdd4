#pragma once
// The program's own state: the sites in force and where they come from, what
// the person chose, the link handed in from outside, and how the process
// ends. Every other part of the program reads the sites here.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/tvbox_config.h"
#include "net/sites.h"
#include "platform/generation.h"
#include "ui/program_state.h"
#include "net/site_store.h"

namespace xinglan {

struct Program {
    // The build's sites, and those in force: the build's under the signed
    // table under the user's sites file (ui/site_setup.h).
    Sites buildSites = DefaultSites();
    Sites sites = DefaultSites();
    // Where the table, the user's file and the mirrors' choices are; empty
    // paths: none (tests).
    SiteFiles siteFiles;
    // What the shared configuration the sites name gave, once it arrived
    // (ui/site_setup.h); its part of `sites` is in them already.
    TvboxConfig tvbox;
    Generation tvboxGeneration;
    // The chosen core and the link text, shown and changed in the Core
    // window and the link box.
    ProgramState state;

    // A link handed in from outside (the command line, a later start) waits
    // here until start-up is done.
    bool startupDone = false;
    std::optional<std::string> outsideLink;

    // Expires with the context: a worker's question answered on the UI
    // thread looks at it before touching the context.
    std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);

    // Ends the process at once with `code`, without waiting for workers.
    // Tests put a recorder in its place.
    std::function<void(int code)> endProcess;

    Program();
};

}  // namespace xinglan
