#include "commands/cloud_transfer.h"

#include <initializer_list>
#include <map>
#include <mutex>
#include <set>

#include "base/json.h"
#include "commands/cloud_link_status.h"
#include "commands/cloud_pull_layout.h"
#include "platform/file_clock.h"
#include "platform/file_moves.h"
#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;
namespace {

// Inside the staging folder: "n{i}" is the i-th file as it came down, "o{i}" the file it
// replaced, moved aside, or "c{i}" a copy of it when it was written in place ("t{i}" while the
// copy is made); "link" the new link file and "old-link" the one it replaced; the journal records
// the take once all that comes down has arrived.
constexpr const char* kJournalName = "pull.json";
constexpr const char* kNewLinkName = "link";
constexpr const char* kOldLinkName = "old-link";
constexpr std::uint64_t kJournalLimit = 64ull << 20;

std::string arrived_name(std::size_t i) { return "n" + std::to_string(i); }
std::string replaced_name(std::size_t i) { return "o" + std::to_string(i); }
std::string copied_name(std::size_t i) { return "c" + std::to_string(i); }

struct Journal {
  std::vector<std::vector<std::string>> files;  // each file's path, in parts
  std::optional<std::int64_t> last_synced_at;   // what the replaced files are judged against
  std::int64_t written_by = 0;                  // every arrived file was written by then (ms)
};

std::string joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const auto& part : parts) path += (path.empty() ? "" : "/") + part;
  return path;
}

std::string journal_text(const Journal& journal) {
  Json files = Json::array();
  for (const auto& parts : journal.files) files.push_back(parts);
  Json last = journal.last_synced_at ? Json(*journal.last_synced_at) : Json(nullptr);
  return to_json_text(Json{{"files", files}, {"lastSyncedAt", last}, {"writtenBy", journal.written_by}});
}

// A part of a recorded path that names an entry of its folder, nothing more.
bool plain_name(const Json& part) {
  if (!part.is_string()) return false;
  const std::string& name = part.get_ref<const std::string&>();
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && !is_kept_out_of_sync(name);
}

std::optional<Journal> read_journal(const platform::Folder& staging) {
  auto text = platform::read_whole_file(staging, kJournalName, {kJournalLimit, platform::Links::DoNotFollow});
  if (!text) return std::nullopt;
  auto parsed = parse_json(*text);
  if (!parsed || !parsed->value.is_object()) return std::nullopt;
  const Json& value = parsed->value;
  Journal journal;
  auto files = value.find("files");
  auto written_by = integer_member(value, "writtenBy");
  if (files == value.end() || !files->is_array() || !written_by) return std::nullopt;
  journal.written_by = *written_by;
  for (const auto& parts : *files) {
    if (!parts.is_array() || parts.empty()) return std::nullopt;
    std::vector<std::string> path;
    for (const auto& part : parts) {
      if (!plain_name(part)) return std::nullopt;
      path.push_back(part.get<std::string>());
    }
    journal.files.push_back(std::move(path));
  }
  if (auto last = value.find("lastSyncedAt"); last != value.end() && !last->is_null()) {
    journal.last_synced_at = integer_member(value, "lastSyncedAt");
    if (!journal.last_synced_at) return std::nullopt;
  }
  return journal;
}

bool exists(const platform::Folder& folder, const std::string& name) {
  return platform::entry_info(folder, name, platform::Links::DoNotFollow).ok();
}

// Whether everything in the staging folder is ours, so that it may be thrown away: the names
// above and the journal's temporary. A folder of that name the user made stays untouched.
bool holds_only_ours(const platform::Folder& staging) {
  auto entries = platform::list_folder(staging);
  if (!entries) return false;
  for (const auto& entry : *entries) {
    const std::string& name = entry.name;
    const bool numbered = name.size() > 1 && std::string_view("noct").find(name[0]) != std::string_view::npos &&
                          name.find_first_not_of("0123456789", 1) == std::string::npos;
    if (!numbered && name != kJournalName && name != kNewLinkName && name != kOldLinkName &&
        !platform::is_write_temporary(name))
      return false;
  }
  return true;
}

