#include "ui/play_flow.h"
#include "ui/records_flow.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWebEngineProfile>

#include "ui/app_context.h"
#include "ui/handoff_flow.h"
#include "ui/shell.h"
#include "ui/site_setup.h"
#include "catalogue/line_switch.h"
#include "catalogue/maccms.h"
#include "catalogue/tvbox_config.h"
#include "net/plain_get.h"
#include "platform/browser_handle.h"
#include "platform/own_player.h"
#include "platform/play_watch.h"
#include "platform/qt_text.h"
#include "platform/run_then.h"
#include "platform/wait.h"
#include "playback/cloud_core.h"
#include "playback/page_driver.h"
#include "playback/play.h"
#include "playback/play_link.h"
#include "playback/torrent_file.h"
#include "ui/what_plays_flow.h"
#include "ui/windows.h"
#include "ui/shown_text.h"
#include "ui/player_window.h"

namespace xinglan {

namespace {

constexpr int kAdNoteMs = 3000;
constexpr int kLineNoteMs = 3000;

// The lines of the film that plays, and which of them plays, so that a line
// that dies gives way to the next: the own player's stream that fails, or a
// core page's film that reports a media error. Goes with the watch.
class FilmLinesPlay : public QObject {
public:
    FilmLinesPlay(AppContext& ctx, PlayWatch* watch) : QObject(watch), ctx_(ctx) {
        setObjectName(QStringLiteral("film-lines"));
    }

    // The own player's reports come here.
    void Hear(OwnPlayer* own) {
        if (heard_ == own) return;
        heard_ = own;
        connect(own, &OwnPlayer::adsSkipped, this, [this](double seconds) {
            if (ctx_.windows.player)
                ctx_.windows.player->ShowNoteOverPlayer(
                    Ui("已跳过广告 ") + QString::number(static_cast<long long>(seconds + 0.5)) + Ui(" 秒"),
                    kAdNoteMs);
        });
        connect(own, &OwnPlayer::failed, this, [this](OwnPlayFailure, const QString&) { MoveToNextLine(); });
    }

    void Take(std::vector<PlayLine> lines, std::size_t line, std::size_t episode) {
        lines_ = std::move(lines);
        line_ = line;
        episode_ = episode;
    }

    // The link that plays now; a play of another link forgets the lines.
    void Playing(const std::string& link) {
        if (PlayingKey() != link) lines_.clear();
    }

    // The core page's film of `link` failed: when a later line has the
    // episode, it plays instead. False when none has (what the page's film
    // could not play is then left to the rest of the program).
    bool GiveWay(const std::string& link) {
        if (lines_.empty() || PlayingKey() != link || !NextLine(lines_, {line_, episode_})) return false;
        MoveToNextLine();
        return true;
    }

private:
    std::string PlayingKey() const {
        if (line_ >= lines_.size() || episode_ >= lines_[line_].episodes.size()) return {};
        return PlayKey(lines_[line_].episodes[episode_].link);
    }

    // The same episode of the next line that has it (catalogue/line_switch.h).
    void MoveToNextLine() {
        if (!ctx_.windows.player) return;
        if (const std::optional<LinePlace> next = NextLine(lines_, {line_, episode_})) {
            const std::string from = lines_[line_].name;
            const std::string dead = lines_[line_].episodes[episode_].link;
            line_ = next->line;
            episode_ = next->episode;
            ctx_.windows.player->ShowNoteOverPlayer(
                Ui("线路 ") + FromGbk(from) + Ui(" 无法播放，已换到线路 ") + FromGbk(lines_[line_].name),
                kLineNoteMs);
            const std::string& link = lines_[line_].episodes[episode_].link;
            // The record keeps the address that plays, under its name.
            if (const std::optional<RecordEntry> top = RecordAtRow(ctx_.recordsHome, 0);
                top && top->playAddress == dead) {
                RemoveRecord(ctx_.recordsHome, 0);
                AddRecordAtTop(ctx_.recordsHome, top->name, link);
            }
            SetLinkBoxText(ctx_.windows, link);
            // Not inside the player's report. The film stays the same, with
            // its marks and its next episode.
            QTimer::singleShot(0, this, [c = &ctx_, link] {
                const PlayOfSameFilm same(c->windows, link);
                PlayLink(*c);
            });
            return;
        }
        lines_.clear();
        if (OwnPlayer* own = ctx_.windows.player->ownPlayer()) own->Stop();
        ctx_.windows.player->ShowNoteOverPlayer(Ui("所有线路都无法播放"), kLineNoteMs);
    }

