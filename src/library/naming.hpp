#pragma once
// The capture folder's layout: how a new capture is named, where a file being
// written waits, where a capture's companions live, and deleting all of it.
//
//   folder/Kivo 2025-03-07 at 14.05.09.png        a capture
//   folder/Kivo 2025-03-07 at 14.05.09 (2).png    the same second, taken again
//   folder/.name.part                             `name` reserved, or being written
//   folder/.kivo/name.json, name.orig.png         a picture's project and original
//   folder/.kivo/name.guide/                      a guide page's editable copy
//
// `name` is the capture's whole file name byte for byte, whatever it shows as.

#include <filesystem>
#include <string_view>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/unique_fd.hpp"

namespace kivo::library {

// Creates `folder` (with parents) when needed and returns a path in it named
// "Kivo {local time}.{ext}", or "... ({n}).{ext}" for the first n from 2 on
// when the name or its part file is taken. The name is reserved by creating
// its part file exclusively, so two callers never get the same name, and the
// final name appears only when the finished file is moved into place. This
// process keeps the part file open and locked until a writer takes it over
// (`take_reserved_part`) or the reservation is given back, so that the sweep
// of leftovers knows it is in use. When the folder cannot be written, the path
// is returned all the same and the caller's write reports the problem.
std::filesystem::path unique_capture_path(const std::filesystem::path& folder, std::string_view ext,
                                          const Clock& clock = kivo::clock());

// Hands the writer of `part` the open, locked part file this process reserved
// under that name, still empty, so that its lock never lapses; the reservation
// is the writer's from then on. Empty when this process holds no reservation
// there, or when the name no longer leads to the file it made.
UniqueFd take_reserved_part(const std::filesystem::path& part);

// Whether this process still holds the reservation `unique_capture_path` made
// for `capture`.
bool holds_reservation(const std::filesystem::path& capture);

// Gives back a name `unique_capture_path` reserved: its part file goes while
// this process still holds it unwritten, and, when nothing stands under the
// name itself, whatever companions a failed first save made under it.
void release_reservation(const std::filesystem::path& path);

// The hidden name a file is written under until it is complete: ".{name}.part".
std::filesystem::path part_path(const std::filesystem::path& path);

struct CompanionPaths {
    std::filesystem::path project;   // folder/.kivo/{name}.json
    std::filesystem::path original;  // folder/.kivo/{name}.orig.png
};
CompanionPaths companion_paths(const std::filesystem::path& capture);

// folder/.kivo/{name}.guide: a guide page's editable copy.
std::filesystem::path guide_copy_dir(const std::filesystem::path& capture);

// Whether `folder` is a ".kivo" companion folder or lies inside one, by its
// name or by where its links lead. Its files are companions, never captures.
bool inside_companion_folder(const std::filesystem::path& folder);

// Removes the capture, then (only when that worked) its companions and its
// editable-copy folder, ignoring their errors. Never follows a symbolic link.
// The error is the system's, from removing the capture itself.
Result<void> delete_capture_files(const std::filesystem::path& capture);

// Removes the capture's companions and editable-copy folder, ignoring errors,
// never following a symbolic link; the capture itself is not touched.
void remove_companions(const std::filesystem::path& capture);

}  // namespace kivo::library
