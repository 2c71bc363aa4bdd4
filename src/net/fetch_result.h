#pragma once
// What a fetch gives back: the body of a response that arrived, or nothing
// at all. An empty body is a page that was read (a search without hits may
// be one); only a failure (no answer, a cut-off transfer, an address that is
// no address, a stop) has no body, and callers that tell the user "the site
// could not be read" ask for exactly that.

#include <string>
#include <utility>

namespace xinglan {

class FetchResult {
public:
    // A failure.
    FetchResult() = default;
    static FetchResult Failed() { return {}; }
    static FetchResult Body(std::string body) {
        FetchResult result;
        result.ok_ = true;
        result.body_ = std::move(body);
        return result;
    }

    bool ok() const { return ok_; }
    // The body; empty after a failure, so callers that treat both alike can.
    const std::string& body() const& { return body_; }
    std::string body() && { return std::move(body_); }

    // The same outcome with the body changed by `convert` (a failure stays one).
    template <typename Convert>
    FetchResult Map(Convert convert) && {
        if (ok_) body_ = convert(std::move(body_));
        return std::move(*this);
    }

private:
    bool ok_ = false;
    std::string body_;
};

}  // namespace xinglan
