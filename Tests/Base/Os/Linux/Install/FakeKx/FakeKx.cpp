// A stand-in for the game's program in the self-patching and install tests. It runs the
// start-up's patch step, then appends one line per start to the file named by THV_FAKE_KX_LOG:
//   hop <name>                      a copy put its image in place and started it
//   run <name> <size> <args...>     the program goes on (arguments in angle brackets)
// and then does what its first argument asks:
//   -patch <file>    when the file differs from this image: self-patch with it
//   -relaunch <file> start the program again without a new image, once (the file marks it)
//   -install <dir>   install this image as <dir>/Kx unless it runs from there ("installed")
//   -uninstall       uninstall (the message box's text is logged as "box <text>")
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/Install/InStr.h"
#include "Base/Os/Linux/Install/OsPatch.h"
#include "Base/Os/Linux/OsMessageBox.h"
#include "Tests/Base/Os/Linux/Install/InTestTexts.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Os/Linux/OsStr.h"

namespace {

void AppendLine(const std::string& line, const char* log = getenv("THV_FAKE_KX_LOG")) {
    if (!log)
        return;
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) {
    }
    close(fd);
}

bool ReadAll(const char* path, std::vector<char>* bytes) {
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + got);
    fclose(f);
    return true;
}


int LogBox(void*, const char* text, const char*, u32) {
    AppendLine(std::string("box ") + text);
    return OS_MB_ANSWER_OK;
}

std::string OwnPath() {
    char16_t wide[OS_MAX_PATH];
    OsGetProgramPath(wide, OS_MAX_PATH);
    char narrow[OS_ANSI_PATH_BYTES];
    OsPathToNarrow(narrow, sizeof(narrow), wide);
    return narrow;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string own = OwnPath();
    const std::string name = own.substr(own.rfind('/') + 1);
    if (!OsPatchCheck()) {
        AppendLine("hop " + name);
        return 0;
    }
    std::vector<char> image;
    ReadAll(own.c_str(), &image);
    std::string line = "run " + name + " " + std::to_string(image.size());
    for (int i = 1; i < argc; ++i)
        line += std::string(" <") + argv[i] + ">";
    AppendLine(line);

    if (argc >= 3 && !strcmp(argv[1], "-patch")) {
        std::vector<char> patch;
        if (!ReadAll(argv[2], &patch) || patch == image)
            return 0;
        OsPatchRun(patch.data(), (u32)patch.size(), nullptr);
        return 0;
    }
    if (argc >= 3 && !strcmp(argv[1], "-relaunch") && access(argv[2], F_OK) != 0) {
        AppendLine("", argv[2]);
        char16_t target[OS_MAX_PATH];
        OsStrToWide(target, own.c_str(), OS_MAX_PATH);
        OsPatchRun(nullptr, 0, target);
        return 0;
    }
    if (argc >= 3 && !strcmp(argv[1], "-install")) {
        InInitialize(IN_TEST_TEXTS, nullptr);
        const std::string exe = std::string(argv[2]) + "/Kx";
        if (exe == own) {
            AppendLine("installed");
            return 0;
        }
        char16_t path[OS_MAX_PATH];
        OsStrToWide(path, exe.c_str(), OS_MAX_PATH);
        if (!InInstallAndPatch(image.data(), (u32)image.size(), path))
            AppendLine("install failed");
        return 0;
    }
    if (argc >= 2 && !strcmp(argv[1], "-uninstall")) {
        InInitialize(IN_TEST_TEXTS, nullptr);
        OsMessageBoxSetHook(LogBox, nullptr);
        InUninstall();
        return 0;
    }
    return 0;
}
