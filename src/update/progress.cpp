/*
 * Builds the progress texts in exact integer arithmetic. MulDiv scales values without floating
 * point, TwoDecimalText writes hundredths without trailing zeros, and FormatProgress combines them
 * into speed, bar, percent and size texts.
 */
#include "update/progress.h"

#include <algorithm>

#include "text/text.h"

namespace xinglan {
namespace {

// value * factor / divisor in exact integers (floating point turns some
// halves such as x.xx5 down), split so that large values do not overflow.
std::uint64_t MulDiv(std::uint64_t value, std::uint64_t factor, std::uint64_t divisor, bool roundHalfUp) {
    // Splitting keeps products small; for 7 * 100 / 4, whole is 1 * 100 = 100 and rest is 3 * 100
    // = 300.
    const std::uint64_t whole = value / divisor * factor;
    const std::uint64_t rest = value % divisor * factor;
    // Half-up adds half a divisor: (600 + 4) / 8 = 75, giving 175.
    return whole + (roundHalfUp ? (2 * rest + divisor) / (2 * divisor) : rest / divisor);
}

}  // namespace

std::string TwoDecimalText(std::uint64_t numerator, std::uint64_t denominator) {
    // A zero denominator shows "0" rather than dividing by zero.
    if (denominator == 0) return "0";
    const std::uint64_t hundredths = MulDiv(numerator, 100, denominator, true);
    std::string text = std::to_string(hundredths / 100);
    // 1235 hundredths give "12.35", 18750 give "187.5" and 300 give "3".
    const unsigned fraction = static_cast<unsigned>(hundredths % 100);
    if (fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    return text;
}

ProgressTexts FormatProgress(std::uint64_t total, std::uint64_t downloaded, std::uint64_t elapsedMs,
                             std::uint64_t thisRun) {
    static const std::string speedUnit = Gbk("KB/秒");
    static const std::string done = Gbk("已完成：");

    ProgressTexts texts;
    // Kilobytes per second: thisRun * 1000 / 1024 / elapsed.
    const std::uint64_t elapsed = std::max<std::uint64_t>(elapsedMs, 1);
    // 192000 bytes in 1000 ms give 192000000 / 1024000 = "187.5".
    texts.speed = TwoDecimalText(MulDiv(thisRun, 1000, 1, false), 1024 * elapsed) + speedUnit;

    std::uint64_t percent = 0;
    if (total > 0) {
        const std::uint64_t shown = std::min(downloaded, total);
        // The bar truncates while the percent rounds: 3 of 8 gives bar 3750 and 38%.
        texts.barPosition = static_cast<int>(MulDiv(shown, kProgressBarMaximum, total, false));
        percent = MulDiv(shown, 100, total, true);
    }
    texts.percent = done + std::to_string(percent) + "%";
    // 1048576 bytes per MB, so 12949913 bytes show as "12.35MB".
    texts.totalSize = TwoDecimalText(total, 1048576) + "MB";
    return texts;
}

}  // namespace xinglan
