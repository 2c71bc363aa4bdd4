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

#include "platform/qt_text.h"
#include "torrent/torrent_producers.h"
#include "ui/controls.h"
#include "ui/shown_text.h"

namespace xinglan {

namespace {

// Runs `step` on the UI thread and waits until it has run, or until the
// worker is stopped: its owner waits for it then, so it must not wait for the
// UI thread. `step` owns whatever it writes, since a stopped worker may be
// gone before a step already running ends.
void OnUiUnlessStopped(const std::stop_token& token, std::function<void()> step) {
    struct Done {
        std::mutex mutex;
        std::condition_variable_any ran;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    QMetaObject::invokeMethod(
        qApp,
        [token, done, step = std::move(step)] {
            if (!token.stop_requested()) step();
            std::lock_guard lock(done->mutex);
            done->done = true;
            done->ran.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(done->mutex);
    done->ran.wait(lock, token, [&] { return done->done; });
}

// Who a search worker reports to. Made on the UI thread and read only there:
// a worker may outlive the window, and then tells it nothing.
struct SinkTarget {
    QPointer<QObject> alive;
    TorrentSearchView* view;
    TorrentSearchState* state;
    TorrentSearchView* View() const { return alive ? view : nullptr; }
};

// Carries one worker's reports to the view. Every report goes to the UI
// thread and is dropped there once the worker has been stopped, so nothing
// reaches the list after a stop; message and input boxes wait for the person.
class SessionSink : public TorrentSearchSink {
public:
    SessionSink(std::shared_ptr<const SinkTarget> target, std::string keyword, std::stop_token token)
        : target_(std::move(target)), keyword_(std::move(keyword)), token_(std::move(token)) {}

    void Report(TorrentSearchEvent event) override {
        if (const auto* finished = std::get_if<SearchFinished>(&event)) {
            if (const std::optional<SearchMessage> message = MessageFor(finished->end)) Show(*message);
        }
        OnView([event = std::move(event)](TorrentSearchView& v) { v.Reported(event); });
    }
    void ChangeState(TorrentStateChange change) override {
        // The state is program-wide: it changes also when the window is gone.
        PostToUi(qApp, token_, [target = target_, change = std::move(change)] { change.ApplyTo(*target->state); });
    }
    std::optional<std::string> AskInput(std::string prompt) override {
        auto answer = std::make_shared<std::optional<std::string>>();
        if (token_.stop_requested()) return *answer;
        OnUiUnlessStopped(token_, [answer, prompt = std::move(prompt), target = target_] {
            QPointer<QInputDialog> dialog = new QInputDialog(ParentOf(*target));
            dialog->setInputMode(QInputDialog::TextInput);
            dialog->setLabelText(FromGbk(prompt));
            const int result = dialog->exec();
            if (dialog && result == QDialog::Accepted) *answer = ToGbk(dialog->textValue());
            delete dialog.data();
        });
        return token_.stop_requested() ? std::nullopt : *answer;
    }
    std::string Keyword() override {
        // Once the window is gone the box keeps the text it had last.
        if (!token_.stop_requested()) {
            auto now = std::make_shared<std::optional<std::string>>();
            OnUiUnlessStopped(token_, [now, target = target_] {
                if (const TorrentSearchView* v = target->View()) *now = v->Keyword();
            });
            if (!token_.stop_requested() && *now) keyword_ = **now;
        }
        return keyword_;
    }

private:
    static QWidget* ParentOf(const SinkTarget& target) {
        TorrentSearchView* v = target.View();
        return v ? v->DialogParent() : nullptr;
    }
    // Returns once the person has dismissed it.
    void Show(const SearchMessage& message) {
        if (token_.stop_requested()) return;
        OnUiUnlessStopped(token_, [message, target = target_] {
            ShowMessage(ParentOf(*target), FromGbk(message.text),
                        message.icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon);
        });
    }
    template <typename F>
    void OnView(F fn) {
        PostToUi(qApp, token_, [target = target_, fn = std::move(fn)] {
            if (TorrentSearchView* v = target->View()) fn(*v);
        });
    }

    std::shared_ptr<const SinkTarget> target_;
    std::string keyword_;
    std::stop_token token_;
};

using SearchBody = std::function<void(TorrentSearchSink&, std::stop_token)>;

void Start(Worker& slot, TorrentSearchView* view, TorrentSearchState& state, SearchBody body) {
    auto target = std::make_shared<const SinkTarget>(SinkTarget{dynamic_cast<QObject*>(view), view, &state});
    slot.Start([target, keyword = view ? view->Keyword() : std::string(),
                body = std::move(body)](std::stop_token token) {
        SessionSink sink(target, keyword, token);
        body(sink, token);
    });
}

}  // namespace

void TorrentSearchSession::Stop() {
    slotA_.Stop();
    slotB_.Stop();
}

void TorrentSearchSession::Search(const Sites& sites, bool engine2, bool pageMode, TorrentSearchView* view) {
    // Two workers never fill the list at once.
    Stop();
    const std::string engine1Site = sites.engine1Search;
    const std::string engine2Site = sites.engine2Site;
    if (engine2) {
        Start(slotA_, view, state_, [engine2Site, pageMode](TorrentSearchSink& sink, std::stop_token stop) {
            if (pageMode)
                SearchEngine2Paged(engine2Site, sink, stop);
            else
                HarvestEngine2(engine2Site, sink, stop);
        });
    } else if (pageMode) {
        Start(slotA_, view, state_, [engine1Site](TorrentSearchSink& sink, std::stop_token stop) {
            SearchEngine1Paged(engine1Site, sink, stop);
        });
    } else {
        Start(slotB_, view, state_, [engine1Site](TorrentSearchSink& sink, std::stop_token stop) {
            HarvestEngine1(engine1Site, sink, stop);
        });
    }
}

void TorrentSearchSession::StepPage(const Sites& sites, bool forwards, TorrentSearchView* view) {
    const bool engine2 = state_.pagedEngine == TorrentEngine::Engine2;
    const PageStep step =
        xinglan::StepPage(state_.currentPage, forwards ? PageDirection::Forward : PageDirection::Backward,
                          WholeNumber(engine2 ? state_.engine2PageCount : state_.engine1Count));
    state_.currentPage = step.currentPage;
    if (!step.fetch) return;

    Stop();
    // A step the stop cut short has not said that it ended.
    if (view) view->SearchStopped();
    const int page = step.currentPage;
    if (engine2) {
        Start(slotA_, view, state_,
              [site = sites.engine2Site, page, count = state_.engine2PageCount](TorrentSearchSink& sink,
                                                                                 std::stop_token stop) {
                  StepEngine2Page(site, page, count, sink, stop);
              });
    } else {
        Start(slotB_, view, state_,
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
        OnUiUnlessStopped(stop, [use, hash] { use(hash); });
    });
}

}  // namespace xinglan
