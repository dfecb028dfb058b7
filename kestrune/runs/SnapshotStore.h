// Where snapshots of a unit's reply are kept: `DIR/NAME/YYYY-MM-DD_HH-MM-SS.txt`, local time, the
// name made safe as capture file names are. The newest is the greatest name: the names sort as
// their times do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::string SnapshotFolder(const std::string& dir, std::string_view unitName);
// The folder's snapshots, oldest first; none when there is no folder. False with the reason
// when the folder cannot be read.
bool ListSnapshots(const std::string& folder, std::vector<std::string>& paths, std::string& reason);
// The folder's newest snapshot; nullopt when it has none (or no folder). False with the reason
// when the folder cannot be read.
bool LatestSnapshot(const std::string& folder, std::optional<std::string>& path,
                    std::string& reason);
// Writes `bytes` as the snapshot taken at `msSinceEpoch`, making the folders as needed; a second
// snapshot in the same second gets `_2`, `_3`... False with the reason.
bool SaveSnapshot(const std::string& folder, std::string_view bytes, std::int64_t msSinceEpoch,
                  std::string& path, std::string& reason);
