// The shape of a database about to be packed: VELMORAN.DB's manufacturer list
// and one model archive V.m per manufacturer, each with its list and style files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mkdb_layout {

// How a member's bytes are found.
enum class Source {
  bytes,    // `data` holds them
  copy,     // the file at `path`, stored unchanged
  dos_text, // the file at `path`, turned into code page 437 with CR LF ends
};

struct Member {
  std::string name; // name inside its archive: A.0, B.3, C2.3, M2S1.3
  Source source = Source::bytes;
  std::string data;
  std::string path;  // a plain text: a tree's thousands of members keep no split path
  std::string label; // how messages name it
};

struct ModelArchive {
  std::string name;  // V.m
  std::string label; // the manufacturer, for messages and progress
  std::vector<Member> members;
  std::filesystem::path existing; // when set, this ready archive is stored unchanged
  int styles = 0;
};

struct Database {
  Member manufacturer_list; // A.0
  std::vector<ModelArchive> archives;
  int manufacturers = 0;
  int models = 0;
  int styles = 0;
};

// The member names the door asks for (m, d, s counted from 1).
std::string manufacturer_list_name();             // A.0
std::string model_archive_name(int m);            // V.m
std::string model_list_name(int m);               // B.m
std::string style_list_name(int m, int d);        // Cd.m
std::string style_file_name(int m, int d, int s); // MdSs.m

// A list file's bytes: each entry followed by CR LF.
std::string list_text(const std::vector<std::string> &entries);

} // namespace mkdb_layout