// Throws the staging folder away with whatever is left in it.
void discard(const platform::Folder& root) {
  (void)platform::remove_tree(root, kPullStagingName);
  (void)platform::flush_to_disk(root);
}

// Opens the folder that holds the file `parts` below `folder`, one name at a time, never
// through a link. With `created`, missing folders are made and recorded there ("a", "a/b").
Result<platform::Folder> open_parent(const fs::path& folder, const std::vector<std::string>& parts,
                                     std::vector<std::string>* created) {
  auto at = platform::open_folder_at(folder);
  if (!at) return at;
  std::string relative;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    relative += (relative.empty() ? "" : "/") + parts[i];
    const bool existed = exists(*at, parts[i]);
    auto next = platform::open_subfolder(*at, parts[i], created != nullptr);
    if (!next) return next;
    if (!existed && created) created->push_back(relative);
    at = std::move(next);
  }
  return at;
}

// The moves of one take, from the staging folder into their places, and their undoing.
struct Moves {
  const fs::path& folder;
  const platform::Folder& staging;
  const Journal& journal;
  std::vector<std::string>* created;  // folders made on the way (removed again when undone)
  std::vector<std::size_t> placed;    // files in their places, in the order they went there
};

// Why a take stopped: an edit made here (the file), or an error.
struct Stop {
  std::optional<std::string> changed_here;
  Error error;
};

// Writes a new file into the staging folder and puts it on the disk.
Status write_staged(const platform::Folder& staging, const std::string& name, std::string_view bytes,
                    std::optional<std::uint32_t> permissions) {
  auto out = platform::create_new_file(staging, name, permissions.value_or(0666));
  if (!out) return std::move(out).take_error();
  if (permissions)
    if (auto kept = platform::set_permissions(*out, *permissions); !kept) return kept;
  if (auto written = platform::write_all(*out, bytes); !written) return written;
  return platform::flush_to_disk(*out);
}

std::int64_t millis_of(const platform::FileTime& time) { return time.seconds * 1000 + time.nanoseconds / 1'000'000; }

// Why the file found in a place may not be replaced, or nothing: a folder, a link or anything
// but a file; a file written here since the last sync; a read-only one.
std::optional<Stop> refusal_of(const Moves& moves, const platform::EntryInfo& found, bool writable,
                               const std::string& path) {
  if (found.kind == platform::EntryKind::Folder) return Stop{{}, cannot_write(path, "the project has a folder " + path)};
  if (found.kind != platform::EntryKind::File) return Stop{{}, err("Refusing unsafe path from server: " + path)};
  if (moves.journal.last_synced_at && written_since_sync(found, *moves.journal.last_synced_at)) return Stop{path, {}};
  if (!writable) return Stop{{}, cannot_write(path, "it is read-only")};
  return std::nullopt;
}

// The file `name` holds one of `texts`; judged where it is, right before it is written over.
Status holds_one_of(const platform::Folder& parent, const std::string& name, std::initializer_list<const std::string*> texts) {
  auto now = platform::read_whole_file(parent, name, {platform::kNoSizeLimit, platform::Links::DoNotFollow});
  if (now)
    for (const std::string* text : texts)
      if (*now == *text) return ok_status();
  return err("changed here");
}

