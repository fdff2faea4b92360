/*
 * Builds the text of messages from paths, file content and system errors. printableLine walks the
 * bytes once, keeps printable ASCII and what utf8Length accepts, and escapes the rest. fileProblem
 * and excerpt return their text unescaped, so it has to go through printableLine before a terminal
 * shows it.
 */
#include "message_text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velmora::tool {

namespace {

// The length of the UTF-8 sequence at `at` that is well formed and no C1 control, else 0.
std::size_t utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  // Leads 0xc0 and 0xc1 could only start overlong ASCII, and 0xf5 and up would pass U+10FFFF.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
  }
  // Overlong forms, surrogates, past U+10FFFF, and U+0080..U+009F, which terminals obey.
  const unsigned char second = byte(at + 1);
  if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second >= 0xa0) ||
      (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second >= 0x90) ||
      (lead == 0xc2 && second < 0xa0)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string printableLine(const std::string& text) {
  std::string line;
  for (std::size_t at = 0; at < text.size();) {
    // Tested before each character, so no sequence or escape is split. An escape begun at 1999
    // bytes ends at 2003, and "..." follows only if text is left.
    if (line.size() >= kMaxMessageBytes) return line + "...";
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7f) {
      line += static_cast<char>(c);
      ++at;
      continue;
    }
    // A refused byte is escaped alone and the next one is judged afresh: e2 41 gives \xe2A.
    if (const std::size_t length = c >= 0x80 ? utf8Length(text, at) : 0; length > 0) {
      line.append(text, at, length);
      at += length;
      continue;
    }
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      line += code;
    }
    ++at;
  }
  return line;
}

std::string excerpt(const std::string& line, std::size_t bytes) {
  return line.size() <= bytes ? line : line.substr(0, bytes) + "...";
}

std::string fileProblem(const std::string& path, const std::string& noun, const std::string& missing) {
  struct stat info;
  // stat follows links, so a link to a regular file passes and a dangling one counts as missing.
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return "no such " + (missing.empty() ? noun : missing) + ": " + path;
    return "cannot read " + path + ": " + std::strerror(errno);
  }
  const char* kind = nullptr;
  if (S_ISREG(info.st_mode)) return "";
  if (S_ISDIR(info.st_mode)) {
    kind = "a folder";
  } else if (S_ISFIFO(info.st_mode)) {
    kind = "a named pipe (FIFO)";
  } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    kind = "a device";
  } else if (S_ISSOCK(info.st_mode)) {
    kind = "a socket";
  } else {
    return path + " is not a regular file";
  }
  return path + " is " + kind + ", not a " + noun;
}

}  // namespace velmora::tool
