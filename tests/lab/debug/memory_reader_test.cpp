// The batched process_vm_readv reader: exactly the bad reads fail, wherever
// they fall in the batch.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lab/debug/memory_reader.h"

namespace {

// Three pages with the middle one given back: good, bad, good.
class PageWithHole : public testing::Test {
protected:
    void SetUp() override {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* mapped = mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        base_ = static_cast<unsigned char*>(mapped);
        for (std::size_t i = 0; i < 3 * page_; ++i) base_[i] = static_cast<unsigned char>(i * 7);
        ASSERT_EQ(munmap(base_ + page_, page_), 0);
    }
    void TearDown() override {
        munmap(base_, page_);
        munmap(base_ + 2 * page_, page_);
    }
    std::uint64_t At(std::size_t offset) const { return reinterpret_cast<std::uintptr_t>(base_ + offset); }

    std::size_t page_ = 0;
    unsigned char* base_ = nullptr;
};

TEST_F(PageWithHole, ExactlyTheBadReadsFail) {
    struct Case {
        std::size_t offset;  // from the first page; the second is gone
        std::size_t size;
        bool ok;
    };
    const std::vector<Case> cases = {
        {0, 8, true},
        {page_ + 16, 8, false},         // in the hole
        {2 * page_, 64, true},
        {page_ - 4, 8, false},          // straddles into the hole
        {16, 4, true},
        {page_ + 100, 4, false},
        {page_ + 200, 4, false},        // two bad ones in a row
        {2 * page_ + 8, 16, true},
        {12, 0, true},                  // nothing to read
    };
    std::vector<std::vector<unsigned char>> buffers;
    std::vector<MemoryRead> reads;
    for (const Case& test : cases) buffers.emplace_back(test.size + 1, 0xee);
    for (std::size_t i = 0; i < cases.size(); ++i)
        reads.push_back({At(cases[i].offset), cases[i].size, buffers[i].data(), !cases[i].ok});
    // The bad address 0 too, first of all, and a batch longer than one call takes.
    reads.insert(reads.begin(), MemoryRead{0, 8, buffers[0].data(), true});
    std::vector<unsigned char> many(2000 * 4);
    for (std::size_t i = 0; i < 2000; ++i)
        reads.push_back({At(2 * page_ + (i % 100) * 4), 4, many.data() + i * 4, false});

    ProcessMemoryReader(getpid())(reads);

    EXPECT_FALSE(reads[0].ok);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(reads[i + 1].ok, cases[i].ok) << "case " << i;
        if (cases[i].ok && cases[i].size > 0) {
            EXPECT_EQ(std::memcmp(buffers[i].data(), base_ + cases[i].offset, cases[i].size), 0) << i;
        }
        EXPECT_EQ(buffers[i][cases[i].size], 0xee) << "wrote past the read " << i;
    }
    for (std::size_t i = 0; i < 2000; ++i) {
        ASSERT_TRUE(reads[cases.size() + 1 + i].ok) << i;
        ASSERT_EQ(std::memcmp(many.data() + i * 4, base_ + 2 * page_ + (i % 100) * 4, 4), 0) << i;
    }
}

TEST_F(PageWithHole, AProcessThatIsGoneFailsEveryRead) {
    unsigned char byte = 0;
    std::vector<MemoryRead> reads = {{At(0), 1, &byte, true}, {At(2 * page_), 1, &byte, true}};
    // Above any pid the kernel hands out by default.
    ProcessMemoryReader(0x7ffffff0)(reads);
    EXPECT_FALSE(reads[0].ok);
    EXPECT_FALSE(reads[1].ok);
}

}  // namespace
