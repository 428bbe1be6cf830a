// The settings reader on any file: it must neither crash nor hang, and it
// must read what a plain reading of the format reads.
#include <cstdint>
#include <cstdio>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "app/profile.h"
#include "tests/fuzz/ini_names.h"
#include "tests/fuzz/ini_reference.h"
#include "tests/fuzz/scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const fuzz::IniName& name = fuzz::kIniNames[input.ConsumeIntegralInRange<std::size_t>(0, fuzz::kIniNameCount - 1)];
    const std::string text = input.ConsumeRemainingBytesAsString();

    const std::string path = fuzz::ScratchPath("setting.ini");
    fuzz::WriteFile(path, text);
    constexpr int kFallback = -12345;
    const int read = ProfileReadInt(path.c_str(), name.section, name.key, kFallback);
    const int expected = fuzz::RefReadInt(text, name.section, name.key, kFallback);
    if (read != expected) {
        fuzz::Report("[%s] %s read %d, expected %d\n", name.section, name.key, read, expected);
        fuzz::Fail("the reader disagrees with the plain reading");
    }
    return 0;
}
