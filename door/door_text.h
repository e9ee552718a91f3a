// Small text helpers the door's selection and report steps share: colour switches,
// texts joined in order, paths in the working directory, reading an answer.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace door_text {

// The parts joined in their order: colour switches depend on the colour last handed
// out, so they must be asked for left to right.
std::string joined(std::initializer_list<std::string_view> parts);
// The colour switch for an index (empty when colour is off or already in force).
std::string colour(int index);
// WorkDir + "\" + name.
std::string work_path(std::string_view name);
// The caller's answer to the last prompt: a line, then its first word in input_word.
void read_answer();

} // namespace door_text