    AppContext& ctx_;
    QPointer<OwnPlayer> heard_;
    std::vector<PlayLine> lines_;
    std::size_t line_ = 0;
    std::size_t episode_ = 0;
};

// The current film's lines, when the watch holds any.
FilmLinesPlay* FoundLines(const WindowRegistry& windows) {
    PlayWatch* watch = windows.player ? windows.player->playWatch() : nullptr;
    return watch ? watch->findChild<FilmLinesPlay*>(QStringLiteral("film-lines"), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

FilmLinesPlay* LinesOf(AppContext& ctx) {
    if (FilmLinesPlay* lines = FoundLines(ctx.windows)) return lines;
    PlayWatch* watch = ctx.windows.player ? ctx.windows.player->playWatch() : nullptr;
    return watch ? new FilmLinesPlay(ctx, watch) : nullptr;
}

// The browsers' own, so a site that serves the pages serves the film.
std::string BrowsersUserAgent(AppContext& ctx) {
    return ctx.browsers.Profile() ? ctx.browsers.Profile()->httpUserAgent().toStdString() : std::string();
}

// How a play reaches its player: the media's own headers, and whether the
// watch was told of the play already (when it was pressed).
struct OwnPlayHow {
    std::string referer;
    std::string userAgent;
    bool playlist = false;  // an HLS playlist, whatever its path says
    bool started = false;
};

// A direct link plays in the own player, in the player browser's place.
void PlayOwn(AppContext& ctx, const std::string& link, OwnPlayHow how = {}) {
    OwnPlayer* own = ctx.windows.player ? ctx.windows.player->ownPlayer() : nullptr;
    if (!own) return;
    if (FilmLinesPlay* lines = LinesOf(ctx)) lines->Hear(own);
    ctx.playSession.generation.Next();
    if (!how.started) PlayStarted(ctx.windows, link);
    OwnPlayRequest request;
    request.address = link;
    request.rules = SharedAdRules(ctx.program);
    request.referer = std::move(how.referer);
    request.userAgent = !how.userAgent.empty() ? std::move(how.userAgent) : BrowsersUserAgent(ctx);
    request.playlist = how.playlist;
    ctx.windows.player->ShowOwnPlayer();
    own->Play(request);
    if (PlayWatch* watch = ctx.windows.player->playWatch()) {
        SeenStream stream;
        stream.address = request.address;
        stream.kind =
            request.playlist ? StreamKind::Playlist : StreamKindOf(request.address, /*mediaElement=*/true);
        stream.referer = request.referer;
        stream.userAgent = request.userAgent;
        watch->TakeOwnPlay(own, stream);
    }
}

// A core that answers JSON (a shared configuration's parse) is asked for the
// film's address, which the own player plays.
void PlayThroughParse(AppContext& ctx, const std::string& link, int row) {
    const std::string address = CoreAddressForLink(
        ctx.program.sites.corePages[static_cast<std::size_t>(row)] + std::string(kLinkPlaceholder), link);
    AppContext* c = &ctx;
    RunThen([address] { return PlainGet(address); }, ctx.windows.player.data(), ctx.playSession.generation,
            ctx.playSession.generation.Next(),
            [c](FetchResult fetched) {
                const std::optional<ParseAnswer> answer =
                    fetched.ok() ? ReadParseAnswer(fetched.body()) : std::nullopt;
                if (!answer) {
                    if (c->windows.player)
                        c->windows.player->ShowNoteOverPlayer(Ui("解析没有给出影片地址"), kLineNoteMs);
                    return;
                }
                PlayOwn(*c, answer->url, {answer->referer, answer->userAgent});
            });
}

}  // namespace

std::string LinkBoxText(const WindowRegistry& windows) {
    return windows.player ? windows.player->LinkText() : std::string();
}

void SetLinkBoxText(WindowRegistry& windows, std::string gbk) {
    if (windows.player) windows.player->SetLinkText(std::move(gbk));
}

std::optional<int> ChosenCoreRow(const ProgramState& state) { return ChosenCore(state.cores); }

void PlayStarted(const WindowRegistry& windows, const std::string& link) {
    if (windows.player && windows.player->playWatch()) windows.player->playWatch()->StartPlay(link);
}

namespace {

// A link whose path names no media may still answer with it (a redirector
// such as /play?id=3): its type is asked, for a few seconds at most.
constexpr int kAnswerTypeMs = 4000;

// The chosen core's page plays the link box: loaded in the player browser,
// the link written into its input, its play element clicked, the page
// cropped. Waits keep events flowing meanwhile. `started`: the watch was
// told of the play already.
void PlayThroughCore(AppContext& ctx, bool started) {
    if (!ctx.windows.player) return;
    ctx.windows.player->ShowPlayerBrowser();
    const std::string link = LinkBoxText(ctx.windows);
    const std::optional<int> row = ChosenCoreRow(ctx.program.state);
    if (row && ctx.program.sites.coreAnswersJson[static_cast<std::size_t>(*row)])
        return PlayThroughParse(ctx, link, *row);
    if (!row || !ctx.browsers.pageDriver) return;
    const CloudCore core = CloudCores(ctx.program.sites)[static_cast<std::size_t>(*row)];
    const BrowserHandle browser = ctx.windows.player->Browser();

    const Generation::Ticket generation = ctx.playSession.generation.Next();
    if (!started) PlayStarted(ctx.windows, link);
    // Anything may happen during a wait: the windows may close, or a newer
    // play may start, which takes over the page from then on.
    AppContext* c = &ctx;
    Playback(*ctx.browsers.pageDriver, browser, core, [c] { return LinkBoxText(c->windows); },
             {[](int ms) { Wait(ms); },
              [c, generation] {
                  return c->windows.player && c->browsers.pageDriver &&
                         c->playSession.generation.IsCurrent(generation);
              }});
}

// The answer's type, asked off the UI thread, decides between the own
// player and the core; no answer in time, or an error, leaves it to the
// core. The play starts now for the watch (the last one is left now), and
// a newer play drops what this one would have learnt.
void PlayByAnswerType(AppContext& ctx, const std::string& key) {
    const Generation::Ticket ticket = ctx.playSession.generation.Next();
    PlayStarted(ctx.windows, key);
    std::vector<std::string> headers;
    if (const std::string agent = BrowsersUserAgent(ctx); !agent.empty())
        headers.push_back("User-Agent: " + agent);
    AppContext* c = &ctx;
    RunThen([key, headers] { return AnswerType(key, headers); }, ctx.windows.player.data(),
            ctx.playSession.generation, ticket, [c, key](std::optional<std::string> type) {
                const DirectMediaType kind = type ? DirectMediaTypeOf(*type) : DirectMediaType::None;
                if (kind == DirectMediaType::None) return PlayThroughCore(*c, /*started=*/true);
                PlayOwn(*c, key, {.playlist = kind == DirectMediaType::Playlist, .started = true});
            });
    RunAfter(kAnswerTypeMs, ctx.windows.player.data(), ctx.playSession.generation, ticket,
             [c] { PlayThroughCore(*c, /*started=*/true); });
}

}  // namespace

void PlayLink(AppContext& ctx) {
    if (!ctx.windows.player) return;
    const std::string box = LinkBoxText(ctx.windows);
    const std::string link = RewriteLinkForPlay(box, ctx.program.sites.btPagePrefix);
    if (link != box) SetLinkBoxText(ctx.windows, link);

    const std::string key = PlayKey(link);
    if (FilmLinesPlay* lines = LinesOf(ctx)) lines->Playing(key);
    if (IsDirectMediaLink(key)) return PlayOwn(ctx, key);
    if (MayAnswerDirectMedia(key)) return PlayByAnswerType(ctx, key);
    PlayThroughCore(ctx, /*started=*/false);
}

void PlayFilmLines(AppContext& ctx, std::vector<PlayLine> lines, std::size_t line, std::size_t episode) {
    if (!ctx.windows.player || line >= lines.size() || episode >= lines[line].episodes.size()) return;
    const std::string link = lines[line].episodes[episode].link;
    if (FilmLinesPlay* film = LinesOf(ctx)) film->Take(std::move(lines), line, episode);
    SetLinkBoxText(ctx.windows, link);
    PlayLink(ctx);
}

bool PlayNextLine(const WindowRegistry& windows, const std::string& link) {
    FilmLinesPlay* lines = FoundLines(windows);
    return lines && lines->GiveWay(PlayKey(link));
}

void OpenTorrentFile(WindowRegistry& windows, PlaySession& play) {
    if (!windows.player) return;
    QFileDialog* dialog = windows.player->CommonDialog();
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(Ui("种子文件(*.torrent)"));
    QString chosen;
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        chosen = dialog->selectedFiles().constFirst();
    }
    if (!windows.player) return;
    const Generation::Ticket generation = play.torrentOpenGeneration.Next();
    if (chosen.isEmpty()) {
        SetLinkBoxText(windows, {});
        return;
    }
    // A torrent file of a hundred megabytes takes a second to read and hash.
    WindowRegistry* w = &windows;
    RunThen(
        [file = std::filesystem::path(chosen.toStdU16String())] { return MagnetLinkFromTorrentFile(file); },
        windows.player.data(), play.torrentOpenGeneration, generation,
        [w](std::string link) { SetLinkBoxText(*w, std::move(link)); });
}

void ConnectPlayerWindow(AppContext& ctx, PlayerWindow* player) {
    AppContext* c = &ctx;
    QObject::connect(player, &PlayerWindow::playPressed, player, [c] { PlayLink(*c); });
    QObject::connect(player, &PlayerWindow::openTorrentPressed, player,
                     [c] { OpenTorrentFile(c->windows, c->playSession); });
    BindPlayerBrowserMenu(ctx.windows, player);
    BindPlayerWindowEvents(ctx, player);
}

}  // namespace xinglan
