#include "ui/torrent_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>
#include <utility>

#include "ui/app_context.h"
#include "platform/run_then.h"
#include "platform/qt_text.h"
#include "platform/worker.h"
#include "torrent/torrent_producers.h"
#include "playback/handoff.h"
#include "ui/handoff_flow.h"
#include "ui/play_flow.h"
#include "ui/player_window.h"
#include "platform/window_placement.h"
#include "ui/shown_text.h"

namespace xinglan {

namespace {

// Who a search worker reports to. Made on the UI thread and read only there:
// a worker may outlive the window, and then writes nothing.
struct SinkTarget {
    QPointer<TorrentWindow> window;
    AppContext* ctx;
};

// Shows a message box on the UI thread and returns once it is dismissed.
void ShowMessageBox(QWidget* window, const std::string& text, MessageIcon icon) {
    ShowMessage(window, FromGbk(text), icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon);
}

// Renders one search worker's reports. Every report goes to the UI thread
// and is dropped there once the worker has been stopped, so nothing reaches
// the list after a stop; message and input boxes wait for the user.
class WindowSink : public TorrentSearchSink {
public:
    WindowSink(std::shared_ptr<const SinkTarget> target, std::string keyword, std::stop_token token)
        : target_(std::move(target)), keyword_(std::move(keyword)), token_(std::move(token)) {}

    void ClearHits() override {
        OnWindow([](TorrentWindow* w) { w->ClearHits(); });
    }
    void AddHits(std::vector<TorrentHit> hits) override {
        OnWindow([hits = std::move(hits)](TorrentWindow* w) { w->AddHits(hits); });
    }
    void SetStatus(std::string text) override {
        OnWindow([text = std::move(text)](TorrentWindow* w) { w->SetStatus(text); });
    }
    void SetPageButtonsEnabled(bool enabled) override {
        OnWindow([enabled](TorrentWindow* w) { w->SetPageButtonsEnabled(enabled); });
    }
    void ChangeState(TorrentStateChange change) override {
        // The state is program-wide: it changes also when the window is gone.
        PostToUi(qApp, token_, [target = target_, change = std::move(change)] {
            change.ApplyTo(target->ctx->torrentSearch);
        });
    }
    void ShowMessage(std::string text, MessageIcon icon) override {
        if (token_.stop_requested()) return;
        RunOnUiBlocking([&] {
            if (!token_.stop_requested()) ShowMessageBox(target_->window.data(), text, icon);
        });
    }
    std::optional<std::string> AskInput(std::string prompt) override {
        std::optional<std::string> answer;
        if (token_.stop_requested()) return answer;
        RunOnUiBlocking([&] {
            if (token_.stop_requested()) return;
            QPointer<QInputDialog> dialog = new QInputDialog(target_->window.data());
            dialog->setInputMode(QInputDialog::TextInput);
            dialog->setLabelText(FromGbk(prompt));
            const int result = dialog->exec();
            if (dialog && result == QDialog::Accepted) answer = ToGbk(dialog->textValue());
            delete dialog.data();
        });
        return answer;
    }
    std::string Keyword() override {
        // Once the window is gone the box keeps the text it had last.
        if (!token_.stop_requested()) {
            RunOnUiBlocking([&] {
                if (TorrentWindow* w = target_->window.data()) keyword_ = w->Keyword();
            });
        }
        return keyword_;
    }

private:
    template <typename F>
    void OnWindow(F fn) {
        PostToUi(qApp, token_, [target = target_, fn = std::move(fn)] {
            if (TorrentWindow* w = target->window.data()) fn(w);
        });
    }

