#include "ui/torrent_search_session.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "catalogue/harvest.h"
#include "platform/qt_text.h"
#include "torrent/torrent_producers.h"
#include "ui/controls.h"
#include "ui/shown_text.h"

namespace xinglan {

// The keyword a running search reads: the window hands each later edit of
// the box to the session.
class LiveKeyword : public SharedText {
public:
    explicit LiveKeyword(std::string keyword) { Set(std::move(keyword)); }
};

namespace {

// Who a search worker reports to. Made on the UI thread and read only there:
// a worker may outlive the window, and then tells it nothing.
struct SinkTarget {
    QPointer<QObject> alive;
    TorrentSearchView* view;
    TorrentSearchState* state;
    TorrentSearchView* View() const { return alive ? view : nullptr; }
    QWidget* DialogParent() const {
        TorrentSearchView* v = View();
        return v ? v->DialogParent() : nullptr;
    }
};

// The answer to the one question a search asks, given on the UI thread and
// waited for by the worker until it comes or the worker is stopped.
class PendingAnswer {
public:
    void Give(std::optional<std::string> answer) {
        {
            std::lock_guard lock(mutex_);
            answer_ = std::move(answer);
            given_ = true;
        }
        given_cv_.notify_all();
    }
    std::optional<std::string> Wait(std::stop_token token) {
        std::unique_lock lock(mutex_);
        if (!given_cv_.wait(lock, token, [this] { return given_; })) return std::nullopt;
        return answer_;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any given_cv_;
    bool given_ = false;
    std::optional<std::string> answer_;
};

// The input box of a harvest's question, on the UI thread.
std::optional<std::string> AskOnUi(QWidget* parent, const std::string& prompt) {
    QPointer<QInputDialog> dialog = new QInputDialog(parent);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setLabelText(FromGbk(prompt));
    const int result = dialog->exec();
    std::optional<std::string> answer;
    if (dialog && result == QDialog::Accepted) answer = ToGbk(dialog->textValue());
    delete dialog.data();
    return answer;
}

// Carries one worker's reports to the view. Every report goes to the UI
// thread and is dropped there once the worker has been stopped, so nothing
// reaches the list after a stop. The worker never waits for the UI thread,
// except for the answer to its question.
class SessionSink : public TorrentSearchSink {
public:
    SessionSink(std::shared_ptr<const SinkTarget> target, std::shared_ptr<const LiveKeyword> keyword,
                std::stop_token token)
        : target_(std::move(target)), keyword_(std::move(keyword)), token_(std::move(token)) {}

