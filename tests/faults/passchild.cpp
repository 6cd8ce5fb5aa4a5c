// The fault tests' child program: runs one real pass over two sides with the tests' client
// window, offscreen, and prints each notification on a line of its own:
//   UM_FILECOPIED <report line> | UM_COPYFAILED <usRC> | <ending notification> <usRC> <usMsgSource>
// Usage: faults_passchild SIDE1 SIDE2 [--option N] [--file-size-limit BYTES]
// The drives come from OS2_DRIVES, as for the program.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clientwindow.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s SIDE1 SIDE2 [--option N] [--file-size-limit BYTES]\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    USHORT usOption = DIR_BOTH;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--option") == 0) {
            usOption = static_cast<USHORT>(atoi(argv[i + 1]));
        } else if (strcmp(argv[i], "--file-size-limit") == 0) {
            // A write past the limit then fails with EFBIG instead of ending the process.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = strtoull(argv[i + 1], nullptr, 10);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                perror("setrlimit");
                return 2;
            }
        }
    }

    testsupport::ClientWindow client;
    if (const std::string fault = client.Open(); !fault.empty()) {
        fprintf(stderr, "%s: %s\n", argv[0], fault.c_str());
        return 1;
    }
    client.onNote = [](const testsupport::Note &event) {
        if (event.msg == UM_FILECOPIED)
            printf("UM_FILECOPIED %s\n", event.text.c_str());
        else if (event.msg == UM_COPYFAILED)
            printf("UM_COPYFAILED %u\n", event.usRC);
        else
            printf("%s %u %u\n", testsupport::NotificationName(event.msg).c_str(), event.usRC, event.usMsgSource);
        fflush(stdout);
    };
    bool ended = client.RunPass(argv[1], argv[2], usOption);
    fflush(stdout);
    // The process leaves at once, as the program does.
    DosExit(EXIT_PROCESS, ended ? 0 : 1);
    return 0;
}
