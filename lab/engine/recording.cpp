#include "lab/engine/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <xxhash.h>
#include <zlib.h>

namespace {

constexpr char kMagic[8] = {'V', 'L', 'D', 'R', 'K', 'R', 'E', 'C'};

class ByteWriter {
public:
    void Bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), p, p + size);
    }
    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v) { Little(v, 2); }
    void U32(std::uint32_t v) { Little(v, 4); }
    void U64(std::uint64_t v) { Little(v, 8); }
    void VarUint(std::uint32_t v) {
        while (v >= 0x80) {
            out_.push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<std::uint8_t>(v));
    }
    void Text(const std::string& s) {
        const std::size_t size = std::min<std::size_t>(s.size(), 0xFFFF);
        U16(static_cast<std::uint16_t>(size));
        Bytes(s.data(), size);
    }
    std::vector<std::uint8_t>& Out() { return out_; }

private:
    void Little(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> out_;
};

// Every read checks the bytes left; the first failure names what was being
// read and every later read fails too.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Failed() const { return !what_.empty(); }
    const std::string& What() const { return what_; }
    std::size_t Left() const { return size_ - at_; }
    std::size_t At() const { return at_; }

    bool Bytes(void* out, std::size_t size, const char* what) {
        if (!Need(size, what)) return false;
        std::memcpy(out, data_ + at_, size);
        at_ += size;
        return true;
    }
    const std::uint8_t* Take(std::size_t size, const char* what) {
        if (!Need(size, what)) return nullptr;
        const std::uint8_t* p = data_ + at_;
        at_ += size;
        return p;
    }
    std::uint8_t U8(const char* what) { return static_cast<std::uint8_t>(Little(1, what)); }
    std::uint16_t U16(const char* what) { return static_cast<std::uint16_t>(Little(2, what)); }
    std::uint32_t U32(const char* what) { return static_cast<std::uint32_t>(Little(4, what)); }
    std::uint64_t U64(const char* what) { return Little(8, what); }
    std::uint32_t VarUint(const char* what) {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const std::uint8_t byte = U8(what);
            if (Failed()) return 0;
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                if (value > 0xFFFFFFFFu) break;
                return static_cast<std::uint32_t>(value);
            }
        }
        Fail(std::string("malformed ") + what);
        return 0;
    }
    std::string Text(const char* what) {
        const std::uint16_t size = U16(what);
        const std::uint8_t* p = Take(size, what);
        return p ? std::string(reinterpret_cast<const char*>(p), size) : std::string();
    }
    void Fail(const std::string& what) {
        if (what_.empty()) what_ = what;
    }

private:
    bool Need(std::size_t size, const char* what) {
        if (Failed()) return false;
        if (size > size_ - at_) {
            Fail(std::string("truncated in the ") + what);
            return false;
        }
        return true;
    }
    std::uint64_t Little(int bytes, const char* what) {
        if (!Need(static_cast<std::size_t>(bytes), what)) return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(data_[at_ + i]) << (8 * i);
        at_ += static_cast<std::size_t>(bytes);
        return v;
    }
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::string what_;
};

// A snapshot as one run of values: the four group sizes, then the groups.
std::vector<std::int32_t> Flatten(const StateSnapshot& snapshot) {
    std::vector<std::int32_t> flat;
    std::size_t total = kStateGroupCount;
    for (const auto& group : snapshot.groups) total += group.size();
    flat.reserve(total);
    for (const auto& group : snapshot.groups) flat.push_back(static_cast<std::int32_t>(group.size()));
    for (const auto& group : snapshot.groups) flat.insert(flat.end(), group.begin(), group.end());
    return flat;
}

