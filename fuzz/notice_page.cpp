// The update-notice page and the share page, as read from the network.
#include "fuzz_input.h"
#include "text/text.h"
#include "update/update.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string page = xinglan::Utf8ToGbk(bytes);
    const auto pieces = xinglan::ParseNoticePage(page);
    (void)xinglan::AnnouncesNewVersion(pieces);
    (void)xinglan::DownloadAddressFromSharePage(page);
    (void)xinglan::DownloadAddressFromSharePage(bytes);
    return 0;
}
