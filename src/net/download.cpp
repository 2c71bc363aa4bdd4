/*
 * Runs a GET through the shared transfer code with the header text split into lines, and reports
 * only three things: whether the body completed, whether a stop ended it, and the status.
 */
#include "net/download.h"

#include "net/transfer.h"

namespace xinglan {

StreamResult StreamingGet(std::string_view address, std::string_view headerText, const ChunkCallback& onChunk,
                          std::size_t maxChunk, bool decodeContent) {
    const auto response = net_detail::GetFollowing(address, net_detail::SplitLines(headerText), onChunk, maxChunk,
                                                   decodeContent);
    StreamResult result;
    result.complete = response.ok;
    result.stopped = response.stopped;
    result.status = response.status;
    return result;
}

}  // namespace xinglan
