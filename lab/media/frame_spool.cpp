#include "lab/media/frame_spool.h"

#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

struct FrameSpool {
    std::FILE* file = nullptr;
    std::size_t frameBytes = 0;
    ZSTD_CCtx* compressor = nullptr;
    ZSTD_DCtx* decompressor = nullptr;
    std::vector<char> buffer;  // compressed bytes on their way to or from the file
    ZSTD_inBuffer unread{};    // while reading: what of buffer is not decompressed yet
    bool writing = true;
    long framesWritten = 0;
    long framesRead = 0;
};

namespace {

bool Fail(std::string* error, const std::string& what) {
    *error = what;
    return false;
}

bool SystemFail(std::string* error, const std::string& what) {
    return Fail(error, what + " (" + std::strerror(errno) + ")");
}

// A window that reaches a whole frame back, and a little more.
int WindowLogFor(std::size_t frameBytes) {
    const ZSTD_bounds bounds = ZSTD_cParam_getBounds(ZSTD_c_windowLog);
    int log = bounds.lowerBound;
    // 27 is the most a decoder takes without being told otherwise.
    while (log < std::min(bounds.upperBound, 27) && (std::size_t{1} << log) < frameBytes + frameBytes / 4) ++log;
    return log;
}

bool WriteOut(FrameSpool* s, const ZSTD_outBuffer& out, std::string* error) {
    if (out.pos > 0 && std::fwrite(s->buffer.data(), 1, out.pos, s->file) != out.pos) {
        return SystemFail(error, "cannot keep the frames on disk");
    }
    return true;
}

}  // namespace

FrameSpool* OpenFrameSpool(const std::string& folder, std::size_t pixelsPerFrame, int jobs, std::string* error) {
    std::string name = folder + "/.veldrake-frames-XXXXXX";
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) {
        SystemFail(error, "cannot keep the frames on disk in " + folder);
        return nullptr;
    }
    unlink(name.c_str());
    auto* s = new FrameSpool;
    s->file = fdopen(descriptor, "w+b");
    if (s->file == nullptr) {
        SystemFail(error, "cannot keep the frames on disk in " + folder);
        close(descriptor);
        delete s;
        return nullptr;
    }
    s->frameBytes = pixelsPerFrame * sizeof(std::uint32_t);
    s->compressor = ZSTD_createCCtx();
    s->decompressor = ZSTD_createDCtx();
    s->buffer.resize(std::max(ZSTD_CStreamOutSize(), ZSTD_DStreamInSize()));
    ZSTD_CCtx_setParameter(s->compressor, ZSTD_c_compressionLevel, 1);
    ZSTD_CCtx_setParameter(s->compressor, ZSTD_c_windowLog, WindowLogFor(s->frameBytes));
    ZSTD_CCtx_setParameter(s->compressor, ZSTD_c_enableLongDistanceMatching, 1);
    // A zstd built without threads refuses this and packs on the caller's.
    if (jobs > 1) ZSTD_CCtx_setParameter(s->compressor, ZSTD_c_nbWorkers, jobs);
    return s;
}

bool WriteFrameSpool(FrameSpool* s, const std::uint32_t* pixels, std::string* error) {
    if (!s->writing) return Fail(error, "frames added after the clip was finished");
    ZSTD_inBuffer in{pixels, s->frameBytes, 0};
    while (in.pos < in.size) {
        ZSTD_outBuffer out{s->buffer.data(), s->buffer.size(), 0};
        const std::size_t status = ZSTD_compressStream2(s->compressor, &out, &in, ZSTD_e_continue);
        if (ZSTD_isError(status)) return Fail(error, std::string("zstd: ") + ZSTD_getErrorName(status));
        if (!WriteOut(s, out, error)) return false;
    }
    ++s->framesWritten;
    return true;
}

bool RewindFrameSpool(FrameSpool* s, std::string* error) {
    if (s->writing) {
        ZSTD_inBuffer none{nullptr, 0, 0};
        std::size_t remaining = 0;
        do {
            ZSTD_outBuffer out{s->buffer.data(), s->buffer.size(), 0};
            remaining = ZSTD_compressStream2(s->compressor, &out, &none, ZSTD_e_end);
            if (ZSTD_isError(remaining)) return Fail(error, std::string("zstd: ") + ZSTD_getErrorName(remaining));
            if (!WriteOut(s, out, error)) return false;
        } while (remaining != 0);
        if (std::fflush(s->file) != 0) return SystemFail(error, "cannot keep the frames on disk");
        s->writing = false;
    }
    if (std::fseek(s->file, 0, SEEK_SET) != 0) return SystemFail(error, "cannot read the kept frames");
    ZSTD_DCtx_reset(s->decompressor, ZSTD_reset_session_only);
    s->unread = ZSTD_inBuffer{s->buffer.data(), 0, 0};
    s->framesRead = 0;
    return true;
}

bool ReadFrameSpool(FrameSpool* s, std::uint32_t* pixels, std::string* error) {
    if (s->writing || s->framesRead >= s->framesWritten) return false;
    ZSTD_outBuffer out{pixels, s->frameBytes, 0};
    while (out.pos < out.size) {
        if (s->unread.pos == s->unread.size) {
            const std::size_t got = std::fread(s->buffer.data(), 1, s->buffer.size(), s->file);
            if (got == 0) return Fail(error, "the kept frames end early");
            s->unread = ZSTD_inBuffer{s->buffer.data(), got, 0};
        }
        const std::size_t status = ZSTD_decompressStream(s->decompressor, &out, &s->unread);
        if (ZSTD_isError(status)) return Fail(error, std::string("zstd: ") + ZSTD_getErrorName(status));
    }
    ++s->framesRead;
    return true;
}

void CloseFrameSpool(FrameSpool* s) {
    if (s == nullptr) return;
    ZSTD_freeCCtx(s->compressor);
    ZSTD_freeDCtx(s->decompressor);
    if (s->file != nullptr) std::fclose(s->file);
    delete s;
}
