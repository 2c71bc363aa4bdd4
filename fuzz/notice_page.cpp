// The update-notice page and the share page, as read from the network.
#include "fuzz_input.h"
#include "text/text.h"
#include "update/manifest.h"
#include "update/update.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string page = xinglan::Utf8ToGbk(bytes);
    const auto pieces = xinglan::ParseNoticePage(page);
    (void)xinglan::AnnouncesNewVersion(pieces);
    // The manifest fields as the page gives them, the page's own signature
    // text standing in for a key too.
    xinglan::UpdateInfo info;
    info.version = pieces.version;
    info.newFileName = pieces.newFileName;
    info.size = pieces.size;
    info.digest = pieces.digest;
    info.signature = pieces.signature;
    (void)xinglan::CompareVersions(pieces.version, pieces.newFileName);
    if (const auto manifest = xinglan::MakeUpdateManifest(info, pieces.signature.substr(0, 44)))
        (void)xinglan::VerifyUpdateManifest(*manifest);
    (void)xinglan::DownloadAddressFromSharePage(page);
    (void)xinglan::DownloadAddressFromSharePage(bytes);
    return 0;
}
