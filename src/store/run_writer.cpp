// Writing a run to the spill file.
#include "store/run_writer.hpp"

#include <cstring>
#include <utility>

namespace zrk_tm_temp {

// Puts must come in time order: first_ and last_ are just the first and latest timestamps given,
// never compared.
Status RunWriter::put(const StoredReading& reading, std::string_view date,
                      std::string_view time) {
  if (count_++ == 0) first_ = reading.timestamp;
  last_ = reading.timestamp;
  StoredReading record = reading;
  if ((reading.code & kStoredTexts) == 0) return put_bytes(&record, sizeof record);
  // The code's offset pointed into the texts in memory and means nothing on disk, where the entry
  // directly follows its record; only the flag is kept.
  record.code = kStoredTexts;
  const auto header = text_entry_header(date, time);
  if (Status s = put_bytes(&record, sizeof record); !s.ok()) return s;
  if (Status s = put_bytes(header.data(), header.size()); !s.ok()) return s;
  if (Status s = put_bytes(date.data(), date.size()); !s.ok()) return s;
  return put_bytes(time.data(), time.size());
}

Status RunWriter::finish(Run& run) {
  // The flush must precede the copies below, as write() alone sets offset_ and bytes_.
  if (Status s = flush(); !s.ok()) return s;
  run = Run{};
  run.on_disk = true;
  run.sorted = true;
  run.offset = offset_;
  run.bytes = bytes_;
  run.count = count_;
  run.first = first_;
  run.last = last_;
  return Status();
}

Status RunWriter::put_bytes(const void* bytes, std::size_t size) {
  if (size > buffer_.size() - used_) {
    if (Status s = flush(); !s.ok()) return s;
    if (size > buffer_.size()) {
      return write(std::string_view(static_cast<const char*>(bytes), size));
    }
  }
  std::memcpy(buffer_.data() + used_, bytes, size);
  used_ += size;
  return Status();
}

Status RunWriter::flush() {
  return write(std::string_view(buffer_.data(), std::exchange(used_, 0)));
}

Status RunWriter::write(std::string_view bytes) {
  if (bytes.empty()) return Status();
  std::uint64_t at = 0;
  if (Status s = spill_.append(bytes, at); !s.ok()) return s;
  // Only the first block's place is kept and bytes_ counts on from it, so nothing else may be
  // appended to the spill file between a run's blocks.
  if (bytes_ == 0) offset_ = at;
  bytes_ += bytes.size();
  return Status();
}

}  // namespace zrk_tm_temp
