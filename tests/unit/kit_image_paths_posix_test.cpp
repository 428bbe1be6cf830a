// A path longer than a POSIX system takes (PATH_MAX) is refused, not cut
// short into another name.
#include <string>

#include "kit_image_files.h"

namespace kit_image_test {
namespace {

using KitImagePaths = KitImageFixture;

TEST_F(KitImagePaths, APathLongerThanTheSystemTakesIsRefused) {
    Write("x.png", Png(3, 2, Pixels(6, 0xFFFFFFFF), false));
    std::string tooLong;
    for (int i = 0; i < 20000; ++i) tooLong += "./";
    EXPECT_EQ(KitLoadImage((tooLong + dir_ + "/x.png").c_str(), 0), -1);
}

}  // namespace
}  // namespace kit_image_test
