#include "ui/site_setup.h"

#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>

#include "ui/app_context.h"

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
}

}  // namespace xinglan