// Writes the copy of a file written in place back over it, with the file's earlier time. Once
// the take had written it (`written_by_take`), only while the file still holds what the take
// wrote there: not written since (its time), and right before the write the very text judged
// then. A file saved since is newer than both, and stays.
void restore_copy(const Moves& moves, std::size_t i, const platform::Folder& parent, const std::string& name,
                  bool written_by_take) {
  const std::string copied = copied_name(i);
  const platform::ReadOptions whole{platform::kNoSizeLimit, platform::Links::DoNotFollow};
  auto old = platform::read_whole_file(moves.staging, copied, whole);
  auto info = platform::entry_info(moves.staging, copied, platform::Links::DoNotFollow);
  if (!old || !info) return;
  std::string judged;
  if (written_by_take) {
    auto now = platform::entry_info(parent, name, platform::Links::DoNotFollow);
    if (!now || now->kind != platform::EntryKind::File || written_since_sync(*now, moves.journal.written_by)) return;
    auto text = platform::read_whole_file(parent, name, whole);
    if (!text) return;
    judged = std::move(*text);
  }
  const auto unchanged = [&]() -> Status {
    return written_by_take ? holds_one_of(parent, name, {&judged}) : ok_status();
  };
  if (platform::replace_file_atomically(parent, name, *old, unchanged))
    (void)platform::set_modified_time(parent, name, millis_of(info->modified));
}

// Writes the file that came down over the file `name` itself, so that every other name of that
// file shows it too, and gives it the take's time, as if it had been moved in. Right before the
// first byte the file must still hold the copy kept aside (or, for a take resumed after a crash,
// already what came down): a save made since is never written over, and answers `changed_here`.
Status write_in_place(const Moves& moves, std::size_t i, const platform::Folder& parent, const std::string& name,
                      bool& changed_here) {
  const platform::ReadOptions whole{platform::kNoSizeLimit, platform::Links::DoNotFollow};
  auto bytes = platform::read_whole_file(moves.staging, arrived_name(i), whole);
  if (!bytes) return bytes.failure();
  auto kept = platform::read_whole_file(moves.staging, copied_name(i), whole);
  if (!kept) return kept.failure();
  const auto unchanged = [&] { return holds_one_of(parent, name, {&*kept, &*bytes}); };
  if (auto written = platform::replace_file_atomically(parent, name, *bytes, unchanged); !written) {
    changed_here = written.failure().fault == platform::WriteFault::Declined;
    return written.failure();
  }
  if (auto dated = platform::set_modified_time(parent, name, moves.journal.written_by); !dated) return dated;
  return platform::remove_entry(moves.staging, arrived_name(i));
}

// Judges the file `name` where it is, copies it aside ("c{i}"), and then writes the file that
// came down over it in place.
std::optional<Stop> place_in_place(Moves& moves, std::size_t i, const platform::Folder& parent, const std::string& name,
                                   const std::string& path) {
  const std::string copied = copied_name(i);
  if (!exists(moves.staging, copied)) {
    auto found = platform::entry_info(parent, name, platform::Links::DoNotFollow);
    if (!found) return Stop{{}, cannot_write(path, found.failure())};
    if (auto refused = refusal_of(moves, *found, platform::may_write(parent, name), path)) return refused;
    auto old = platform::read_whole_file(parent, name, {platform::kNoSizeLimit, platform::Links::DoNotFollow});
    if (!old) return Stop{{}, cannot_write(path, old.failure())};
    // The copy keeps the file's time too: put back, it is still what the last sync left. It gets
    // its name only once whole, since that name says the file may now be written over.
    const std::string copying = "t" + std::to_string(i);
    (void)platform::remove_entry(moves.staging, copying);
    auto kept = write_staged(moves.staging, copying, *old, found->permissions);
    if (kept) kept = platform::set_modified_time(moves.staging, copying, millis_of(found->modified));
    if (kept) {
      auto named = platform::move_without_replacing(moves.staging, copying, moves.staging, copied);
      if (!named) kept = named.failure();
    }
    if (!kept) return Stop{{}, cannot_write(path, kept.failure())};
  }
  bool changed_here = false;
  if (auto written = write_in_place(moves, i, parent, name, changed_here); !written) {
    if (changed_here) return Stop{path, {}};
    restore_copy(moves, i, parent, name, false);
    return Stop{{}, cannot_write(path, written.failure())};
  }
  moves.placed.push_back(i);
  return std::nullopt;
}

