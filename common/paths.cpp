// Every part is cut to a path text's length before it is joined and the result cut again; a
// backslash is put between only when the directory ends in neither separator.
#include "common/paths.h"

#include "common/short_text.h"

namespace util {

namespace {

constexpr std::size_t path_max = PathText::max_length; // host paths are longer than DOS's 45

std::string cut(std::string s, std::size_t n) {
  if (s.size() > n)
    s.resize(n);
  return s;
}

} // namespace

std::string join_path(std::string_view dir, std::string_view name) {
  std::string r(dir.substr(0, path_max));
  if (r.empty() || (r.back() != '\\' && r.back() != '/'))
    r += '\\';
  r += name;
  return cut(std::move(r), path_max);
}

std::string concat_name(std::string_view dir, std::string_view base, std::string_view ext) {
  std::string r(dir.substr(0, path_max));
  r += base.substr(0, path_max);
  r += ext.substr(0, path_max);
  return cut(std::move(r), path_max);
}

} // namespace util
