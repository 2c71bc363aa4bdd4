// Every test starts with an empty cookie store: the loopback servers all live
// on 127.0.0.1, and a cookie one test's server set would otherwise travel
// with the next test's requests.

#include <gtest/gtest.h>

#include "net/transfer.h"

namespace xinglan::test {
namespace {

class FreshCookies : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { ClearCookieStore(); }
};

const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshCookies);
    return true;
}();

}  // namespace
}  // namespace xinglan::test
