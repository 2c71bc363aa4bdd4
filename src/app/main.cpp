// Program entry: one program per user, the program-wide state, the Player
// window, the start-up sequence, then the event loop until the Player
// window's close ends the process.

#include <QApplication>
#include <QDir>
#include <QSessionManager>
#include <QStandardPaths>
#include <QStringList>
#include <cstdio>
#include <string>
#include <string_view>

#include "catalogue/tvbox_sources.h"
#include "catalogue/maccms_client.h"
#include "files/durable_file.h"
#include "ui/app_context.h"
#include "ui/records_flow.h"
#include "ui/shell.h"
#include "ui/site_setup.h"
#include "platform/browsers.h"
#include "platform/qt_text.h"
#include "platform/session_end.h"
#include "platform/session_platform.h"
#include "platform/single_instance.h"
#include "platform/skin.h"
#include "platform/web_page_driver.h"
#include "playback/cloud_core.h"
#include "ui/windows.h"

namespace {

// The program's folder in the user's data folder.
std::filesystem::path DataFolder() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(QDir(dir).filePath(QStringLiteral("xinglan")).toStdU16String());
}

// Where the records file lives: the user's data folder.
std::filesystem::path DefaultRecordsPath() { return DataFolder() / std::filesystem::path(u8"lanrec记录.dcb"); }

// The link to play: the first argument that is no option, or the one after
// "--". Options are left to Qt and its browser engine ("--sites" and
// "--test-sources" are ours).
QString LinkFromArguments(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--")) return i + 1 < arguments.size() ? arguments[i + 1] : QString();
        if (!argument.startsWith(QLatin1Char('-'))) return argument;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // "--sites": the sites in force and where each came from, then the end.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") break;
        if (std::string_view(argv[i]) != "--sites") continue;
        const xinglan::SiteFiles files = xinglan::DefaultSiteFiles(DataFolder());
        xinglan::SitesInForce force = xinglan::SitesInForceOf(xinglan::DefaultSites(), files);
        // The captions shown, the core table's own where the sites name none.
        const xinglan::CoreTable cores = xinglan::CloudCores(force.sites);
        for (std::size_t row = 0; row < cores.size(); ++row) force.sites.coreNames[row] = cores[row].displayName;
        std::string out = xinglan::DescribeSites(force.sites, files.userFile.string());
        // What the shared configuration gave is not listed; what it could not give is told.
        if (!force.sites.tvbox.empty()) {
            const xinglan::TvboxReading reading = xinglan::LoadTvboxConfig(force.sites.tvbox);
            for (const std::string& note : xinglan::TvboxNotes(reading)) out += "共享配置：" + note + "\n";
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        if (!force.faults.empty()) {
            const std::string faults = xinglan::SitesFileMessage(files.userFile.string(), force.faults) + "\n";
            std::fwrite(faults.data(), 1, faults.size(), stderr);
        }
        return 0;
    }

    // "--test-sources": every resource site's first page asked at once, a
    // line a site, then the end; 1 when none answered.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") break;
        if (std::string_view(argv[i]) != "--test-sources") continue;
        const xinglan::SiteFiles files = xinglan::DefaultSiteFiles(DataFolder());
        const xinglan::SitesInForce force = xinglan::SitesInForceOf(xinglan::DefaultSites(), files);
        xinglan::UseMirrors(force.sites, files.mirrorsFile);
        const auto speeds = xinglan::TestSourceSpeeds(force.sites.resourceSites);
        const std::string out = xinglan::SpeedTable(speeds);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return xinglan::AnySourceAnswered(speeds) ? 0 : 1;
    }

    // One renderer process serves both browsers: the small one shows a single
    // tiny page, and a process of its own would cost a fifth more memory.
    // (QtWebEngine takes its switches from this variable when it is set, so
    // the switch joins whatever it holds.)
    QByteArray engineFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    engineFlags.append(engineFlags.isEmpty() ? "" : " ").append("--renderer-process-limit=1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineFlags);

    // The windows place and dock themselves, which Wayland does not allow.
    xinglan::RunThroughXWaylandOnWayland(argc, argv);
    // QtWebEngine shares OpenGL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("xinglan"));
    // Ties the windows to the desktop entry (its icon on docks and Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.xinglan.Xinglan"));

    // A later start hands its link to the running program and ends before
    // it makes a window or reads the records file.
    const QString link = LinkFromArguments(QApplication::arguments());
    xinglan::SingleInstance instance;
    switch (instance.Claim(link)) {
    case xinglan::SingleInstance::Role::HandedOver:
        return 0;
    case xinglan::SingleInstance::Role::RunningCopyStuck:
        return 1;
    case xinglan::SingleInstance::Role::First:
        break;
    }
    // Only the Player window's close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    xinglan::ChooseBrowserDrawing();

    // A Chinese program: Qt's own buttons and dialogs speak Chinese too.
    xinglan::LoadToolkitChinese();

    xinglan::AppContext ctx;
    ctx.program.siteFiles = xinglan::DefaultSiteFiles(DataFolder());
    xinglan::TakeSitesInForce(ctx.program);
    ctx.recordsHome.path = DefaultRecordsPath();
    // Made before the browsers put their folder in it: what a person
    // watched is theirs alone.
    xinglan::CreatePrivateFolders(ctx.recordsHome.path.parent_path());
    ctx.browsers.path = DataFolder() / "browser";
    ctx.browsers.pageDriver = xinglan::MakeWebPageDriver();
    ctx.updateSession.singleInstance = &instance;

    xinglan::PlayerWindow* player = xinglan::EnsurePlayerWindow(ctx);
    player->show();
    // Its sites, cores and rules join when it arrives; nothing waits for it.
    xinglan::ReadSharedConfiguration(ctx.program, ctx.windows);
    QObject::connect(&instance, &xinglan::SingleInstance::linkArrived, player,
                     [&ctx](const QString& handed) { xinglan::TakeOutsideLink(ctx, xinglan::ToGbk(handed)); });
    if (!link.isEmpty()) ctx.program.outsideLink = xinglan::ToGbk(link);

    // Logging out, shutting down, the terminal closed: the same end as the
    // Player window's close, with nobody there to answer a message.
    xinglan::SessionEnd sessionEnd;
    QObject::connect(&sessionEnd, &xinglan::SessionEnd::ended, &app,
                     [&ctx](int) { xinglan::RunShutdownSequence(ctx, false); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&ctx](QSessionManager&) { xinglan::SaveRecords(ctx.recordsHome, false); });
    xinglan::RunStartupSequence(ctx);

    const int code = QApplication::exec();
    return code;
}
