#pragma once
// A TorrentSearchSink that keeps what a results list, a status label and the
// user would see, so a producer's effects can be read back without a window.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "torrent/torrent_producers.h"

namespace xinglan::test {

class RecordingSink : public TorrentSearchSink {
public:
    // The list, top row first, as the window would show it.
    std::vector<TorrentHit> rows;
    std::vector<std::string> statuses;
    std::vector<std::pair<std::string, MessageIcon>> messages;
    std::vector<std::string> prompts;
    std::vector<bool> pageButtons;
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

    std::string LastStatus() const { return statuses.empty() ? std::string() : statuses.back(); }

    void ClearHits() override {
        ++clears;
        rows.clear();
    }
    void AddHits(std::vector<TorrentHit> hits) override {
        ++batches;
        rows.insert(rows.begin(), hits.begin(), hits.end());
        if (afterBatch) afterBatch();
    }
    void SetStatus(std::string text) override { statuses.push_back(std::move(text)); }
    void SetPageButtonsEnabled(bool enabled) override { pageButtons.push_back(enabled); }
    void ChangeState(TorrentStateChange change) override {
        change.ApplyTo(state);
        changes.push_back(std::move(change));
    }
    void ShowMessage(std::string text, MessageIcon icon) override {
        messages.emplace_back(std::move(text), icon);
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

}  // namespace xinglan::test