    std::shared_ptr<const SinkTarget> target_;
    std::string keyword_;
    std::stop_token token_;
};

}  // namespace

TorrentWindow::TorrentWindow(AppContext& ctx) : QWidget(nullptr), ctx_(ctx) {
    setObjectName(QStringLiteral("TorrentWindow"));
    setWindowTitle(Ui("星澜云点播种子搜索"));
    SetOuterGeometry(this, {50, 50, 496, 579});

    searchButton = MakeButton(this, "按钮1", {8, 16, 72, 32}, Ui("搜索"));
    keywordEdit = MakeLineEdit(this, "编辑框1", {88, 16, 392, 32});
    engine1Box = MakeCheckBox(this, "选择框2", {16, 56, 72, 24}, Ui("1号搜索"), true);
    engine2Box = MakeCheckBox(this, "选择框1", {88, 56, 72, 24}, Ui("2号搜索"), false);
    fetchAllBox = MakeCheckBox(this, "选择框3", {328, 56, 72, 24}, Ui("全部获取"), true);
    fetchByPageBox = MakeCheckBox(this, "选择框4", {408, 56, 72, 24}, Ui("页数获取"), false);
    hitList = MakeListView(this, "超级列表框1", {8, 96, 484, 360}, {{Ui("名称"), 300}, {Ui("哈希值"), 180}});
    adviceLabel =
        MakeLabel(this, "标签1", {8, 456, 472, 32},
                  Ui("友情提示：1号搜索资源多速度快，不过资源多数重复，2号搜索资源少速度慢，资源不重复，"
                     "精品。另外一号站点哈希值，在播放或者下载的时候自动转换。"));
    adviceLabel->setWordWrap(true);
    prevPageButton = MakeButton(this, "按钮3", {16, 488, 80, 32}, Ui("上页"));
    statusLabel = MakeLabel(this, "标签2", {112, 488, 272, 32}, QString());
    statusLabel->setAlignment(Qt::AlignCenter);
    nextPageButton = MakeButton(this, "按钮2", {408, 488, 80, 32}, Ui("下页"));
    menu = MakePopupMenu(this, "菜单", {Ui("复制哈希值"), Ui("迅雷下载")});
    copyHashAction = MenuAction(menu, Ui("复制哈希值"));
    thunderAction = MenuAction(menu, Ui("迅雷下载"));

    // Closing ends this window and the searches that fill it; opening it
    // again makes a fresh one, while the search state lives on in AppContext.
    setAttribute(Qt::WA_DeleteOnClose);
    // The window opens in whole-result mode, where there are no pages to step.
    prevPageButton->hide();
    nextPageButton->hide();

    connect(engine1Box, &QCheckBox::clicked, this, [this] { OnEngineBoxClicked(engine1Box, engine2Box); });
    connect(engine2Box, &QCheckBox::clicked, this, [this] { OnEngineBoxClicked(engine2Box, engine1Box); });
    connect(fetchAllBox, &QCheckBox::clicked, this, [this] { OnModeBoxClicked(false); });
    connect(fetchByPageBox, &QCheckBox::clicked, this, [this] { OnModeBoxClicked(true); });
    connect(searchButton, &QPushButton::clicked, this, &TorrentWindow::OnSearchClicked);
    connect(prevPageButton, &QPushButton::clicked, this, [this] { OnPageClicked(false); });
    connect(nextPageButton, &QPushButton::clicked, this, [this] { OnPageClicked(true); });
    connect(hitList, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu->popup(hitList->viewport()->mapToGlobal(at)); });
    connect(copyHashAction, &QAction::triggered, this, &TorrentWindow::OnCopyHash);
    connect(thunderAction, &QAction::triggered, this, &TorrentWindow::OnThunderDownload);
    connect(hitList, &QTreeWidget::itemDoubleClicked, this, &TorrentWindow::OnHitDoubleClicked);
}

TorrentWindow::~TorrentWindow() {
    // Nothing is left to show their hits: a whole-result harvest would
    // otherwise go on fetching pages until the program ends.
    ctx_.torrentWorkerA.Stop();
    ctx_.torrentWorkerB.Stop();
}

namespace {

using SearchBody = std::function<void(TorrentSearchSink&, std::stop_token)>;

void StartSearch(Worker& slot, TorrentWindow* window, AppContext& ctx, SearchBody body) {
    auto target = std::make_shared<const SinkTarget>(SinkTarget{window, &ctx});
    slot.Start([target, keyword = window->Keyword(),
                body = std::move(body)](std::stop_token token) {
        WindowSink sink(target, keyword, token);
        body(sink, token);
    });
}

}  // namespace

std::string TorrentWindow::Keyword() const { return ToGbk(keywordEdit->text()); }

void TorrentWindow::ClearHits() { hitList->clear(); }

void TorrentWindow::AddHits(const std::vector<TorrentHit>& hits) {
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(hits.size()));
    for (const TorrentHit& hit : hits) {
        auto* row = new QTreeWidgetItem;
        SetCell(row, 0, hit.name);
        SetCell(row, 1, hit.hashText);
        rows << row;
    }
    hitList->insertTopLevelItems(0, rows);
}

void TorrentWindow::SetStatus(const std::string& gbk) { statusLabel->setText(FromGbk(gbk)); }

void TorrentWindow::SetPageButtonsEnabled(bool enabled) {
    prevPageButton->setEnabled(enabled);
    nextPageButton->setEnabled(enabled);
}

void TorrentWindow::OnEngineBoxClicked(QCheckBox* ticked, QCheckBox* other) {
    ticked->setChecked(true);
    other->setChecked(false);
}

void TorrentWindow::OnModeBoxClicked(bool pageMode) {
    fetchByPageBox->setChecked(pageMode);
    fetchAllBox->setChecked(!pageMode);
    hitList->clear();
    prevPageButton->setVisible(pageMode);
    nextPageButton->setVisible(pageMode);
    StopSearchWorkers();
    statusLabel->clear();
}

void TorrentWindow::StopSearchWorkers() {
    ctx_.torrentWorkerA.Stop();
    ctx_.torrentWorkerB.Stop();
    prevPageButton->setEnabled(true);
    nextPageButton->setEnabled(true);
}