    void Report(TorrentSearchEvent event) override {
        std::optional<SearchMessage> message;
        if (const auto* finished = std::get_if<SearchFinished>(&event)) message = MessageFor(*finished);
        // The finish reaches the view once its message box is dismissed.
        PostToUi(qApp, token_, [target = target_, token = token_, message = std::move(message),
                                event = std::move(event)] {
            if (message) {
                ShowMessage(target->DialogParent(), FromGbk(message->text),
                            message->icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon);
                if (token.stop_requested()) return;
            }
            if (TorrentSearchView* v = target->View()) v->Reported(event);
        });
    }
    void ChangeState(TorrentStateChange change) override {
        // The state is program-wide: it changes also when the window is gone.
        PostToUi(qApp, token_, [target = target_, change = std::move(change)] { change.ApplyTo(*target->state); });
    }
    std::optional<std::string> AskInput(std::string prompt) override {
        auto answer = std::make_shared<PendingAnswer>();
        PostToUi(qApp, token_, [target = target_, prompt = std::move(prompt), answer] {
            answer->Give(AskOnUi(target->DialogParent(), prompt));
        });
        return answer->Wait(token_);
    }
    std::string Keyword() override { return keyword_->Get(); }

private:
    std::shared_ptr<const SinkTarget> target_;
    std::shared_ptr<const LiveKeyword> keyword_;
    std::stop_token token_;
};

using SearchBody = std::function<void(TorrentSearchSink&, std::stop_token)>;

void Start(Worker& slot, TorrentSearchView* view, TorrentSearchState& state, std::shared_ptr<const LiveKeyword> keyword,
           SearchBody body) {
    auto target = std::make_shared<const SinkTarget>(SinkTarget{dynamic_cast<QObject*>(view), view, &state});
    slot.Start([target, keyword = std::move(keyword), body = std::move(body)](std::stop_token token) {
        SessionSink sink(target, keyword, token);
        body(sink, token);
    });
}

TorznabSearch IndexerSearch(const Sites& sites, const std::string& keyword) {
    return TorznabSearch{sites.torznab, sites.torznabKey, keyword};
}

}  // namespace

TorrentSearchSession::TorrentSearchSession() : keyword_(std::make_shared<LiveKeyword>(std::string())) {}
TorrentSearchSession::~TorrentSearchSession() = default;

void TorrentSearchSession::Stop() {
    slotA_.Stop();
    slotB_.Stop();
}

void TorrentSearchSession::KeywordEdited(const std::string& keyword) { keyword_->Set(keyword); }

void TorrentSearchSession::Search(const Sites& sites, TorrentEngine engine, bool pageMode, const std::string& keyword,
                                  TorrentSearchView* view) {
    // Two workers never fill the list at once.
    Stop();
    keyword_ = std::make_shared<LiveKeyword>(keyword);
    const std::string engine1Site = sites.engine1Search;
    const std::string engine2Site = sites.engine2Site;
    if (engine == TorrentEngine::Torznab) {
        Start(slotA_, view, state_, keyword_,
              [search = IndexerSearch(sites, keyword), pageMode](TorrentSearchSink& sink, std::stop_token stop) {
                  if (pageMode)
                      SearchTorznabPaged(search, sink, stop);
                  else
                      HarvestTorznab(search, sink, stop);
              });
    } else if (engine == TorrentEngine::Engine2) {
        Start(slotA_, view, state_, keyword_,
              [engine2Site, pageMode](TorrentSearchSink& sink, std::stop_token stop) {
                  if (pageMode)
                      SearchEngine2Paged(engine2Site, sink, stop);
                  else
                      HarvestEngine2(engine2Site, sink, stop);
              });
    } else if (pageMode) {
        Start(slotA_, view, state_, keyword_, [engine1Site](TorrentSearchSink& sink, std::stop_token stop) {
            SearchEngine1Paged(engine1Site, sink, stop);
        });
    } else {
        Start(slotB_, view, state_, keyword_, [engine1Site](TorrentSearchSink& sink, std::stop_token stop) {
            HarvestEngine1(engine1Site, sink, stop);
        });
    }
}

void TorrentSearchSession::StepPage(const Sites& sites, bool forwards, const std::string& keyword,
                                    TorrentSearchView* view) {
    const TorrentEngine engine = state_.pagedEngine;
    const std::string& countText = engine == TorrentEngine::Engine2   ? state_.engine2PageCount
                                   : engine == TorrentEngine::Torznab ? state_.torznabPageCount
                                                                      : state_.engine1Count;
    const PageStep step = xinglan::StepPage(
        state_.currentPage, forwards ? PageDirection::Forward : PageDirection::Backward, WholeNumber(countText));
    state_.currentPage = step.currentPage;
    if (!step.fetch) return;

    Stop();
    // A step the stop cut short has not said that it ended.
    if (view) view->SearchStopped();
    keyword_ = std::make_shared<LiveKeyword>(keyword);
    const int page = step.currentPage;
    if (engine == TorrentEngine::Torznab) {
        Start(slotA_, view, state_, keyword_,
              [search = IndexerSearch(sites, state_.torznabKeyword), page](TorrentSearchSink& sink,
                                                                          std::stop_token stop) {
                  StepTorznabPage(search, page, sink, stop);
              });
    } else if (engine == TorrentEngine::Engine2) {
        Start(slotA_, view, state_, keyword_,
              [site = sites.engine2Site, page, count = state_.engine2PageCount](TorrentSearchSink& sink,
                                                                                 std::stop_token stop) {
                  StepEngine2Page(site, page, count, sink, stop);
              });
    } else {
        Start(slotB_, view, state_, keyword_,
              [prefix = state_.engine1PagePrefix, page, count = state_.engine1Count](TorrentSearchSink& sink,
                                                                                     std::stop_token stop) {
                  StepEngine1Page(prefix, page, count, sink, stop);
              });
    }
}

void TorrentSearchSession::ReadHash(const std::string& hashText, bool engine2,
                                    std::function<void(const std::string& hash)> use) {
    // A newer read supersedes one still waiting for its hit page, so the
    // clipboard ends with the hash asked for last.
    hashes_.Start([hashText, engine2, use = std::move(use)](std::stop_token stop) {
        const std::string hash = ResolveInfoHash(hashText, engine2);
        if (stop.stop_requested()) return;
        PostToUi(qApp, stop, [use, hash] { use(hash); });
    });
}

}  // namespace xinglan
