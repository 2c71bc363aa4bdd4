#pragma once
// What a shared configuration (catalogue/tvbox_config.h) adds to the sites in
// force: its MacCMS sites after the user's own resource sites, its parse
// pages in the cores the user's sites file leaves unset, and the hosts whose
// requests the player browser refuses.

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/tvbox_config.h"
#include "net/sites.h"

namespace xinglan {

// The largest configuration read from a local file.
inline constexpr std::size_t kMaxTvboxFileBytes = 8 * 1024 * 1024;

// Reads the configuration at `address`: an http(s) address (through the net
// layer, its limits and stop token) or a local path. Unreadable when it could
// not be had.
TvboxReading LoadTvboxConfig(std::string_view address);

// Sites of the configuration whose name no resource site has yet go after
// the others (searchable as the file says). Parses fill the core rows whose
// page the user's sites file does not set, in order: a page parse as an
// address template (the link appended), a JSON parse as a row that answers
// JSON (Sites::coreAnswersJson); their names become the rows' captions.
void AddTvboxConfig(Sites& sites, const TvboxConfig& config);

// True when `host` is one of `adHosts` or under one of them (any case).
bool HostRefused(std::string_view host, const std::vector<std::string>& adHosts);

}  // namespace xinglan