// Puts file `i` in its place. The file there is moved aside first and judged as it is then,
// when nothing can change it any more; when it may not be replaced it goes back at once. A file
// with other hard links, or in a folder that takes no new entry, is written in place instead.
std::optional<Stop> place(Moves& moves, std::size_t i) {
  const auto& parts = moves.journal.files[i];
  const std::string path = joined(parts);
  const std::string& name = parts.back();
  const std::string arrived = arrived_name(i), replaced = replaced_name(i);
  if (!exists(moves.staging, arrived)) {  // in place before the take was cut off
    moves.placed.push_back(i);
    return std::nullopt;
  }
  auto parent = open_parent(moves.folder, parts, moves.created);
  if (!parent) return Stop{{}, cannot_write(path, parent.failure())};
  if (exists(moves.staging, copied_name(i))) return place_in_place(moves, i, *parent, name, path);

  if (!exists(moves.staging, replaced)) {
    if (platform::name_count(*parent, name) > 1) return place_in_place(moves, i, *parent, name, path);
    auto aside = platform::move_without_replacing(*parent, name, moves.staging, replaced);
    if (!aside && aside.failure().fault == platform::MoveFault::Refused)
      return place_in_place(moves, i, *parent, name, path);
    if (!aside && aside.failure().fault != platform::MoveFault::Missing) return Stop{{}, cannot_write(path, aside.failure())};
  }
  if (auto found = platform::entry_info(moves.staging, replaced, platform::Links::DoNotFollow)) {
    if (auto refused = refusal_of(moves, *found, platform::may_write(moves.staging, replaced), path)) {
      (void)platform::move_without_replacing(moves.staging, replaced, *parent, name);
      return refused;
    }
  }
  auto in = platform::move_without_replacing(moves.staging, arrived, *parent, name);
  if (!in) {
    // A file saved there since it was moved aside is newer than both: it stays.
    if (in.failure().fault == platform::MoveFault::Taken) return Stop{path, {}};
    (void)platform::move_without_replacing(moves.staging, replaced, *parent, name);
    return Stop{{}, cannot_write(path, in.failure())};
  }
  moves.placed.push_back(i);
  return std::nullopt;
}

// Puts back every replaced file, last placed first. A file saved over one of ours since it was
// moved in is newer than both and stays.
void undo(Moves& moves) {
  for (auto it = moves.placed.rbegin(); it != moves.placed.rend(); ++it) {
    const auto& parts = moves.journal.files[*it];
    auto parent = open_parent(moves.folder, parts, nullptr);
    if (!parent) continue;
    const std::string& name = parts.back();
    if (exists(moves.staging, copied_name(*it))) {
      restore_copy(moves, *it, *parent, name, true);
      continue;
    }
    auto info = platform::entry_info(*parent, name, platform::Links::DoNotFollow);
    if (info && info->kind == platform::EntryKind::File && !written_since_sync(*info, moves.journal.written_by))
      (void)platform::move_without_replacing(*parent, name, moves.staging, arrived_name(*it));
    if (exists(moves.staging, replaced_name(*it)))
      (void)platform::move_without_replacing(moves.staging, replaced_name(*it), *parent, name);
  }
  moves.placed.clear();
  if (!moves.created) return;
  for (auto it = moves.created->rbegin(); it != moves.created->rend(); ++it) {
    const fs::path made = moves.folder / *it;
    if (auto above = platform::open_folder_beneath(moves.folder, made.parent_path(), false))
      platform::remove_folder_if_empty(*above, made.filename().string());
  }
}

