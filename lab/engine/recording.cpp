#include "lab/engine/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <xxhash.h>
#include <zlib.h>

#include "kit/file_read.h"
#include "lab/engine/printable_name.h"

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

// The values as one run: the four group sizes, then the groups.
std::vector<std::int32_t> Flatten(const StateValues& state) {
    std::vector<std::int32_t> flat;
    std::size_t total = kStateGroupCount;
    for (const auto& group : state.groups) total += group.size();
    flat.reserve(total);
    for (const auto& group : state.groups) flat.push_back(static_cast<std::int32_t>(group.size()));
    for (const auto& group : state.groups) flat.insert(flat.end(), group.begin(), group.end());
    return flat;
}

bool Unflatten(const std::vector<std::int32_t>& flat, StateValues* state) {
    if (flat.size() < kStateGroupCount) return false;
    std::size_t at = kStateGroupCount;
    for (int g = 0; g < kStateGroupCount; ++g) {
        if (flat[static_cast<std::size_t>(g)] < 0) return false;
        const auto size = static_cast<std::size_t>(flat[static_cast<std::size_t>(g)]);
        if (size > flat.size() - at) return false;
        state->groups[g].assign(flat.begin() + static_cast<std::ptrdiff_t>(at),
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

// A value block's count (its first four bytes) within the limits, and no
// more values than its zlib stream can inflate to.
bool ValueBlockFits(const std::uint8_t* block, std::size_t size, std::uint32_t* count, std::string* why) {
    if (size < 4) {
        *why = "no value count";
        return false;
    }
    std::uint32_t values = 0;
    for (int b = 0; b < 4; ++b) values |= static_cast<std::uint32_t>(block[b]) << (8 * b);
    if (values < kStateGroupCount || values > kRecordingMaxCheckpointValues) {
        *why = "a count of " + std::to_string(values) + " values";
        return false;
    }
    if (std::uint64_t{values} * sizeof(std::int32_t) > (size - 4) * kZlibMostInflation) {
        *why = std::to_string(values) + " values cannot come from " + std::to_string(size - 4) + " bytes";
        return false;
    }
    *count = values;
    return true;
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

void AddRecordingCheckpoint(Recording* recording, std::uint32_t frame,
                            const StateValues& state) {
    recording->checkpoints.push_back(RecordingCheckpoint{frame, HashStateValues(state)});
    std::vector<std::int32_t> flat = Flatten(state);
    std::vector<std::int32_t> delta = flat;
    SubtractRow(&delta, recording->lastValues);
    recording->lastValues = std::move(flat);
    const uLong rawSize = static_cast<uLong>(delta.size() * sizeof(std::int32_t));
    // Four bytes of value count, then the zlib stream.
    std::vector<std::uint8_t> block(4 + compressBound(rawSize));
    const auto count = static_cast<std::uint32_t>(delta.size());
    for (int b = 0; b < 4; ++b) block[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(count >> (8 * b));
    uLongf packed = static_cast<uLongf>(block.size() - 4);
    compress2(block.data() + 4, &packed, reinterpret_cast<const Bytef*>(delta.data()), rawSize,
              Z_DEFAULT_COMPRESSION);
    block.resize(4 + packed);
    recording->valueBlocks.push_back(std::move(block));
}

bool WalkRecordingValues(const Recording& recording, RecordingValueWalk* walk, StateValues* state,
                         std::string* error) {
    const std::size_t index = walk->next;
    if (index >= recording.valueBlocks.size()) {
        *error = "the recording keeps no values for this checkpoint";
        return false;
    }
    const std::vector<std::uint8_t>& block = recording.valueBlocks[index];
    std::uint32_t count = 0;
    if (!ValueBlockFits(block.data(), block.size(), &count, error)) {
        *error = "checkpoint values " + std::to_string(index) + " are damaged (" + *error + ")";
        return false;
    }
    // The count fits the block, so this is at most kZlibMostInflation times
    // its size, and inflation stops at the count.
    std::vector<std::int32_t> row(count);
    uLongf rawSize = static_cast<uLongf>(count * sizeof(std::int32_t));
    const int status = uncompress(reinterpret_cast<Bytef*>(row.data()), &rawSize, block.data() + 4,
                                  static_cast<uLong>(block.size() - 4));
    if (status != Z_OK || rawSize != count * sizeof(std::int32_t)) {
        *error = "checkpoint values " + std::to_string(index) + " are damaged";
        return false;
    }
    AddRow(&row, walk->row);
    StateValues values;
    if (!Unflatten(row, &values)) {
        *error = "checkpoint values " + std::to_string(index) + " are damaged";
        return false;
    }
    *state = std::move(values);
    walk->row = std::move(row);
    ++walk->next;
    return true;
}

bool RecordingValuesAt(const Recording& recording, std::size_t index, StateValues* state,
                       std::string* error) {
    if (index >= recording.valueBlocks.size()) {
        *error = "the recording keeps no values for this checkpoint";
        return false;
    }
    RecordingValueWalk walk;
    StateValues values;
    while (walk.next <= index) {
        if (!WalkRecordingValues(recording, &walk, &values, error)) return false;
    }
    *state = std::move(values);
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
    w.U32(static_cast<std::uint32_t>(recording.valueBlocks.size()));
    for (const std::vector<std::uint8_t>& block : recording.valueBlocks) {
        w.U32(static_cast<std::uint32_t>(block.size()));
        w.Bytes(block.data(), block.size());
    }
    // Last, a checksum of everything before it, so damage anywhere shows.
    w.U64(XXH64(w.Out().data(), w.Out().size(), 0));
    return std::move(w.Out());
}

namespace {

// The expected frame of checkpoint `index` of a run of `frames` frames
// (CheckpointFrames without making the list).
std::uint32_t CheckpointFrame(std::uint32_t frames, std::uint32_t interval, std::uint64_t index) {
    const std::uint64_t whole = frames / interval;
    return index < whole ? static_cast<std::uint32_t>((index + 1) * interval) : frames;
}

std::uint64_t CheckpointCount(std::uint32_t frames, std::uint32_t interval) {
    return frames / interval + (frames % interval != 0 ? 1 : 0);
}

// The smallest encoding of a run (pad byte, one-byte length) and of a
// checkpoint (frame, four hashes); a value block takes at least its size.
constexpr std::size_t kRunBytes = 2;
constexpr std::size_t kCheckpointBytes = 4 + 4 * 8;
constexpr std::size_t kBlockSizeBytes = 4;

// Reads the fields in file order. With `out` null it only checks them and
// allocates nothing that a count in the file asks for: each count is held
// against the bytes left before the loop it governs. With `out` it fills the recording, which a check of the
// same bytes has passed.
void ReadFields(ByteReader* r, Recording* out) {
    char magic[sizeof kMagic];
    if (!r->Bytes(magic, sizeof magic, "header")) return;
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
        r->Fail("not a veldrake-lab recording (wrong magic)");
        return;
    }
    const std::uint32_t version = r->U32("header");
    if (!r->Failed() && version > kRecordingFormatVersion) {
        r->Fail("recording format " + std::to_string(version) + " is newer than this lab reads (" +
                std::to_string(kRecordingFormatVersion) + "): update veldrake-lab");
    }
    if (!r->Failed() && version == 0) r->Fail("format version 0 in the header");
    std::string labVersion = r->Text("header");
    std::string bossName = r->Text("header");
    BossDigest digest{};
    digest.high = r->U64("header");
    digest.low = r->U64("header");
    const std::uint32_t frames = r->U32("header");
    const std::uint32_t interval = r->U32("header");
    if (!r->Failed() && frames > kRecordingMaxFrames) r->Fail("frame count beyond the limit in the header");
    if (!r->Failed() && interval == 0) r->Fail("checkpoint interval 0 in the header");
    // Version 2: the checkpoints may cover fewer frames than the input holds.
    std::uint32_t checked = frames;
    if (!r->Failed() && version >= 2) checked = r->U32("header");
    if (!r->Failed() && checked > frames) r->Fail("more checked frames than frames in the header");
    if (out && !r->Failed()) {
        out->formatVersion = version;
        out->checkedFrames = checked;
        out->labVersion = std::move(labVersion);
        out->bossName = std::move(bossName);
        out->bossDigest = digest;
        out->checkpointInterval = interval;
        out->input.reserve(frames);
    }

    const std::uint32_t runCount = r->U32("input stream");
    if (!r->Failed() && runCount > frames) r->Fail("more input runs than frames");
    if (!r->Failed() && runCount > r->Left() / kRunBytes) r->Fail("truncated in the input stream");
    std::uint32_t inputFrames = 0;
    for (std::uint32_t i = 0; i < runCount && !r->Failed(); ++i) {
        const std::uint8_t pad = r->U8("input stream");
        const std::uint32_t length = r->VarUint("input stream");
        if (r->Failed()) break;
        if (pad > 0x3F) r->Fail("a pad value beyond the six pad bits in the input stream");
        if (length == 0 || length > frames - inputFrames) {
            r->Fail("input runs that do not add up to the frame count");
            break;
        }
        inputFrames += length;
        if (out) out->input.insert(out->input.end(), length, pad);
    }
    if (!r->Failed() && inputFrames != frames) r->Fail("input runs that do not add up to the frame count");

    const std::uint32_t checkpointCount = r->U32("checkpoints");
    if (!r->Failed()) {
        const std::uint64_t expected = CheckpointCount(checked, interval);
        if (checkpointCount != expected) {
            r->Fail("checkpoint count mismatch: " + std::to_string(checkpointCount) + " stored, " +
                    std::to_string(expected) + " expected for " + std::to_string(checked) + " frames");
        } else if (checkpointCount > r->Left() / kCheckpointBytes) {
            r->Fail("truncated in the checkpoints");
        }
    }
    if (out && !r->Failed()) out->checkpoints.reserve(checkpointCount);
    for (std::uint32_t i = 0; i < checkpointCount && !r->Failed(); ++i) {
        RecordingCheckpoint checkpoint{};
        checkpoint.frame = r->U32("checkpoints");
        for (std::uint64_t& hash : checkpoint.hashes.group) hash = r->U64("checkpoints");
        const std::uint32_t expected = CheckpointFrame(checked, interval, i);
        if (!r->Failed() && checkpoint.frame != expected) {
            r->Fail("checkpoint " + std::to_string(i) + " at frame " + std::to_string(checkpoint.frame) +
                    ", expected " + std::to_string(expected));
        }
        if (out) out->checkpoints.push_back(checkpoint);
    }

    const std::uint32_t blockCount = r->U32("checkpoint values");
    if (!r->Failed() && blockCount != 0 && blockCount != checkpointCount) {
        r->Fail("checkpoint values for " + std::to_string(blockCount) + " of " +
                std::to_string(checkpointCount) + " checkpoints");
    }
    if (!r->Failed() && blockCount > r->Left() / kBlockSizeBytes) r->Fail("truncated in the checkpoint values");
    if (out && !r->Failed()) out->valueBlocks.reserve(blockCount);
    for (std::uint32_t i = 0; i < blockCount && !r->Failed(); ++i) {
        const std::uint32_t blockSize = r->U32("checkpoint values");
        const std::uint8_t* block = r->Take(blockSize, "checkpoint values");
        if (!block) break;
        std::uint32_t values = 0;
        std::string why;
        if (!ValueBlockFits(block, blockSize, &values, &why)) {
            r->Fail("checkpoint values " + std::to_string(i) + " are damaged (" + why + ")");
            break;
        }
        if (out) out->valueBlocks.emplace_back(block, block + blockSize);
    }

    if (!r->Failed() && r->Left() != 8) {
        r->Fail(r->Left() < 8 ? "truncated in the checksum" : "bytes after the end of the data");
    }
}

}  // namespace

bool DecodeRecording(const std::uint8_t* data, std::size_t size, Recording* recording,
                     std::string* error) {
    *recording = Recording{};
    // First a look that allocates nothing: the fields against the file's
    // size, then the checksum. A file damaged in its structure says where;
    // one damaged elsewhere fails the checksum.
    ByteReader check(data, size);
    ReadFields(&check, nullptr);
    if (check.Failed()) {
        if (size < sizeof kMagic) {
            const bool cutInMagic = size > 0 && std::memcmp(data, kMagic, size) == 0;
            *error = cutInMagic ? "truncated in the header" : "not a veldrake-lab recording (wrong magic)";
        } else {
            *error = check.What();
        }
        return false;
    }
    std::uint64_t stored = 0;
    for (int b = 0; b < 8; ++b) stored |= static_cast<std::uint64_t>(data[size - 8 + b]) << (8 * b);
    if (XXH64(data, size - 8, 0) != stored) {
        *error = "damaged: the checksum does not match the content";
        return false;
    }
    ByteReader read(data, size);
    ReadFields(&read, recording);
    return true;
}

bool WriteRecording(const std::string& path, const Recording& recording, std::string* error) {
    const std::vector<std::uint8_t> bytes = EncodeRecording(recording);
    if (bytes.size() > kRecordingMaxFileBytes) {
        *error = PrintableName(path) + ": not written: the recording would be " +
                 std::to_string(bytes.size() >> 20) + " MiB, over the " +
                 std::to_string(kRecordingMaxFileBytes >> 30) + " GiB a recording may be " +
                 "(record fewer frames, or checkpoints further apart)";
        return false;
    }
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        *error = PrintableName(path) + ": cannot write (" + std::strerror(errno) + ")";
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
        *error = PrintableName(path) + ": cannot write (" + std::strerror(ok ? errno : savedErrno) + ")";
        unlink(temp.data());
        return false;
    }
    return true;
}

namespace {

// The checksum of a large file, read in pieces: a damaged one is refused
// with no more memory than one piece.
bool ChecksumMatches(const KitRegularFile& file, std::string* error) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    KitFileError why;
    std::uint8_t stored[8];
    if (file.size < 8 || !KitReadFileAt(file, file.size - 8, stored, sizeof stored, &why)) {
        *error = file.size < 8 ? "truncated in the header" : KitFileErrorText(why);
        return false;
    }
    std::vector<std::uint8_t> piece(kPiece);
    XXH64_state_t* state = XXH64_createState();
    XXH64_reset(state, 0);
    bool read = true;
    for (std::uint64_t at = 0; at < file.size - 8 && read;) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, file.size - 8 - at));
        read = KitReadFileAt(file, at, piece.data(), size, &why);
        if (read) XXH64_update(state, piece.data(), size);
        at += size;
    }
    const std::uint64_t sum = XXH64_digest(state);
    XXH64_freeState(state);
    if (!read) {
        *error = KitFileErrorText(why);
        return false;
    }
    std::uint64_t expected = 0;
    for (int b = 0; b < 8; ++b) expected |= static_cast<std::uint64_t>(stored[b]) << (8 * b);
    if (sum != expected) {
        *error = "damaged: the checksum does not match the content";
        return false;
    }
    return true;
}

}  // namespace

bool ReadRecording(const std::string& path, Recording* recording, std::string* error) {
    *recording = Recording{};
    KitRegularFile file;
    KitFileError why;
    if (!KitOpenRegularFile(path.c_str(), kRecordingMaxFileBytes, &file, &why)) {
        *error = PrintableName(path) + ": " + KitFileErrorText(why);
        return false;
    }
    std::string problem;
    std::vector<std::uint8_t> bytes;
    bool read = file.size <= kRecordingCheckedInMemoryBytes || ChecksumMatches(file, &problem);
    if (read && !KitReadOpenFile(file, &bytes, &why)) {
        problem = KitFileErrorText(why);
        read = false;
    }
    KitCloseFile(&file);
    if (read && !DecodeRecording(bytes.data(), bytes.size(), recording, &problem)) read = false;
    if (!read) *error = PrintableName(path) + ": " + problem;
    return read;
}
