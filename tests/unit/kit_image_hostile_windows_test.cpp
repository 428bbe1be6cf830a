// What Windows has at a path that is no file (a named pipe, a device, a
// folder): the loader must neither wait on it nor read it without end.
#include <filesystem>
#include <string>

#include "kit_image_files.h"
#include "test_system.h"

namespace kit_image_test {
namespace {

const Pixels kColours = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF804020};

using KitImageHostile = KitImageFixture;

// A named pipe no one writes to would block an ordinary read; the NUL device
// and a folder are no files. Only regular files are images.
TEST_F(KitImageHostile, OnlyRegularFilesAreRead) {
    EXPECT_EQ(KitLoadImage(MakeNamedPipeAt(Path("pipe.png")).c_str(), 0), -1);
    EXPECT_EQ(KitLoadImage("NUL", 0), -1);
    ASSERT_TRUE(std::filesystem::create_directory(Path("folder.png")));
    EXPECT_EQ(KitLoadImage(Path("folder.png").c_str(), 0), -1);
    EXPECT_GT(KitLoadImage(Write("real.png", Png(3, 2, kColours, false)).c_str(), 0), 0);
}

// A folder where the mask would be: the image loads plain.
TEST_F(KitImageHostile, AMaskThatIsNoRegularFileLeavesTheImagePlain) {
    Write("pic.png", Png(3, 2, kColours, false));
    ASSERT_TRUE(std::filesystem::create_directory(Path("pic_a.png")));
    const int handle = KitLoadImage(Path("pic.png").c_str(), 0);
    ASSERT_GT(handle, 0);
    // Plain: drawn transparent, its black pixel is keyed out.
    KitClear();
    ASSERT_EQ(KitDrawImage(0, 0, Backdrop(3, 2, 0x204060), 0), 0);
    ASSERT_EQ(KitDrawImage(0, 0, handle, 1), 0);
    EXPECT_EQ(KitPixel(1, 1), 0x204060u);
    EXPECT_EQ(KitPixel(0, 0), 0xFF0000u);
}

}  // namespace
}  // namespace kit_image_test
