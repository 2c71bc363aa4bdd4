#pragma once
// Every resource site at once: a keyword search (the speed test is
// catalogue/maccms_client.h's). Each site
// is asked on a thread of its own with its own connection; what a site says
// is handed over as soon as it says it, and a site that has not answered
// within the limit is stopped and left out without holding the others.

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "catalogue/catalogue_source.h"

namespace xinglan {

inline constexpr std::chrono::milliseconds kSourceAnswerLimit{5000};

struct SourceSearchAnswer {
    std::size_t index = 0;  // in the list of sources asked
    std::string name;       // GBK
    SourceAnswer answer = SourceAnswer::Unreachable;
    bool timedOut = false;
    std::vector<SourceFilm> films;  // tagged with the site, numbered from 1
};

// Told on the searching thread, one site at a time, in the order they answer;
// the sites that timed out last.
class EverySourceSink {
public:
    virtual ~EverySourceSink() = default;
    virtual void Answered(SourceSearchAnswer answer) = 0;
};

struct EverySourceOutcome {
    std::size_t films = 0;
    std::size_t sources = 0;          // the sites whose films are listed
    std::vector<std::string> silent;  // refused, erred or timed out (GBK), in the sites' order
    bool stopped = false;
};

// Page 1 of `keywordGbk` on every source. A stop ends every transfer at once.
EverySourceOutcome SearchEverySource(const std::vector<std::shared_ptr<CatalogueSource>>& sources,
                                     const std::string& keywordGbk, EverySourceSink& sink, std::stop_token stop,
                                     std::chrono::milliseconds limit = kSourceAnswerLimit);

// "12 部影片，来自 3 个资源站；未响应：NAME、NAME" (GBK).
std::string EverySourceStatus(const EverySourceOutcome& outcome);

}  // namespace xinglan
