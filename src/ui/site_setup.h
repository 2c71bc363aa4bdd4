#pragma once
// The sites in force at start-up and after the notice page: the build's,
// the signed table kept in the data folder, the user's sites file.

#include <filesystem>
#include <string_view>

#include "update/site_table.h"

namespace xinglan {

struct AppContext;

// $XDG_CONFIG_HOME/xinglan/sites.conf, the table and the mirrors' choices
// in `dataFolder`.
SiteFiles DefaultSiteFiles(const std::filesystem::path& dataFolder);

// Takes the sites in force into ctx.sites and the net layer; a user's file
// with lines that cannot be used says so in one message box.
void TakeSitesInForce(AppContext& ctx);

// A table the notice page carried has been accepted: the sites are taken
// again.
void TakeAcceptedSiteTable(AppContext& ctx);

}  // namespace xinglan
