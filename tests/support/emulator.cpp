/*
 * Splits the VELMORA_TEST_EMULATOR text at whitespace and puts the resulting words, possibly none,
 * ahead of a program to form its command.
 */
#include "emulator.h"

#include <sstream>

namespace testsupport {

std::vector<std::string> emulatorCommand() {
  std::vector<std::string> words;
  std::istringstream line(VELMORA_TEST_EMULATOR);
  for (std::string word; line >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> ownProgramCommand(const std::string& program) {
  std::vector<std::string> command = emulatorCommand();
  command.push_back(program);
  return command;
}

}  // namespace testsupport
