// Builds the merged copy of a WMA recording in a temporary folder covered by a tmpfs of the given
// size, then reports whether it was made and how many files the folder still holds once the copy
// is gone. Runs in a user and mount namespace of its own (unshare -Urm).
//   periodic_merge_helper KB FOLDER RECORDING
// Exit 0 with "ok=<0|1> left=<n> during=<n>" on stdout; 77 when the tmpfs cannot be mounted.
#include "RecordingHeaderFiles.h"

#include <QDir>
#include <QString>

#include <sys/mount.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: periodic_merge_helper KB FOLDER RECORDING\n");
        return 2;
    }
    const std::string options = "size=" + std::string(argv[1]) + "k";
    if (mount("tmpfs", argv[2], "tmpfs", 0, options.c_str()) != 0) {
        std::perror("mount");
        return 77;
    }
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    const auto entries = [&folder] { return folder.entryList(QDir::Files | QDir::NoDotAndDotDot).size(); };
    bool ok = false;
    qsizetype during = 0;
    {
        const ReadableRecording readable(QString::fromLocal8Bit(argv[3]), folder.path());
        ok = readable.Ok();
        during = entries();
    }
    std::printf("ok=%d left=%d during=%d\n", ok ? 1 : 0, static_cast<int>(entries()),
                static_cast<int>(during));
    return 0;
}
