#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Directory listings kept between lookups, so that several names mapped in one go read each
// directory once. A listing is as old as the cache: keep one only while one step lasts.
class DirectoryCache {
 public:
  // The names in the host directory dir, in byte order; read on the first call only.
  const std::vector<std::string>& listing(const std::string& dir);
  void clear() { listings_.clear(); }

 private:
  std::map<std::string, std::vector<std::string>> listings_;
};

// The host path of a name as the package writes it: an optional drive prefix (every letter
// names the one drive, whose root is driveRoot), "\" or "/" between components, and components
// found whatever their case (an exact match first, else the first match in byte order).
// A character of code 0 ends the name.
std::string hostPath(std::string_view name, std::string_view driveRoot);
// As above, for a name the program turned into capitals: typed is the operator's spelling of
// it. A component that exists as typed wins over one that matches the name exactly; a typed
// text that is not the name in other case is not used.
// With listings, directories that must be searched are read from it.
std::string hostPath(std::string_view name, std::string_view driveRoot, std::string_view typed,
                     DirectoryCache* listings = nullptr);
