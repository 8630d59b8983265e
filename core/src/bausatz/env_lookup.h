#pragma once
// How the content build reads developer environment variables and where its diagnostic lines
// go: a lookup and a sink handed in by the caller (the program passes the process environment
// and standard error, tests their own), so that the library itself never touches global state.
// A variable that is unset, or whose value is not valid text, gives nothing.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bs {

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Receives each diagnostic line (without its line break). The program writes them to standard
// error; standard output carries only the command's reply.
using DiagnosticSink = std::function<void(std::string_view line)>;

// A lookup that knows no variable, and a sink that drops every line.
inline std::optional<std::string> no_env_variable(std::string_view) { return std::nullopt; }
inline void drop_diagnostic_line(std::string_view) {}

}  // namespace bs
