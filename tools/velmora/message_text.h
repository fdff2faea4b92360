#pragma once

// What the command says about files and their contents, safe to show on a terminal.

#include <string>

namespace velmora::tool {

// The longest line the command writes about one thing: a long path or two fit, a runaway
// file's content does not.
inline constexpr std::size_t kMaxMessageBytes = 2000;

// `text` as one line that a terminal shows as it is: control bytes (C0, DEL and the C1 range)
// and bytes that are not UTF-8 as \xNN (\n, \r and \t as such), cut after kMaxMessageBytes
// with "...".
std::string printableLine(const std::string& text);

// The start of a line read from a file, for a message that quotes it: at most `bytes` of it,
// with "..." when cut.
std::string excerpt(const std::string& line, std::size_t bytes = 40);

// Why `path` cannot be read as a `noun` ("landmark file"): "" for a regular file, else "no such
// <missing>: PATH" (`missing` defaults to `noun`), "PATH is a folder, not a <noun>", "... is a
// named pipe (FIFO) ...", a device, a socket, or the system's reason. Never opens the file, so
// that a FIFO or a device cannot block the command.
std::string fileProblem(const std::string& path, const std::string& noun, const std::string& missing = "");

}  // namespace velmora::tool