// Moves the new link into its place, the old one aside first; a link that cannot go there
// leaves the old one where it was.
std::optional<Stop> place_link(const Moves& moves, const platform::Folder& root) {
  if (!exists(moves.staging, kNewLinkName)) return std::nullopt;  // none, or in place before a cut-off
  const auto unsaved = [](const Error& why) { return Stop{{}, sync_state_unsaved(why)}; };
  if (!exists(moves.staging, kOldLinkName)) {
    auto aside = platform::move_without_replacing(root, kCloudLinkFileName, moves.staging, kOldLinkName);
    if (!aside && aside.failure().fault != platform::MoveFault::Missing) return unsaved(aside.failure());
  }
  auto in = platform::move_without_replacing(moves.staging, kNewLinkName, root, kCloudLinkFileName);
  if (!in) {
    (void)platform::move_without_replacing(moves.staging, kOldLinkName, root, kCloudLinkFileName);
    return unsaved(in.failure());
  }
  return std::nullopt;
}

// Moves every file in, then the link; on the first file that may not be replaced, or a link
// that cannot be put in place, undoes the moves. The staging folder goes either way.
Result<TakeOutcome> commit(Moves& moves, const platform::Folder& root) {
  const auto stopped = [&](Stop stop) -> Result<TakeOutcome> {
    undo(moves);
    discard(root);
    if (stop.changed_here) return TakeOutcome{0, stop.changed_here};
    return stop.error;
  };
  for (std::size_t i = 0; i < moves.journal.files.size(); ++i)
    if (auto stop = place(moves, i)) return stopped(std::move(*stop));
  if (auto stop = place_link(moves, root)) return stopped(std::move(*stop));
  discard(root);
  return TakeOutcome{moves.journal.files.size(), std::nullopt};
}

// Writes one file that came down into the staging folder, with the permissions of the file it
// will replace.
Status stage(const fs::path& folder, const platform::Folder& staging, std::size_t i, const CheckedFile& file) {
  fs::path target = folder;
  for (const auto& part : file.parts) target /= part;
  auto existing = platform::entry_info(target, platform::Links::DoNotFollow);
  std::optional<std::uint32_t> permissions;
  if (existing && existing->kind == platform::EntryKind::File) permissions = existing->permissions;
  return write_staged(staging, arrived_name(i), file.bytes, permissions);
}

// The files to put in place: one per path, the last of the list where a path comes twice
// ("a//b.tex" and "a/b.tex"), as writing them in turn would leave it.
std::vector<const CheckedFile*> one_per_path(const std::vector<CheckedFile>& checked) {
  std::vector<const CheckedFile*> kept;
  std::map<std::string, std::size_t> at;
  for (const auto& file : checked) {
    auto [it, added] = at.emplace(joined(file.parts), kept.size());
    if (added) kept.push_back(&file);
    else kept[it->second] = &file;
  }
  return kept;
}

// A folder this process may not write takes no staging folder and no move: its files are
// written over where they are, as a save writes them, once all of them have been checked, and
// the link last. Cut off, such a take cannot be finished or undone.
Result<TakeOutcome> take_into_closed_folder(const fs::path& folder, const std::vector<const CheckedFile*>& files,
                                            const TakeRules& rules, std::size_t count) {
  if (rules.last_synced_at)
    if (auto changed = first_change_since(folder, *rules.last_synced_at)) return TakeOutcome{0, changed};
  for (const CheckedFile* file : files) {
    fs::path target = folder;
    for (const auto& part : file->parts) target /= part;
    if (auto written = platform::replace_file_atomically(target, file->bytes); !written)
      return cannot_write(joined(file->parts), written.failure());
  }
  if (rules.link) {
    CloudLink link = *rules.link;
    link.synced_at = platform::file_clock_boundary_millis();
    if (auto saved = write_cloud_link(folder, link); !saved) return std::move(saved).take_error();
  }
  return TakeOutcome{count, std::nullopt};
}

// What `finish_cut_off_take` does, for a caller that holds the folder's claim.
void finish_claimed(const fs::path& folder) {
  auto root = platform::open_folder_at(folder);
  if (!root) return;
  auto info = platform::entry_info(*root, kPullStagingName, platform::Links::DoNotFollow);
  if (!info || info->kind != platform::EntryKind::Folder) return;
  auto staging = platform::open_subfolder(*root, kPullStagingName, false);
  if (!staging || !holds_only_ours(*staging)) return;
  auto journal = read_journal(*staging);
  if (!journal) return discard(*root);  // cut off before everything had arrived
  std::vector<std::string> created;
  Moves moves{folder, *staging, *journal, &created, {}};
  (void)commit(moves, *root);
}

