#pragma once
// Outside programs as test oracles: node for ECMAScript semantics, coreutils
// for base64. Rows travel as hex-encoded fields so any bytes survive.

#include <optional>
#include <string>
#include <vector>

namespace xinglan::testing {

using Row = std::vector<std::string>;
using Answer = std::vector<std::optional<std::string>>;

// Whether `node` can be run.
bool HaveNode();

// Runs `script` under node once for all rows. The script sees `rows` (an array
// of arrays of UTF-8 strings) and must define `answer(row)` returning an array
// whose items are strings or undefined. Returns one Answer per row.
std::vector<Answer> RunNode(const std::string& script, const std::vector<Row>& rows);

// Runs a shell command with `input` on its standard input; returns its output.
std::string RunWithInput(const std::string& command, const std::string& input);

}  // namespace xinglan::testing