bool Unflatten(const std::vector<std::int32_t>& flat, StateSnapshot* snapshot) {
    if (flat.size() < kStateGroupCount) return false;
    std::size_t at = kStateGroupCount;
    for (int g = 0; g < kStateGroupCount; ++g) {
        if (flat[static_cast<std::size_t>(g)] < 0) return false;
        const auto size = static_cast<std::size_t>(flat[static_cast<std::size_t>(g)]);
        if (size > flat.size() - at) return false;
        snapshot->groups[g].assign(flat.begin() + static_cast<std::ptrdiff_t>(at),
                                   flat.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return at == flat.size();
}

// A row is stored as its difference from the row before, value by value
// (wrapping, as unsigned 32-bit arithmetic): a shot moving at a steady speed
// differs by the same amount at each checkpoint, which zlib packs well.
void SubtractRow(std::vector<std::int32_t>* values, const std::vector<std::int32_t>& reference) {
    const std::size_t shared = std::min(values->size(), reference.size());
    for (std::size_t i = 0; i < shared; ++i) {
        (*values)[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>((*values)[i]) -
                                                 static_cast<std::uint32_t>(reference[i]));
    }
}

void AddRow(std::vector<std::int32_t>* values, const std::vector<std::int32_t>& reference) {
    const std::size_t shared = std::min(values->size(), reference.size());
    for (std::size_t i = 0; i < shared; ++i) {
        (*values)[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>((*values)[i]) +
                                                 static_cast<std::uint32_t>(reference[i]));
    }
}

}  // namespace

std::vector<std::uint32_t> CheckpointFrames(std::uint32_t frames, std::uint32_t interval) {
    std::vector<std::uint32_t> result;
    if (interval == 0) return result;
    for (std::uint32_t f = interval; f <= frames && f >= interval; f += interval) {
        result.push_back(f);
        if (f > 0xFFFFFFFFu - interval) break;
    }
    if (frames > 0 && frames % interval != 0) result.push_back(frames);
    return result;
}

void RecordingAddCheckpoint(Recording* recording, std::uint32_t frame,
                            const StateSnapshot& snapshot) {
    recording->checkpoints.push_back(RecordingCheckpoint{frame, HashSnapshot(snapshot)});
    std::vector<std::int32_t> flat = Flatten(snapshot);
    std::vector<std::int32_t> delta = flat;
    SubtractRow(&delta, recording->lastSnapshot);
    recording->lastSnapshot = std::move(flat);
    const uLong rawSize = static_cast<uLong>(delta.size() * sizeof(std::int32_t));
    // Four bytes of value count, then the zlib stream.
    std::vector<std::uint8_t> block(4 + compressBound(rawSize));
    const auto count = static_cast<std::uint32_t>(delta.size());
    for (int b = 0; b < 4; ++b) block[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(count >> (8 * b));
    uLongf packed = static_cast<uLongf>(block.size() - 4);
    compress2(block.data() + 4, &packed, reinterpret_cast<const Bytef*>(delta.data()), rawSize,
              Z_DEFAULT_COMPRESSION);
    block.resize(4 + packed);
    recording->snapshotBlocks.push_back(std::move(block));
}

bool RecordingSnapshotAt(const Recording& recording, std::size_t index, StateSnapshot* snapshot,
                         std::string* error) {
    if (index >= recording.snapshotBlocks.size()) {
        *error = "the recording keeps no values for this checkpoint";
        return false;
    }
    std::vector<std::int32_t> values;
    for (std::size_t i = 0; i <= index; ++i) {
        const std::vector<std::uint8_t>& block = recording.snapshotBlocks[i];
        // The block's first four bytes hold its value count.
        if (block.size() < 4) {
            *error = "checkpoint values " + std::to_string(i) + " are damaged";
            return false;
        }
        std::uint32_t count = 0;
        for (int b = 0; b < 4; ++b) count |= static_cast<std::uint32_t>(block[b]) << (8 * b);
        if (count > kRecordingMaxSnapshotValues) {
            *error = "checkpoint values " + std::to_string(i) + " are damaged";
            return false;
        }
        std::vector<std::int32_t> delta(count);
        uLongf rawSize = static_cast<uLongf>(count * sizeof(std::int32_t));
        const int status = uncompress(reinterpret_cast<Bytef*>(delta.data()), &rawSize,
                                      block.data() + 4, static_cast<uLong>(block.size() - 4));
        if (status != Z_OK || rawSize != count * sizeof(std::int32_t)) {
            *error = "checkpoint values " + std::to_string(i) + " are damaged";
            return false;
        }
        AddRow(&delta, values);
        values = std::move(delta);
    }
    if (!Unflatten(values, snapshot)) {
        *error = "checkpoint values " + std::to_string(index) + " are damaged";
        return false;
    }
    return true;
}

std::uint32_t RecordingCheckedFrames(const Recording& recording) {
    return std::min<std::uint32_t>(recording.checkedFrames, static_cast<std::uint32_t>(recording.input.size()));
}

std::vector<std::uint8_t> EncodeRecording(const Recording& recording) {
    const std::uint32_t checked = RecordingCheckedFrames(recording);
    const bool partly = checked < recording.input.size();
    ByteWriter w;
    w.Bytes(kMagic, sizeof kMagic);
    w.U32(partly ? 2 : 1);
    w.Text(recording.labVersion);
    w.Text(recording.bossName);
    w.U64(recording.bossDigest.high);
    w.U64(recording.bossDigest.low);
    w.U32(static_cast<std::uint32_t>(recording.input.size()));
    w.U32(recording.checkpointInterval);
    if (partly) w.U32(checked);

    // The input as runs of one pad value.
    std::vector<std::pair<std::uint8_t, std::uint32_t>> runs;
    for (std::uint8_t pad : recording.input) {
        if (!runs.empty() && runs.back().first == pad) {
            ++runs.back().second;
        } else {
            runs.emplace_back(pad, 1);
        }
    }
    w.U32(static_cast<std::uint32_t>(runs.size()));
    for (const auto& [pad, length] : runs) {
        w.U8(pad);
        w.VarUint(length);
    }

    w.U32(static_cast<std::uint32_t>(recording.checkpoints.size()));
    for (const RecordingCheckpoint& checkpoint : recording.checkpoints) {
        w.U32(checkpoint.frame);
        for (std::uint64_t hash : checkpoint.hashes.group) w.U64(hash);
    }
    w.U32(static_cast<std::uint32_t>(recording.snapshotBlocks.size()));
    for (const std::vector<std::uint8_t>& block : recording.snapshotBlocks) {
        w.U32(static_cast<std::uint32_t>(block.size()));
        w.Bytes(block.data(), block.size());
    }
    // Last, a checksum of everything before it, so damage anywhere shows.
    w.U64(XXH64(w.Out().data(), w.Out().size(), 0));
    return std::move(w.Out());
}

bool DecodeRecording(const std::uint8_t* data, std::size_t size, Recording* recording,
                     std::string* error) {
    *recording = Recording{};
    ByteReader r(data, size);
    char magic[sizeof kMagic];
    if (!r.Bytes(magic, sizeof magic, "header") || std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
        *error = r.Failed() && size > 0 && std::memcmp(data, kMagic, std::min(size, sizeof kMagic)) == 0
                     ? "truncated in the header"
                     : "not a veldrake-lab recording (wrong magic)";
        return false;
    }
    recording->formatVersion = r.U32("header");
    if (!r.Failed() && recording->formatVersion > kRecordingFormatVersion) {
        *error = "recording format " + std::to_string(recording->formatVersion) +
                 " is newer than this lab reads (" + std::to_string(kRecordingFormatVersion) +
                 "): update veldrake-lab";
        return false;
    }
    if (!r.Failed() && recording->formatVersion == 0) r.Fail("format version 0 in the header");
    recording->labVersion = r.Text("header");
    recording->bossName = r.Text("header");
    recording->bossDigest.high = r.U64("header");
    recording->bossDigest.low = r.U64("header");
    const std::uint32_t frames = r.U32("header");
    recording->checkpointInterval = r.U32("header");
    if (!r.Failed() && frames > kRecordingMaxFrames) r.Fail("frame count beyond the limit in the header");
    if (!r.Failed() && recording->checkpointInterval == 0) r.Fail("checkpoint interval 0 in the header");
    std::uint32_t checked = frames;
    if (recording->formatVersion >= 2) checked = r.U32("header");
    if (!r.Failed() && checked > frames) r.Fail("more checked frames than frames in the header");
    recording->checkedFrames = checked;

    const std::uint32_t runCount = r.U32("input stream");
    if (!r.Failed() && runCount > frames) r.Fail("more input runs than frames");
    recording->input.reserve(r.Failed() ? 0 : frames);
    for (std::uint32_t i = 0; i < runCount && !r.Failed(); ++i) {
        const std::uint8_t pad = r.U8("input stream");
        const std::uint32_t length = r.VarUint("input stream");
        if (r.Failed()) break;
        if (pad > 0x3F) r.Fail("a pad value beyond the six pad bits in the input stream");
        if (length == 0 || length > frames - recording->input.size()) {
            r.Fail("input runs that do not add up to the frame count");
            break;
        }
        recording->input.insert(recording->input.end(), length, pad);
    }
    if (!r.Failed() && recording->input.size() != frames) {
        r.Fail("input runs that do not add up to the frame count");
    }

    const std::uint32_t checkpointCount = r.U32("checkpoints");
    const std::vector<std::uint32_t> expected =
        r.Failed() ? std::vector<std::uint32_t>{} : CheckpointFrames(checked, recording->checkpointInterval);
    if (!r.Failed() && checkpointCount != expected.size()) {
        r.Fail("checkpoint count mismatch: " + std::to_string(checkpointCount) + " stored, " +
               std::to_string(expected.size()) + " expected for " + std::to_string(checked) +
               " frames");
    }
    for (std::uint32_t i = 0; i < checkpointCount && !r.Failed(); ++i) {
        RecordingCheckpoint checkpoint{};
        checkpoint.frame = r.U32("checkpoints");
        for (std::uint64_t& hash : checkpoint.hashes.group) hash = r.U64("checkpoints");
        if (!r.Failed() && checkpoint.frame != expected[i]) {
            r.Fail("checkpoint " + std::to_string(i) + " at frame " +
                   std::to_string(checkpoint.frame) + ", expected " + std::to_string(expected[i]));
        }
        recording->checkpoints.push_back(checkpoint);
    }

    const std::uint32_t blockCount = r.U32("checkpoint values");
    if (!r.Failed() && blockCount != 0 && blockCount != checkpointCount) {
        r.Fail("checkpoint values for " + std::to_string(blockCount) + " of " +
               std::to_string(checkpointCount) + " checkpoints");
    }
    for (std::uint32_t i = 0; i < blockCount && !r.Failed(); ++i) {
        const std::uint32_t blockSize = r.U32("checkpoint values");
        const std::uint8_t* block = r.Take(blockSize, "checkpoint values");
        if (block) recording->snapshotBlocks.emplace_back(block, block + blockSize);
    }

    if (!r.Failed() && r.Left() != 8) {
        r.Fail(r.Left() < 8 ? "truncated in the checksum" : "bytes after the end of the data");
    }
    if (r.Failed()) {
        *error = r.What();
        *recording = Recording{};
        return false;
    }
    const std::uint64_t stored = r.U64("checksum");
    if (XXH64(data, size - 8, 0) != stored) {
        *error = "damaged: the checksum does not match the content";
        *recording = Recording{};
        return false;
    }
    return true;
}

bool WriteRecording(const std::string& path, const Recording& recording, std::string* error) {
    const std::vector<std::uint8_t> bytes = EncodeRecording(recording);
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        *error = path + ": cannot write (" + std::strerror(errno) + ")";
        return false;
    }
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    const int savedErrno = errno;
    if (ok && fsync(fd) != 0) ok = false;
    // mkstemp makes the file 0600; a recording is an ordinary file to commit.
    if (ok) fchmod(fd, 0644);
    if (close(fd) != 0) ok = false;
    if (!ok || std::rename(temp.data(), path.c_str()) != 0) {
        *error = path + ": cannot write (" + std::strerror(ok ? errno : savedErrno) + ")";
        unlink(temp.data());
        return false;
    }
    return true;
}

bool ReadRecording(const std::string& path, Recording* recording, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot open (" + std::strerror(errno) + ")";
        return false;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = path + ": cannot read";
        return false;
    }
    std::string why;
    if (!DecodeRecording(bytes.data(), bytes.size(), recording, &why)) {
        *error = path + ": " + why;
        return false;
    }
    return true;
}