std::mutex claims_mutex;
std::set<std::string> claimed_folders;

std::string claim_key(const fs::path& folder) {
  if (auto real = platform::real_path(folder)) return real->string();
  if (auto above = platform::real_path(folder.parent_path())) return (*above / folder.filename()).string();
  return folder.lexically_normal().string();
}

}  // namespace

FolderClaim::FolderClaim(const fs::path& folder, std::string_view kind)
    : key_(std::string(kind) + ":" + claim_key(folder)) {
  std::lock_guard lock(claims_mutex);
  held_ = claimed_folders.insert(key_).second;
}

FolderClaim::~FolderClaim() {
  if (!held_) return;
  std::lock_guard lock(claims_mutex);
  claimed_folders.erase(key_);
}

void finish_cut_off_take(const fs::path& folder) {
  FolderClaim claim(folder, kTakeClaim);
  if (claim.held()) finish_claimed(folder);
}

Result<TakeOutcome> take_server_files(const fs::path& folder, const std::vector<WireFile>& files, const TakeRules& rules) {
  auto checked = check_server_files(folder, files);
  if (!checked) return std::move(checked).take_error();
  FolderClaim claim(folder, kTakeClaim);
  if (!claim.held()) return err("Cannot write into the project folder: another download into it is still running");
  finish_claimed(folder);

  const auto files_to_place = one_per_path(*checked);
  if (!platform::may_write(folder)) return take_into_closed_folder(folder, files_to_place, rules, files.size());
  auto root = platform::open_folder_at(folder);
  if (!root) return cannot_write_folder(root.failure());
  if (exists(*root, kPullStagingName))
    return err("Cannot write into the project folder: " + std::string(kPullStagingName) + " is in the way");
  auto staging = platform::open_subfolder(*root, kPullStagingName, true);
  if (!staging) return cannot_write_folder(staging.failure());

  Journal journal;
  journal.last_synced_at = rules.last_synced_at;
  for (std::size_t i = 0; i < files_to_place.size(); ++i) {
    const CheckedFile& file = *files_to_place[i];
    journal.files.push_back(file.parts);
    if (auto staged = stage(folder, *staging, i, file); !staged) {
      discard(*root);
      return cannot_write(file.sent_path, staged.failure());
    }
  }
  (void)platform::flush_to_disk(*staging);
  // Every file written from now on carries a later time: a save made after this moment counts
  // as a change here once the link is in place, and one made before it is found just below.
  journal.written_by = platform::file_clock_boundary_millis();
  if (rules.last_synced_at)
    if (auto changed = first_change_since(folder, *rules.last_synced_at)) {
      discard(*root);
      return TakeOutcome{0, changed};
    }
  const auto unsaved = [&](const Error& why) -> Result<TakeOutcome> {
    discard(*root);
    return sync_state_unsaved(why);
  };
  if (rules.link) {
    CloudLink link = *rules.link;
    link.synced_at = journal.written_by;
    if (auto staged = write_staged(*staging, kNewLinkName, cloud_link_text(link), std::nullopt); !staged)
      return unsaved(staged.failure());
  }
  if (auto recorded = platform::replace_file_atomically(*staging, kJournalName, journal_text(journal)); !recorded)
    return unsaved(recorded.failure());
  std::vector<std::string> created;
  Moves moves{folder, *staging, journal, &created, {}};
  auto taken = commit(moves, *root);
  if (taken && !taken->changed_here) taken->count = files.size();
  return taken;
}

Result<std::size_t> write_server_files(const fs::path& folder, const std::vector<WireFile>& files) {
  auto taken = take_server_files(folder, files, {});
  if (!taken) return std::move(taken).take_error();
  return taken->count;
}

}  // namespace vellora
