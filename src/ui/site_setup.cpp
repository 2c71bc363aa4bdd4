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
    const SitesInForce force = SitesInForceOf(ctx.buildSites, ctx.siteFiles);
    ctx.sites = force.sites;
    UseMirrors(ctx.sites, ctx.siteFiles.mirrorsFile);
    if (force.faults.empty()) return;
    const std::string text = SitesFileMessage(ctx.siteFiles.userFile.string(), force.faults);
    QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

void TakeAcceptedSiteTable(AppContext& ctx) {
    // The user's file was told about at start; its faults are not told again.
    ctx.sites = SitesInForceOf(ctx.buildSites, ctx.siteFiles).sites;
    UseMirrors(ctx.sites, ctx.siteFiles.mirrorsFile);
    AddTvboxConfig(ctx.sites, ctx.tvbox);
}

void ReadSharedConfiguration(AppContext& ctx, std::function<void()> arrived) {
    if (ctx.sites.tvbox.empty() || !ctx.player) {
        if (arrived) arrived();
        return;
    }
    RunThen([address = ctx.sites.tvbox] { return LoadTvboxConfig(address); }, ctx.player.data(),
            ctx.tvboxGeneration, ctx.tvboxGeneration.Next(),
            [c = &ctx, arrived = std::move(arrived)](TvboxReading reading) {
                AppContext& ctx = *c;
                if (reading.outcome == TvboxReading::Outcome::Read) {
                    // Taken afresh from the sites without the earlier file's part.
                    Sites sites = SitesInForceOf(ctx.buildSites, ctx.siteFiles).sites;
                    UseMirrors(sites, ctx.siteFiles.mirrorsFile);
                    // The sites in force at start stay, when there are no files (tests).
                    if (ctx.siteFiles.userFile.empty()) sites = ctx.sites;
                    ctx.tvbox = std::move(reading.config);
                    // A site of the user's own set since keeps its place.
                    for (const Sites::ResourceSite& site : ctx.sites.resourceSites)
                        if (std::none_of(sites.resourceSites.begin(), sites.resourceSites.end(),
                                         [&](const Sites::ResourceSite& s) { return s.name == site.name; }))
                            sites.resourceSites.push_back(site);
                    AddTvboxConfig(sites, ctx.tvbox);
                    ctx.sites = std::move(sites);
                    SetRefusedHosts(ctx.tvbox.adHosts);
                    if (ctx.library) ctx.library->SourcesAdded();
                    if (ctx.core) ctx.core->ShowCaptions();
                }
                if (arrived) arrived();
            });
}

std::vector<AdRule> SharedAdRules(const AppContext& ctx) {
    std::vector<AdRule> rules;
    for (const TvboxAdRule& rule : ctx.tvbox.rules) rules.push_back({rule.hosts, rule.regexes, rule.durations});
    return rules;
}

}  // namespace xinglan