void TorrentWindow::OnSearchClicked() {
    // Two workers never fill the list at once.
    StopSearchWorkers();
    const std::string engine1 = ctx_.sites.engine1Search;
    const std::string engine2 = ctx_.sites.engine2Site;
    const bool pageMode = fetchByPageBox->isChecked();
    if (engine2Box->isChecked()) {
        StartSearch(ctx_.torrentWorkerA, this, ctx_,
                    [engine2, pageMode](TorrentSearchSink& sink, std::stop_token stop) {
                        if (pageMode)
                            SearchEngine2Paged(engine2, sink, stop);
                        else
                            HarvestEngine2(engine2, sink, stop);
                    });
    } else if (pageMode) {
        StartSearch(ctx_.torrentWorkerA, this, ctx_,
                    [engine1](TorrentSearchSink& sink, std::stop_token stop) {
                        SearchEngine1Paged(engine1, sink, stop);
                    });
    } else {
        StartSearch(ctx_.torrentWorkerB, this, ctx_,
                    [engine1](TorrentSearchSink& sink, std::stop_token stop) {
                        HarvestEngine1(engine1, sink, stop);
                    });
    }
}

void TorrentWindow::OnPageClicked(bool forwards) {
    TorrentSearchState& state = ctx_.torrentSearch;
    const bool engine2 = state.pagedEngine == TorrentEngine::Engine2;
    const PageStep step =
        StepPage(state.currentPage, forwards ? PageDirection::Forward : PageDirection::Backward,
                 WholeNumber(engine2 ? state.engine2PageCount : state.engine1Count));
    state.currentPage = step.currentPage;
    if (!step.fetch) return;

    StopSearchWorkers();
    const int page = step.currentPage;
    if (engine2) {
        StartSearch(ctx_.torrentWorkerA, this, ctx_,
                    [site = ctx_.sites.engine2Site, page, count = state.engine2PageCount](
                        TorrentSearchSink& sink, std::stop_token stop) {
                        StepEngine2Page(site, page, count, sink, stop);
                    });
    } else {
        StartSearch(ctx_.torrentWorkerB, this, ctx_,
                    [prefix = state.engine1PagePrefix, page, count = state.engine1Count](
                        TorrentSearchSink& sink, std::stop_token stop) {
                        StepEngine1Page(prefix, page, count, sink, stop);
                    });
    }
}

QTreeWidgetItem* TorrentWindow::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = hitList->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TorrentWindow::ResolveSelectedHash(
    std::function<void(QWidget* window, const std::string& hash, const std::string& name)> use) {
    const QTreeWidgetItem* row = SelectedRow();
    const std::string name = row ? CellGbk(row, 0) : std::string();
    const std::string hashText = row ? CellGbk(row, 1) : std::string();
    const bool engine2 = engine2Box->isChecked();
    // A newer use supersedes one still waiting for its hit page, so the
    // clipboard ends with the hash asked for last.
    auto target = std::make_shared<const SinkTarget>(SinkTarget{this, &ctx_});
    ctx_.torrentCopyWorker.Start(
        [target, name, hashText, engine2, use = std::move(use)](std::stop_token stop) {
            const std::string hash = ResolveInfoHash(hashText, engine2);
            if (stop.stop_requested()) return;
            RunOnUiBlocking([&] {
                if (!stop.stop_requested()) use(target->window.data(), hash, name);
            });
        });
}

void TorrentWindow::OnCopyHash() {
    ResolveSelectedHash([](QWidget* window, const std::string& hash, const std::string&) {
        QApplication::clipboard()->setText(FromGbk(hash));
        ShowMessageBox(window, CopiedMessage(), MessageIcon::None);
    });
}

void TorrentWindow::OnThunderDownload() {
    ResolveSelectedHash([](QWidget* window, const std::string& hash, const std::string& name) {
        // A hash that cannot be had, or a page's text that is no hash, gets
        // the word a copy of it would get.
        if (const std::optional<std::string> magnet = MagnetLink(hash, name))
            SendToTorrentClient(window, *magnet);
        else
            ShowMessageBox(window, CopiedMessage(), MessageIcon::None);
    });
}

void TorrentWindow::OnHitDoubleClicked() {
    const QTreeWidgetItem* row = SelectedRow();
    if (!row || row->text(0).isEmpty() || !ctx_.player) return;
    const std::string hashText = CellGbk(row, 1);
    const bool engine2 = engine2Box->isChecked();
    // The hit page is read off the UI thread and the play goes on from the
    // Player window, which holds the link box and outlives this window; a
    // newer double-click takes over from one still on its way.
    AppContext* ctx = &ctx_;
    const Generation::Ticket ticket = ctx->torrentPlayGeneration.Next();
    RunThen([hashText, engine2] { return ResolveInfoHash(hashText, engine2); }, ctx->player.data(),
            ctx->torrentPlayGeneration, ticket, [ctx, ticket](std::string hash) {
                SetLinkBoxText(*ctx, std::move(hash));
                RunAfter(500, ctx->player.data(), ctx->torrentPlayGeneration, ticket, [ctx] { PlayLink(*ctx); });
            });
}

}  // namespace xinglan
