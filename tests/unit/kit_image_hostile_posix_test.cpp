// Paths at which POSIX systems put what is no file (named pipes, links to
// devices): the loader must neither wait on them nor read them without end.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "kit_image_files.h"

namespace kit_image_test {
namespace {

const Pixels kColours = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF804020};

using KitImageHostile = KitImageFixture;

// A named pipe would block an ordinary open until a writer came; a link to a
// device reads without end. Only regular files are images, links to them
// included.
TEST_F(KitImageHostile, OnlyRegularFilesAreRead) {
    const std::string pipe = Path("pipe.png");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(KitLoadImage(pipe.c_str(), 0), -1);

    std::filesystem::create_symlink("/dev/zero", Path("zero.png"));
    EXPECT_EQ(KitLoadImage(Path("zero.png").c_str(), 0), -1);

    Write("real.png", Png(3, 2, kColours, false));
    std::filesystem::create_symlink("real.png", Path("link.png"));
    EXPECT_GT(KitLoadImage(Path("link.png").c_str(), 0), 0);
}

TEST_F(KitImageHostile, AMaskThatIsNoRegularFileLeavesTheImagePlain) {
    Write("pic.png", Png(3, 2, kColours, false));
    ASSERT_EQ(mkfifo(Path("pic_a.png").c_str(), 0600), 0);
    const int handle = KitLoadImage(Path("pic.png").c_str(), 0);
    ASSERT_GT(handle, 0);
    // Plain: drawn transparent, its black pixel is keyed out.
    KitClear();
    ASSERT_EQ(KitDrawImage(0, 0, Backdrop(3, 2, 0x204060), 0), 0);
    ASSERT_EQ(KitDrawImage(0, 0, handle, 1), 0);
    EXPECT_EQ(KitPixel(1, 1), 0x204060u);
    EXPECT_EQ(KitPixel(0, 0), 0xFF0000u);

    std::filesystem::remove(Path("pic_a.png"));
    std::filesystem::create_symlink("/dev/zero", Path("pic_a.png"));
    EXPECT_GT(KitLoadImage(Path("pic.png").c_str(), 0), 0);
}

}  // namespace
}  // namespace kit_image_test
