// Prints what loading hostile and large images costs through the kit's
// loader, so the figures in docs/performance.md can be taken again:
//
//   image_load_probe make <folder>     writes sample files: every format at
//                                      640x480 and at the largest accepted
//                                      size (4096x1024), with masks
//   image_load_probe damage <file>...  loads every file cut short and with
//                                      single bytes damaged; prints how many
//                                      loaded and the slowest load in ms
//   image_load_probe special <folder>  times a named pipe, links to
//                                      /dev/zero and /dev/urandom and a
//                                      1 GiB sparse file as images
//   image_load_probe peak <file>       loads one file in this fresh process
//                                      and prints the peak resident memory
//                                      the load added, against the image's
//                                      decoded size
//
// Exit status 0, or 1 with one line on stderr for bad arguments or a
// sample that cannot be written.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "lab/media/png_write.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Le16(Bytes* b, std::uint32_t v) {
    b->push_back(v & 0xFF);
    b->push_back((v >> 8) & 0xFF);
}
void Le32(Bytes* b, std::uint32_t v) {
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}

// A picture with smooth and busy parts, so the compressed formats neither
// vanish to nothing nor stay raw: gradients with a pattern of small tiles.
std::vector<std::uint32_t> Picture(int w, int h) {
    std::vector<std::uint32_t> p(std::size_t(w) * h);
    std::uint32_t noise = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            const std::uint32_t r = (x * 255 / w) & 0xFF, g = (y * 255 / h) & 0xFF;
            const std::uint32_t b = ((x / 8 + y / 8) % 2) ? 0xC0 : ((noise >> 16) & 0x3F);
            p[std::size_t(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return p;
}

Bytes Bmp32(int w, int h, const std::vector<std::uint32_t>& p) {
    Bytes b = {'B', 'M'};
    Le32(&b, 54 + 4 * w * h);
    Le32(&b, 0);
    Le32(&b, 54);
    Le32(&b, 40);
    Le32(&b, w);
    Le32(&b, h);
    Le16(&b, 1);
    Le16(&b, 32);
    Le32(&b, 0);
    Le32(&b, 4 * w * h);
    for (int i = 0; i < 4; ++i) Le32(&b, 0);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) Le32(&b, p[std::size_t(y) * w + x]);
    return b;
}

Bytes Tga32(int w, int h, const std::vector<std::uint32_t>& p) {
    Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Le16(&b, w);
    Le16(&b, h);
    b.push_back(32);
    b.push_back(0x28);  // top-down, 8 alpha bits
    for (std::uint32_t v : p) Le32(&b, v);
    return b;
}

Bytes DdsArgb(int w, int h, const std::vector<std::uint32_t>& p) {
    Bytes d = {'D', 'D', 'S', ' '};
    Le32(&d, 124);
    Le32(&d, 0x100F);
    Le32(&d, h);
    Le32(&d, w);
    for (int i = 0; i < 14; ++i) Le32(&d, 0);
    Le32(&d, 32);
    Le32(&d, 0x41);  // RGB with alpha
    Le32(&d, 0);
    for (std::uint32_t v : {32u, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}) Le32(&d, v);
    Le32(&d, 0x1000);
    for (int i = 0; i < 4; ++i) Le32(&d, 0);
    for (std::uint32_t v : p) Le32(&d, v);
    return d;
}

Bytes Jpeg(int w, int h, const std::vector<std::uint32_t>& p) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(p.data() + std::size_t(c.next_scanline) * w));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes b(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return b;
}

bool WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Make(const std::string& folder) {
    std::filesystem::create_directories(folder);
    struct Size { const char* tag; int w, h; };
    for (const Size s : {Size{"640x480", 640, 480}, Size{"4096x1024", 4096, 1024}}) {
        const std::vector<std::uint32_t> p = Picture(s.w, s.h);
        const std::string base = folder + "/" + s.tag;
        bool ok = WritePng(base + ".png", s.w, s.h, p.data(), false) &&
                  WritePng(base + "_a.png", s.w, s.h, p.data(), false) &&
                  WriteFile(base + ".bmp", Bmp32(s.w, s.h, p)) && WriteFile(base + "_a.bmp", Bmp32(s.w, s.h, p)) &&
                  WriteFile(base + ".tga", Tga32(s.w, s.h, p)) && WriteFile(base + ".dds", DdsArgb(s.w, s.h, p)) &&
                  WriteFile(base + "_a.dds", DdsArgb(s.w, s.h, p)) && WriteFile(base + ".jpg", Jpeg(s.w, s.h, p)) &&
                  WriteFile(base + "_a.jpg", Jpeg(s.w, s.h, p));
        if (!ok) {
            std::fprintf(stderr, "image_load_probe: cannot write samples into %s\n", folder.c_str());
            return 1;
        }
    }
    return 0;
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall time of one load, and the CPU time it took in *cpuMs: on a machine
// shared with other work the wall time also counts the time the process
// waited for a core.
double LoadMs(const std::string& path, int* handle, double* cpuMs = nullptr) {
    const double cpuStart = ThreadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    *handle = KitLoadImage(path.c_str(), 0);
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (cpuMs != nullptr) *cpuMs = ThreadCpuMs() - cpuStart;
    return wall;
}

// One damaged file's load: whether it loaded, and its wall and CPU time. A
// load slower than 20 ms is timed again, up to three times in all, and the
// fastest run counts: on a machine shared with other work a single run also
// counts the time spent waiting for a core or for the host.
struct Timed {
    bool loaded = false;
    double wallMs = 0, cpuMs = 0;
};

Timed TimeLoad(const std::string& path) {
    Timed best;
    for (int run = 0; run < 3; ++run) {
        int handle = 0;
        double cpu = 0;
        const double wall = LoadMs(path, &handle, &cpu);
        KitEnd();  // releases the images, so memory stays flat
        KitStart();
        if (run == 0 || wall < best.wallMs) best = {handle > 0, wall, cpu};
        if (wall < 20) break;
    }
    return best;
}

struct Summary {
    int count = 0, loaded = 0;
    std::vector<double> wall, cpu;
    void Add(const Timed& t) {
        ++count;
        loaded += t.loaded;
        wall.push_back(t.wallMs);
        cpu.push_back(t.cpuMs);
    }
    static double Max(std::vector<double> v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
    static double P99(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, v.size() * 99 / 100)];
    }
    void Print(const char* what) const {
        std::printf(" | %4d %s: %4d loaded, p99 %5.1f ms, slowest %5.1f ms (%5.1f ms cpu)", count, what, loaded,
                    P99(wall), Max(wall), Max(cpu));
    }
};

