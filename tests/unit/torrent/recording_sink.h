#pragma once
// A TorrentSearchSink that keeps what a producer reports, and reads back from
// it what a results list, a status label, the page buttons and the user
// would see, so a producer's effects can be checked without a window.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "torrent/torrent_producers.h"

namespace xinglan {

inline void PrintTo(const SearchMessage& message, std::ostream* os) {
    *os << "{\"" << message.text << "\", " << (message.icon == MessageIcon::Error ? "Error" : "None") << "}";
}

namespace test {

class RecordingSink : public TorrentSearchSink {
public:
    // The list, top row first, as the window would show it.
    std::vector<TorrentHit> rows;
    // Every report but the hits, in order.
    std::vector<TorrentSearchEvent> events;
    std::vector<std::string> prompts;
    TorrentSearchState state;
    std::vector<TorrentStateChange> changes;
    int clears = 0;
    int batches = 0;

    // Answers of the input box, in order; a missing answer is a cancel.
    std::vector<std::optional<std::string>> answers;
    // Keyword box texts for successive reads; the last one stays.
    std::vector<std::string> keywords{""};
    std::size_t keywordReads = 0;
    // Runs after every batch of hits (a test may stop the producer there).
    std::function<void()> afterBatch;

    // The status label's texts, in the order it took them.
    std::vector<std::string> Statuses() const {
        std::vector<std::string> out;
        for (const TorrentSearchEvent& e : events) {
            if (std::optional<std::string> text = StatusText(e)) out.push_back(std::move(*text));
        }
        return out;
    }
    std::string LastStatus() const {
        const std::vector<std::string> all = Statuses();
        return all.empty() ? std::string() : all.back();
    }
    // The message boxes, in order.
    std::vector<SearchMessage> Messages() const {
        std::vector<SearchMessage> out;
        for (const SearchFinished& f : Finishes()) {
            if (std::optional<SearchMessage> message = MessageFor(f.end)) out.push_back(std::move(*message));
        }
        return out;
    }
    std::vector<SearchFinished> Finishes() const {
        std::vector<SearchFinished> out;
        for (const TorrentSearchEvent& e : events) {
            if (const auto* f = std::get_if<SearchFinished>(&e)) out.push_back(*f);
        }
        return out;
    }
    // The page buttons as the window switches them: off when a page step
    // starts, on again when it finishes.
    std::vector<bool> PageButtons() const {
        std::vector<bool> out;
        for (const TorrentSearchEvent& e : events) {
            if (const auto* s = std::get_if<SearchStarted>(&e); s && s->kind == SearchKind::PageStep)
                out.push_back(false);
            if (const auto* f = std::get_if<SearchFinished>(&e); f && f->kind == SearchKind::PageStep)
                out.push_back(true);
        }
        return out;
    }

    void Report(TorrentSearchEvent event) override {
        if (auto* found = std::get_if<HitsFound>(&event)) {
            ++batches;
            rows.insert(rows.begin(), found->hits.begin(), found->hits.end());
            if (afterBatch) afterBatch();
            return;
        }
        if (std::holds_alternative<SearchStarted>(event)) {
            ++clears;
            rows.clear();
        }
        events.push_back(std::move(event));
    }
    void ChangeState(TorrentStateChange change) override {
        change.ApplyTo(state);
        changes.push_back(std::move(change));
    }
    std::optional<std::string> AskInput(std::string prompt) override {
        prompts.push_back(std::move(prompt));
        if (prompts.size() > answers.size()) return std::nullopt;
        return answers[prompts.size() - 1];
    }
    std::string Keyword() override {
        const std::size_t i = keywordReads++;
        return i < keywords.size() ? keywords[i] : keywords.back();
    }
};

}  // namespace test
}  // namespace xinglan
