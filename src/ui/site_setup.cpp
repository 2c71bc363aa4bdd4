#include "ui/site_setup.h"

#include <QDir>
#include <algorithm>
#include <QMessageBox>
#include <QStandardPaths>

#include "catalogue/tvbox_sources.h"
#include "platform/browsers.h"
#include "platform/run_then.h"
#include "ui/app_context.h"
#include "ui/core_window.h"
#include "ui/library_window.h"
#include "ui/player_window.h"

namespace xinglan {

SiteFiles DefaultSiteFiles(const std::filesystem::path& dataFolder) {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    SiteFiles files;
    files.userFile =
        std::filesystem::path(QDir(config).filePath(QStringLiteral("xinglan/sites.conf")).toStdU16String());
    files.tableFile = dataFolder / "sites-table";
    files.mirrorsFile = dataFolder / "sites-mirrors";
    return files;
}

void TakeSitesInForce(AppContext& ctx) {
    const SitesInForce force = SitesInForceOf(ctx.program.buildSites, ctx.program.siteFiles);
    ctx.program.sites = force.sites;
    UseMirrors(ctx.program.sites, ctx.program.siteFiles.mirrorsFile);
    if (force.faults.empty()) return;
    const std::string text = SitesFileMessage(ctx.program.siteFiles.userFile.string(), force.faults);
    QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

void TakeAcceptedSiteTable(AppContext& ctx) {
    // The user's file was told about at start; its faults are not told again.
    ctx.program.sites = SitesInForceOf(ctx.program.buildSites, ctx.program.siteFiles).sites;
    UseMirrors(ctx.program.sites, ctx.program.siteFiles.mirrorsFile);
    AddTvboxConfig(ctx.program.sites, ctx.program.tvbox);
}

void ReadSharedConfiguration(AppContext& ctx, std::function<void()> arrived) {
    if (ctx.program.sites.tvbox.empty() || !ctx.windows.player) {
        if (arrived) arrived();
        return;
    }
    RunThen([address = ctx.program.sites.tvbox] { return LoadTvboxConfig(address); }, ctx.windows.player.data(),
            ctx.program.tvboxGeneration, ctx.program.tvboxGeneration.Next(),
            [c = &ctx, arrived = std::move(arrived)](TvboxReading reading) {
                AppContext& ctx = *c;
                if (reading.outcome == TvboxReading::Outcome::Read) {
                    // Taken afresh from the sites without the earlier file's part.
                    Sites sites = SitesInForceOf(ctx.program.buildSites, ctx.program.siteFiles).sites;
                    UseMirrors(sites, ctx.program.siteFiles.mirrorsFile);
                    // The sites in force at start stay, when there are no files (tests).
                    if (ctx.program.siteFiles.userFile.empty()) sites = ctx.program.sites;
                    ctx.program.tvbox = std::move(reading.config);
                    // A site of the user's own set since keeps its place.
                    for (const Sites::ResourceSite& site : ctx.program.sites.resourceSites)
                        if (std::none_of(sites.resourceSites.begin(), sites.resourceSites.end(),
                                         [&](const Sites::ResourceSite& s) { return s.name == site.name; }))
                            sites.resourceSites.push_back(site);
                    AddTvboxConfig(sites, ctx.program.tvbox);
                    ctx.program.sites = std::move(sites);
                    SetRefusedHosts(ctx.program.tvbox.adHosts);
                    if (ctx.windows.library) ctx.windows.library->SourcesAdded();
                    if (ctx.windows.core) ctx.windows.core->ShowCaptions();
                }
                if (arrived) arrived();
            });
}

std::vector<AdRule> SharedAdRules(const AppContext& ctx) {
    std::vector<AdRule> rules;
    for (const TvboxAdRule& rule : ctx.program.tvbox.rules) rules.push_back({rule.hosts, rule.regexes, rule.durations});
    return rules;
}

}  // namespace xinglan
