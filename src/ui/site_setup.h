#pragma once
// The sites in force at start-up and after the notice page: the build's,
// the signed table kept in the data folder, the user's sites file.

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "playback/hls_clean.h"

#include "update/site_table.h"

namespace xinglan {

struct Program;
struct WindowRegistry;

// $XDG_CONFIG_HOME/xinglan/sites.conf, the table and the mirrors' choices
// in `dataFolder`.
SiteFiles DefaultSiteFiles(const std::filesystem::path& dataFolder);

// Takes the sites in force into the program's sites and the net layer; a
// user's file with lines that cannot be used says so in one message box.
void TakeSitesInForce(Program& program);

// A table the notice page carried has been accepted: the sites are taken
// again.
void TakeAcceptedSiteTable(Program& program);

// Reads the shared configuration the sites name (Sites::tvbox) off the UI
// thread, once the Player window is up; nothing waits for it. When it
// arrives its sites join "资源站" after the user's own, its parses fill the
// cores the user's file leaves (captions too), its rules clean the own
// player's playlists and its advertisement hosts are refused to the
// browsers. A file that cannot be had changes nothing. `arrived` runs after
// (tests wait on it).
void ReadSharedConfiguration(Program& program, WindowRegistry& windows, std::function<void()> arrived = {});

// The shared configuration's advertisement rules, for the playlists' cleaning.
std::vector<AdRule> SharedAdRules(const Program& program);

}  // namespace xinglan
