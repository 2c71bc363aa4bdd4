#include "net/sites.h"

#include <xinglan/site_profile.h>

namespace xinglan {

std::vector<std::string> SplitProfileList(const std::string& value) {
    std::vector<std::string> items;
    std::string::size_type start = 0;
    while (start <= value.size()) {
        auto end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        if (end > start) items.emplace_back(value.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

const Sites& DefaultSites() {
    static const Sites sites = [] {
        Sites s;
        s.catalogueBase = XINGLAN_CATALOGUE_BASE;
        s.catalogueDomain = XINGLAN_CATALOGUE_DOMAIN;
        s.btPagePrefix = XINGLAN_BT_PAGE_PREFIX;
        s.tagDomains = SplitProfileList(XINGLAN_TAG_DOMAINS);
        const auto cores = SplitProfileList(XINGLAN_CORE_PAGES);
        for (std::size_t i = 0; i < s.corePages.size() && i < cores.size(); ++i) s.corePages[i] = cores[i];
        s.core3Operator = XINGLAN_CORE3_OPERATOR;
        s.forumPage = XINGLAN_FORUM_PAGE;
        s.fileHostPage = XINGLAN_FILE_HOST_PAGE;
        s.engine1Search = XINGLAN_ENGINE1_SEARCH;
        s.engine2Site = XINGLAN_ENGINE2_SITE;
        s.noticePage = XINGLAN_NOTICE_PAGE;
        s.updatePublicKey = XINGLAN_UPDATE_PUBLIC_KEY;
        return s;
    }();
    return sites;
}

}  // namespace xinglan
