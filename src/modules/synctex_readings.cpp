#include "modules/synctex_readings.h"

#include <algorithm>
#include <utility>

#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

constexpr const char* kCorrupt = "Corrupt SyncTeX data: ";

SyncTexError reading_error(std::string message, bool reading = false) {
  SyncTexError error;
  error.message = std::move(message);
  error.reading = reading;
  return error;
}

}  // namespace

std::optional<SyncTexReadings::Stamp> SyncTexReadings::stamp_of(const fs::path& file) {
  auto info = platform::entry_info(file, platform::Links::Follow);
  if (!info || info->kind != platform::EntryKind::File) return std::nullopt;
  return Stamp{info->size, info->modified.seconds, info->modified.nanoseconds};
}

std::optional<SyncTexReadings::Entry> SyncTexReadings::find(const fs::path& file, const Stamp& stamp) {
  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_)
    if (entry.file == file && entry.stamp == stamp) return entry;
  return std::nullopt;
}

void SyncTexReadings::remember(Entry entry, const std::optional<Stamp>& before) {
  if (!before || stamp_of(entry.file) != before) return;
  entry.stamp = *before;
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& kept) { return kept.file == entry.file; });
  if (entries_.size() == kKept) entries_.pop_front();
  entries_.push_back(std::move(entry));
}

void SyncTexReadings::remember_reading(const fs::path& file, const std::optional<Stamp>& before,
                                       const SyncTexReading& reading, Size size) {
  Entry entry{file, {}, std::nullopt, size, nullptr};
  if (reading.stopped_large) entry.size = Size::Large;
  else if (!reading.data && reading.data.error().starts_with(kCorrupt)) entry.refusal = reading.data.error();
  else if (!reading.data) return;  // a file that could not be read may be read later
  remember(std::move(entry), before);
}

SyncTexReadings::Verdict SyncTexReadings::judge(const fs::path& pdf) {
  const fs::path file = synctex_file_of(pdf);
  const auto before = stamp_of(file);
  if (before)
    if (auto entry = find(file, *before)) return Verdict{entry->size, entry->refusal};
  SyncTexNeeds none;
  none.no_records = true;
  const SyncTexReading reading = read_synctex_file(file, none, true);
  remember_reading(file, before, reading);
  if (reading.stopped_large) return Verdict{Size::Large, std::nullopt};
  if (!reading.data) return Verdict{Size::Small, reading.data.error()};
  return Verdict{Size::Small, std::nullopt};
}

Result<SyncTexSearchData, SyncTexError> SyncTexReadings::data_for(const fs::path& pdf, const SyncTexNeeds& needs,
                                                                  bool wait_for_whole) {
  const fs::path file = synctex_file_of(pdf);
  const auto before = stamp_of(file);
  if (before)
    if (auto entry = find(file, *before)) {
      if (entry->refusal) return reading_error(*entry->refusal);
      if (entry->size == Size::Large) return whole_of(pdf, file, wait_for_whole);
    }
  // A small file, or one not judged yet: read for this search, unless it proves large.
  SyncTexReading reading = read_synctex_file(file, needs, true);
  remember_reading(file, before, reading);
  if (reading.stopped_large) return whole_of(pdf, file, wait_for_whole);
  if (!reading.data) return reading_error(reading.data.error());
  return SyncTexSearchData{nullptr, std::move(reading.data).value()};
}

Result<SyncTexSearchData, SyncTexError> SyncTexReadings::whole_of(const fs::path& pdf, const fs::path& file,
                                                                  bool wait) {
  auto kept = [&]() -> std::optional<Result<SyncTexSearchData, SyncTexError>> {
    const auto stamp = stamp_of(file);
    const auto entry = stamp ? find(file, *stamp) : std::nullopt;
    if (entry && entry->refusal) return reading_error(*entry->refusal);
    if (entry && entry->whole) return SyncTexSearchData{entry->whole, {}};
    return std::nullopt;
  };
  if (auto found = kept()) return std::move(*found);
  if (!wait) return reading_error("The SyncTeX data is being read", true);

  std::unique_lock reading_lock(whole_reading_);
  if (auto found = kept()) return std::move(*found);  // read by the search this one waited for
  // The data kept of another file goes before this one is read, so the two are never held at once
  // (but by a search still running on the other).
  {
    std::lock_guard lock(mutex_);
    for (auto& entry : entries_) entry.whole.reset();
  }
  const auto before = stamp_of(file);
  // A file past our bounds is refused by a reading that keeps nothing, at a tenth of the time and
  // memory of one that keeps every record up to the budget (490 MB of the shortest records: 0.1 s
  // and 16 MB against 0.75 s and 465 MB).
  SyncTexNeeds none;
  none.no_records = true;
  if (SyncTexReading judged = read_synctex_file(file, none, false); !judged.data) {
    remember_reading(file, before, judged, Size::Large);
    return reading_error(judged.data.error());
  }
  SyncTexReading reading = read_synctex_file(file, SyncTexNeeds{}, false);
  if (!reading.data) {
    remember_reading(file, before, reading, Size::Large);
    return reading_error(reading.data.error());
  }
  auto whole = std::make_shared<SyncTexWhole>();
  whole->data = std::move(reading.data).value();
  whole->inputs = SyncTexInputIndex(whole->data, pdf.parent_path());
  // Kept as large whatever it proved to be (a build may have rewritten it meanwhile): this
  // version was read whole, which is what later searches need.
  remember(Entry{file, {}, std::nullopt, Size::Large, whole}, before);
  return SyncTexSearchData{std::move(whole), {}};
}

}  // namespace vellora
