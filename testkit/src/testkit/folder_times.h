#pragma once
// Whether a run made or deleted anything in a folder: every entry created or removed there (also
// one made and gone again at once) moves the folder's last-write time, which the test first sets
// back to a fixed moment long past.

#include <filesystem>

namespace bs::testkit {

// Sets the folder's last-write time to the fixed moment; false where the system refuses.
bool set_folder_time_back(const std::filesystem::path& folder);

// Whether the folder's last-write time is still the fixed moment.
bool folder_time_is_back(const std::filesystem::path& folder);

}  // namespace bs::testkit
