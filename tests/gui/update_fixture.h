#pragma once
// Shared by the Update window's GUI tests: a run directory with a stand-in
// program file for the update to replace, a signing key made by an
// independent tool (the OpenSSL command line), and a recorder of what the
// Update window showed while its dialog ran.

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "demo-sites/notice_site.h"
#include "platform/qt_text.h"
#include "support/file_bytes.h"
#include "support/gui_test_base.h"
#include "support/message_box_recorder.h"
#include "text/text.h"
#include "ui/update_flow.h"

namespace xinglan::test {

namespace fs = std::filesystem;

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// An Ed25519 key pair in a directory, used through the openssl command.
class OpenSslKey {
public:
    explicit OpenSslKey(fs::path dir, const std::string& name = "key")
        : dir_(std::move(dir)), pem_(name + ".pem") {
        fs::create_directories(dir_);
        Run("openssl genpkey -algorithm ed25519 -out " + pem_);
        Run("openssl pkey -in " + pem_ + " -pubout -outform DER | tail -c 32 > pub.raw");
        publicKey_ = Base64Encode(ReadFileBytes(dir_ / "pub.raw"));
    }
    const std::string& publicKey() const { return publicKey_; }
    std::string Sign(const std::string& bytes) const {
        WriteFileBytes(dir_ / "to-sign", bytes);
        Run("openssl pkeyutl -sign -rawin -inkey " + pem_ + " -in to-sign -out sig.bin");
        return Base64Encode(ReadFileBytes(dir_ / "sig.bin"));
    }

private:
    void Run(const std::string& command) const {
        const int status = std::system(("cd '" + dir_.string() + "' && " + command + " 2>/dev/null").c_str());
        EXPECT_EQ(status, 0) << command;
    }
    fs::path dir_;
    std::string pem_;
    std::string publicKey_;
};

// A program the update can install: takes the single-program socket and
// leaves `marker` beside itself when run.
inline std::string MarkerProgram(const std::string& marker, std::size_t padTo = 0) {
    std::string program = demo::SocketTakingProgram(marker);
    while (program.size() < padTo) program += "# padding so the download takes several chunks .......\n";
    return program;
}

// What the Update window showed, sampled every few milliseconds while it runs.
struct UpdateWindowLog {
    std::vector<QString> percentTexts;  // each distinct text, in order
    std::vector<int> barValues;         // each distinct value, in order
    int barMaximum = -1;
    QString history;
    QString speedText, sizeText;
    bool speedHiddenInCountdown = false;
    bool playerVisibleDuringUpdate = false;
    bool playerHidden = false;  // at any moment of the watch
    bool windowWasModal = false;
    QColor barColour;
    bool watchingBar = false;

    void NotePercent(const QString& text) {
        if (percentTexts.empty() || percentTexts.back() != text) percentTexts.push_back(text);
    }
};

class UpdateGuiTest : public GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        runDir = tempDir() / "run";
        fs::create_directories(runDir);
        ctx().updateSession.programPath = runDir / "xinglan";
        WriteFileBytes(ctx().updateSession.programPath, "the old program");
        fs::permissions(ctx().updateSession.programPath, fs::perms::owner_all);
        key = std::make_unique<OpenSslKey>(tempDir() / "keys");
        ctx().program.sites.updatePublicKey = key->publicKey();
        // The user's temporary directory, of this test alone.
        userTemp = tempDir() / "user-tmp";
        fs::create_directories(userTemp);
        previousTmpDir_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(userTemp.string()));
        // The single-program socket, of this test alone.
        const fs::path runtime = tempDir() / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        previousRuntimeDir_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
    }
    void TearDown() override {
        demo::NoticeSiteOf(demoSites()).AnnounceCurrentVersion();
        for (const auto& [name, previous] : {std::pair{"TMPDIR", previousTmpDir_},
                                              std::pair{"XDG_RUNTIME_DIR", previousRuntimeDir_}}) {
            if (previous.isNull())
                qunsetenv(name);
            else
                qputenv(name, previous);
        }
        GuiTestBase::TearDown();
    }

    // The version check, until it has answered (an update shown has closed).
    void CheckForUpdateAnswered() {
        auto answered = std::make_shared<bool>(false);
        CheckForUpdate(ctx(), [answered] { *answered = true; });
        ASSERT_TRUE(WaitFor([&] { return *answered; }, 120000)) << "the version check never answered";
    }

    // The update downloads into the user's temporary directory.
    bool LeftNoDownloadBehind() const { return fs::is_empty(userTemp); }

    demo::UpdateOffer SignedOffer(const std::string& program, const std::string& fileName = "newver") const {
        demo::UpdateOffer offer;
        offer.version = "1.6";
        offer.history = "a</p><p>b<br />c";
        offer.fileName = fileName;
        offer.program = program;
        offer.size = std::to_string(program.size());
        offer.digest = demo::ProgramDigest(program);
        offer.signature = key->Sign(demo::OfferManifest(offer));
        return offer;
    }

    // Samples the Update window until StopWatching.
    std::shared_ptr<UpdateWindowLog> WatchUpdateWindow() {
        auto log = std::make_shared<UpdateWindowLog>();
        auto* timer = new QTimer(qApp);
        timer->setInterval(5);
        AppContext* c = &ctx();
        QObject::connect(timer, &QTimer::timeout, timer, [log, c] {
            if (c->windows.player && !c->windows.player->isVisible()) log->playerHidden = true;
            UpdateWindow* w = c->windows.update;
            if (!w || !w->isVisible()) return;
            if (c->windows.player && c->windows.player->isVisible()) log->playerVisibleDuringUpdate = true;
            log->windowWasModal = log->windowWasModal || w->isModal();
            if (!log->watchingBar) {
                // Every step of the bar, with the percentage shown beside it,
                // however late this sampling runs on a busy machine.
                log->watchingBar = true;
                log->barValues.push_back(w->progressBar()->value());
                QObject::connect(w->progressBar(), &QProgressBar::valueChanged, w, [log, w](int value) {
                    if (log->barValues.back() != value) log->barValues.push_back(value);
                    QTimer::singleShot(0, w, [log, w] { log->NotePercent(w->percentLabel()->text()); });
                });
            }
            const QString percent = w->percentLabel()->text();
            log->NotePercent(percent);
            log->barMaximum = w->progressBar()->maximum();
            log->history = w->historyEdit()->toPlainText();
            if (w->speedLabel()->isVisible()) {
                log->speedText = w->speedLabel()->text();
                log->sizeText = w->totalSizeLabel()->text();
            }
            if (percent.startsWith(Ui("更新完毕"))) {
                log->speedHiddenInCountdown = !w->speedLabel()->isVisible() && !w->totalSizeLabel()->isVisible();
                const QImage image = w->progressBar()->grab().toImage();
                log->barColour = image.pixelColor(image.width() / 2, image.height() / 2);
            }
        });
        timer->start();
        watchers_.push_back(timer);
        return log;
    }

    void StopWatching() {
        for (QTimer* t : watchers_) t->deleteLater();
        watchers_.clear();
    }

    fs::path runDir;
    fs::path userTemp;
    std::unique_ptr<OpenSslKey> key;

private:
    std::vector<QTimer*> watchers_;
    QByteArray previousTmpDir_;
    QByteArray previousRuntimeDir_;
};

}  // namespace xinglan::test
