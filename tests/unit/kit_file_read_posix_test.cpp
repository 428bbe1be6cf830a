// The kit's file reader and the kinds of things only POSIX systems put at a
// path: named pipes, devices, sockets, links to them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/file_read.h"
#include "kit_file_read_fixture.h"

namespace {

// Nothing here may block or read without end: a named pipe with no writer,
// a device that never ends, a link to it. Each one is told apart.
TEST_F(KitFileReadTest, EveryKindOfPathThatIsNoFileIsRefusedInItsOwnWords) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(Path("folder"));
    std::filesystem::create_symlink("/dev/zero", Path("zero-link"));
    std::filesystem::create_symlink(Path("nowhere"), Path("dangling-link"));
    Put("plain", "text");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = Path("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const Refusal cases[] = {
        {"missing", Path("none"), KitFileFault::kMissing, "does not exist"},
        {"dangling link", Path("dangling-link"), KitFileFault::kMissing, "does not exist"},
        {"a file used as a folder", Path("plain/inside"), KitFileFault::kMissing, "does not exist"},
        {"folder", Path("folder"), KitFileFault::kNotRegular, "is a directory, not a file"},
        {"named pipe", Path("pipe"), KitFileFault::kNotRegular, "is a named pipe, not a file"},
        {"device", "/dev/zero", KitFileFault::kNotRegular, "is a device, not a file"},
        {"link to a device", Path("zero-link"), KitFileFault::kNotRegular, "is a device, not a file"},
        {"socket", socketPath, KitFileFault::kNotRegular, "is a socket, not a file"},
        {"name too long", Path(std::string(300, 'n')), KitFileFault::kUnreadable,
         "cannot be read (File name too long)"},
    };
    for (const Refusal& c : cases) {
        std::vector<std::uint8_t> bytes = {1, 2, 3};
        KitFileError why;
        EXPECT_FALSE(KitReadRegularFile(c.path.c_str(), 1024, &bytes, &why)) << c.name;
        EXPECT_EQ(why.fault, c.fault) << c.name;
        EXPECT_EQ(KitFileErrorText(why), c.words) << c.name;
    }
    close(listener);
}

}  // namespace
