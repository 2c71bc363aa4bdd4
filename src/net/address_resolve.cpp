/*
 * Resolves references against a base address in the manner of RFC 3986, for http(s) addresses and
 * local paths alike. BaseAddress splits the base once into scheme, authority, path and query, and
 * keeps the folder they give. AppendResolved then picks one case per kind of reference, running
 * RemoveDotSegments only when HasDotSegment finds a "." or ".." segment. ResolveAddress is the
 * one-off form of the same.
 */
#include "net/address_resolve.h"

#include <cctype>

namespace xinglan {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Erases from the last slash on; with no slash the whole output goes, so "a" becomes empty.
void DropLastSegment(std::string& out) {
    const auto slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
}

// RFC 3986 5.2.4.
std::string RemoveDotSegments(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    // For example "/a/b/../c": "/a" and "/b" are copied, "/../c" becomes "/c" and drops "/b", then
    // "/c" follows, giving "/a/c".
    while (!in.empty()) {
        if (StartsWith(in, "../")) {
            in.remove_prefix(3);
        } else if (StartsWith(in, "./")) {
            in.remove_prefix(2);
        } else if (StartsWith(in, "/./")) {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (StartsWith(in, "/../")) {
            in.remove_prefix(3);
            DropLastSegment(out);
        } else if (in == "/..") {
            in = "/";
            DropLastSegment(out);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // The search starts at 1 so that a segment is taken together with its leading slash.
            const auto next = in.find('/', 1);
            const auto n = next == std::string_view::npos ? in.size() : next;
            out.append(in.substr(0, n));
            in.remove_prefix(n);
        }
    }
    return out;
}

bool HasDotSegment(std::string_view path) {
    if (path == "." || path == ".." || StartsWith(path, "./") || StartsWith(path, "../")) return true;
    // Only a whole segment counts: "/." followed by the end, a slash, "." or "./"; a name such as
    // "/.hidden" does not.
    for (auto at = path.find("/."); at != std::string_view::npos; at = path.find("/.", at + 1)) {
        const std::string_view rest = path.substr(at + 2);
        if (rest.empty() || rest.front() == '/' || rest == "." || StartsWith(rest, "./")) return true;
    }
    return false;
}

struct Parts {
    std::string_view path, query, fragment;  // query with "?", fragment with "#"
};

Parts SplitReference(std::string_view ref) {
    Parts p;
    // The fragment is cut first, so a "?" after "#" stays part of the fragment.
    const auto hash = ref.find('#');
    if (hash != std::string_view::npos) {
        p.fragment = ref.substr(hash);
        ref = ref.substr(0, hash);
    }
    const auto question = ref.find('?');
    if (question != std::string_view::npos) {
        p.query = ref.substr(question);
        ref = ref.substr(0, question);
    }
    p.path = ref;
    return p;
}

}  // namespace

bool HasScheme(std::string_view reference) {
    // A scheme is a letter, then letters, digits, "+", "-" or "." up to a colon; "./a:b" and
    // "a/b:c" have none.
    if (reference.empty() || !std::isalpha(static_cast<unsigned char>(reference.front()))) return false;
    for (std::size_t i = 1; i < reference.size(); ++i) {
        const auto c = static_cast<unsigned char>(reference[i]);
        if (c == ':') return true;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

BaseAddress::BaseAddress(std::string_view base) {
    if (HasScheme(base)) {
        const auto colon = base.find(':');
        // scheme_ keeps its colon and authority_ its "//", so joining them rebuilds the start of
        // the address; any fragment of the base is dropped.
        scheme_ = std::string(base.substr(0, colon + 1));
        base.remove_prefix(colon + 1);
        if (StartsWith(base, "//")) {
            const auto end = base.find_first_of("/?#", 2);
            authority_ = std::string(base.substr(0, end));
            base.remove_prefix(end == std::string_view::npos ? base.size() : end);
        }
        const Parts p = SplitReference(base);
        path_ = std::string(p.path);
        query_ = std::string(p.query);
    } else {
        path_ = std::string(base);  // a local path: "?" and "#" are part of the name
    }
    folder_ = scheme_ + authority_;
    const auto slash = path_.rfind('/');
    if (slash != std::string::npos) {
        folder_ += path_.substr(0, slash + 1);
    } else if (!authority_.empty()) {
        folder_ += '/';
    }
}

void BaseAddress::AppendResolved(std::string& out, std::string_view reference) const {
    if (HasScheme(reference)) {
        out.append(reference);
        return;
    }
    if (StartsWith(reference, "//")) {
        out.append(scheme_).append(reference);
        return;
    }
    const Parts ref = SplitReference(reference);
    // A reference of only a query or a fragment keeps the base's path, and keeps the base's query
    // too unless it brings its own.
    if (ref.path.empty()) {
        out.append(scheme_).append(authority_).append(path_);
        out.append(ref.query.empty() ? std::string_view(query_) : ref.query);
        out.append(ref.fragment);
        return;
    }
    if (ref.path.front() == '/') {
        out.append(scheme_).append(authority_);
        if (HasDotSegment(ref.path)) {
            out.append(RemoveDotSegments(ref.path));
        } else {
            out.append(ref.path);
        }
        out.append(ref.query).append(ref.fragment);
        return;
    }
    if (!HasDotSegment(ref.path)) {  // the usual case: a name in the base's folder
        // The whole reference is appended, query and fragment included, since nothing in it needs
        // cleaning.
        out.append(folder_).append(reference);
        return;
    }
    // The folder's path part, with its scheme and authority cut off, followed by the reference's
    // path.
    std::string merged = folder_.substr(scheme_.size() + authority_.size());
    merged.append(ref.path);
    const bool rooted = !merged.empty() && merged.front() == '/';
    out.append(scheme_).append(authority_);
    // For example base "conf/a.json" and "../b.json": merged is "conf/../b.json", which cleans to
    // "/b.json". Since merged did not start with "/", the slash is cut, giving "b.json".
    std::string clean = RemoveDotSegments(merged);
    // A relative local path keeps its relative start.
    if (!rooted && !clean.empty() && clean.front() == '/') clean.erase(0, 1);
    out.append(clean).append(ref.query).append(ref.fragment);
}

std::string BaseAddress::Resolve(std::string_view reference) const {
    std::string out;
    AppendResolved(out, reference);
    return out;
}

std::string ResolveAddress(std::string_view base, std::string_view reference) {
    return BaseAddress(base).Resolve(reference);
}

}  // namespace xinglan
