/*
 * Builds the program's site list and keeps it current. TakeSitesInForce runs at start and is the
 * only step that reports the user's file faults. TakeAcceptedSiteTable rebuilds the list silently
 * and re-adds the shared configuration already held. ReadSharedConfiguration later fetches that
 * configuration off the UI thread and rebuilds the list once more when it arrives. Each rebuild
 * starts from SitesInForceOf, then applies the mirrors' choices. SharedAdRules reads the stored
 * configuration, so it reflects whichever reading was taken last.
 */
#include "ui/site_setup.h"

#include <QDir>
#include <algorithm>
#include <QMessageBox>
#include <QStandardPaths>

#include "catalogue/tvbox_sources.h"
#include "platform/browsers.h"
#include "platform/run_then.h"
#include "ui/program.h"
#include "ui/window_registry.h"
#include "ui/core_window.h"
#include "ui/library_window.h"
#include "ui/player_window.h"

namespace xinglan {

SiteFiles DefaultSiteFiles(const std::filesystem::path& dataFolder) {
    // The user's file sits under the platform's writable config folder; the path goes through a
    // UTF-16 string into std::filesystem::path.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    SiteFiles files;
    files.userFile =
        std::filesystem::path(QDir(config).filePath(QStringLiteral("xinglan/sites.conf")).toStdU16String());
    files.tableFile = dataFolder / "sites-table";
    files.mirrorsFile = dataFolder / "sites-mirrors";
    return files;
}

void TakeSitesInForce(Program& program) {
    const SitesInForce force = SitesInForceOf(program.buildSites, program.siteFiles);
    program.sites = force.sites;
    UseMirrors(program.sites, program.siteFiles.mirrorsFile);
    // A list with no faults shows nothing; only a faulty user's file brings up the box.
    if (force.faults.empty()) return;
    const std::string text = SitesFileMessage(program.siteFiles.userFile.string(), force.faults);
    // exec() is modal: start-up waits here until the box is dismissed.
    QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

void TakeAcceptedSiteTable(Program& program) {
    // The user's file was told about at start; its faults are not told again.
    program.sites = SitesInForceOf(program.buildSites, program.siteFiles).sites;
    UseMirrors(program.sites, program.siteFiles.mirrorsFile);
    AddTvboxConfig(program.sites, program.tvbox);
}

void ReadSharedConfiguration(Program& program, WindowRegistry& windows, std::function<void()> arrived) {
    // With no address to read or no Player window, `arrived` still runs at once, so a caller
    // waiting on it is never left hanging.
    if (program.sites.tvbox.empty() || !windows.player) {
        if (arrived) arrived();
        return;
    }
    RunThen([address = program.sites.tvbox] { return LoadTvboxConfig(address); }, windows.player.data(),
            program.tvboxGeneration, program.tvboxGeneration.Next(),
            [p = &program, w = &windows, arrived = std::move(arrived)](TvboxReading reading) {
                Program& program = *p;
                WindowRegistry& windows = *w;
                if (reading.outcome == TvboxReading::Outcome::Read) {
                    // Taken afresh from the sites without the earlier file's part.
                    Sites sites = SitesInForceOf(program.buildSites, program.siteFiles).sites;
                    UseMirrors(sites, program.siteFiles.mirrorsFile);
                    // The sites in force at start stay, when there are no files (tests).
                    if (program.siteFiles.userFile.empty()) sites = program.sites;
                    program.tvbox = std::move(reading.config);
                    // A site of the user's own set since keeps its place.
                    for (const Sites::ResourceSite& site : program.sites.resourceSites)
                        if (std::none_of(sites.resourceSites.begin(), sites.resourceSites.end(),
                                         [&](const Sites::ResourceSite& s) { return s.name == site.name; }))
                            sites.resourceSites.push_back(site);
                    // Added after the kept sites, so the shared configuration's sites come last.
                    AddTvboxConfig(sites, program.tvbox);
                    program.sites = std::move(sites);
                    SetRefusedHosts(program.tvbox.adHosts);
                    if (windows.library) windows.library->SourcesAdded();
                    if (windows.core) windows.core->ShowCaptions();
                }
                // Runs whether or not the reading succeeded.
                if (arrived) arrived();
            });
}

// Copies each rule's hosts, regexes and durations field by field, in the configuration's order.
std::vector<AdRule> SharedAdRules(const Program& program) {
    std::vector<AdRule> rules;
    for (const TvboxAdRule& rule : program.tvbox.rules)
        rules.push_back({rule.hosts, rule.regexes, rule.durations});
    return rules;
}

}  // namespace xinglan
