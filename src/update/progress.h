#pragma once
// The texts of the Update window's progress display.

#include <cstdint>
#include <string>

namespace xinglan {

inline constexpr int kProgressBarMaximum = 10000;

struct ProgressTexts {
    std::string speed;      // "187.5KB/秒"
    int barPosition = 0;    // 0 .. kProgressBarMaximum
    std::string percent;    // "已完成：37%"
    std::string totalSize;  // "12.35MB"
};

// Progress after a chunk: total bytes (0 when the server announced no
// length), bytes downloaded, milliseconds since the download started (never
// 0) and bytes downloaded by this run. An unknown total shows 0 done; more
// bytes than announced never show more than complete. GBK texts.
ProgressTexts FormatProgress(std::uint64_t total, std::uint64_t downloaded, std::uint64_t elapsedMs,
                             std::uint64_t thisRun);

// numerator / denominator rounded half up to two decimals, without trailing
// zeros ("12.35", "187.5", "3").
std::string TwoDecimalText(std::uint64_t numerator, std::uint64_t denominator);

}  // namespace xinglan