// Cuts at every length in the first 2 KiB (where the headers and chunk
// boundaries are) and at 500 evenly spread lengths beyond; flips every byte
// in the first 512 and 500 spread beyond.
int Damage(const std::vector<std::string>& files) {
    const std::string scratch = "image_load_probe_" + std::to_string(getpid()) + ".img";
    for (const std::string& file : files) {
        const Bytes whole = ReadFile(file);
        if (whole.empty()) {
            std::fprintf(stderr, "image_load_probe: cannot read %s\n", file.c_str());
            return 1;
        }
        Summary cuts, flips;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            const std::size_t beyond = whole.size() > 2048 ? (whole.size() - 2048) / 500 + 1 : 1;
            if (i < 2048 || (i - 2048) % beyond == 0) {
                WriteFile(scratch, Bytes(whole.begin(), whole.begin() + i));
                cuts.Add(TimeLoad(scratch));
            }
            const std::size_t flipBeyond = whole.size() > 512 ? (whole.size() - 512) / 500 + 1 : 1;
            if (i < 512 || (i - 512) % flipBeyond == 0) {
                Bytes damaged = whole;
                damaged[i] ^= 0xFF;
                WriteFile(scratch, damaged);
                flips.Add(TimeLoad(scratch));
            }
        }
        WriteFile(scratch, whole);
        const Timed intact = TimeLoad(scratch);
        std::printf("%-16s %8zu bytes, whole %s in %5.1f ms", std::filesystem::path(file).filename().c_str(),
                    whole.size(), intact.loaded ? "loads" : "FAILS", intact.wallMs);
        cuts.Print("cuts");
        flips.Print("flips");
        std::printf("\n");
        std::fflush(stdout);
    }
    std::filesystem::remove(scratch);
    return 0;
}

int Special(const std::string& folder) {
    std::filesystem::create_directories(folder);
    const std::string pipe = folder + "/pipe.png", zero = folder + "/zero.png", random = folder + "/random.png",
                      sparse = folder + "/sparse.png";
    std::filesystem::remove(pipe);
    std::filesystem::remove(zero);
    std::filesystem::remove(random);
    mkfifo(pipe.c_str(), 0600);
    std::filesystem::create_symlink("/dev/zero", zero);
    std::filesystem::create_symlink("/dev/urandom", random);
    WriteFile(sparse, {});
    std::filesystem::resize_file(sparse, std::uintmax_t{1} << 30);
    for (const std::string& path : {pipe, zero, random, sparse}) {
        int handle = 0;
        const double ms = LoadMs(path, &handle);
        std::printf("%-28s handle %d in %.3f ms\n", std::filesystem::path(path).filename().c_str(), handle, ms);
    }
    for (const std::string& path : {pipe, zero, random, sparse}) std::filesystem::remove(path);
    return 0;
}

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

int Peak(const std::string& file) {
    // Resets the peak to what is resident now, so VmHWM afterwards is the
    // highest point the load reached.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS:");
    int handle = 0;
    const double ms = LoadMs(file, &handle);
    const long peak = StatusKb("VmHWM:");
    int w = 0, h = 0;
    KitImageSize(handle, &w, &h);
    const double decodedMb = w * 4.0 * h / (1 << 20);
    const double addedMb = (peak - before) / 1024.0;
    std::printf("%-28s handle %d, %dx%d (%.1f MiB decoded) in %.1f ms: peak resident +%.1f MiB = %.2f x decoded "
                "(process %.1f MiB before, %.1f MiB at peak)\n",
                std::filesystem::path(file).filename().c_str(), handle, w, h, decodedMb, ms, addedMb,
                decodedMb > 0 ? addedMb / decodedMb : 0.0, before / 1024.0, peak / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: image_load_probe make|special <folder> | damage <file>... | peak <file>\n");
        return 1;
    }
    KitUseHeadless(1);
    if (KitStart() != 0) {
        std::fprintf(stderr, "image_load_probe: the kit does not start\n");
        return 1;
    }
    int status = 1;
    if (args[0] == "make") status = Make(args[1]);
    else if (args[0] == "damage") status = Damage(std::vector<std::string>(args.begin() + 1, args.end()));
    else if (args[0] == "special") status = Special(args[1]);
    else if (args[0] == "peak" && args.size() == 2) status = Peak(args[1]);
    else std::fprintf(stderr, "image_load_probe: unknown mode %s\n", args[0].c_str());
    KitEnd();
    return status;
}
