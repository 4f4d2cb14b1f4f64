// Lists a directory of 100,000 entries from a pyftpdlib server on 127.0.0.1
// into the session window and times it against curl fetching the same LIST
// (passive mode, as the window uses) in the same run; then times the three
// header sorts in the window. Goals: within 1.5 times curl, sorts < 0.2 s.
#include "session/ftpform.h"
#include "session/remoterowsmodel.h"
#include "tests/support/serverprocess.h"
#include "tests/support/sessionsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int EntryCount = 100000;
constexpr int Runs = 3;
constexpr double RatioGoal = 1.5;
constexpr double SortGoalSeconds = 0.2;

// 100,000 sparse files of varied sizes (some over 4 GiB) and dates, every
// tenth a directory, every seventh name with a space.
bool makeTree(const QString& dir)
{
    std::mt19937_64 random(20261208);
    const time_t now = time(nullptr);
    for (int i = 0; i < EntryCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%06d%s", i % 7 == 0 ? "Report " : "file_", i, i % 10 == 0 ? "" : ".dat");
        const QByteArray path = (dir + QLatin1Char('/') + QString::fromLatin1(name)).toUtf8();
        if (i % 10 == 0) {
            if (mkdir(path.constData(), 0755) != 0)
                return false;
        } else {
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
            if (fd < 0)
                return false;
            const bool ok = ftruncate(fd, static_cast<off_t>(random() % (uint64_t{6} << 30))) == 0;
            ::close(fd);
            if (!ok)
                return false;
        }
        const time_t when = now - static_cast<time_t>(random() % (3 * 365 * 86400));
        const timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, path.constData(), times, 0);
    }
    return true;
}

double best(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    QTemporaryDir temp;
    const QString root = temp.path() + QStringLiteral("/serve");
    QDir().mkpath(root + QStringLiteral("/dir"));
    std::printf("creating %d entries...\n", EntryCount);
    std::fflush(stdout);
    if (!makeTree(root + QStringLiteral("/dir"))) {
        std::fprintf(stderr, "could not create the tree\n");
        return 1;
    }

    plover::test::FtpServer server(root.toStdString());
    const int port = server.Port();
    if (port == 0) {
        std::fprintf(stderr, "the FTP server did not start: %s\n", server.Output().c_str());
        return 1;
    }

    // curl: log-on, CWD and LIST over an active data connection.
    std::vector<double> curlTimes;
    const QString url = QStringLiteral("ftp://user:password@127.0.0.1:%1/dir/").arg(port);
    for (int run = 0; run < Runs; ++run) {
        QProcess curl;
        QElapsedTimer t;
        t.start();
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--ftp-pasv"), url,
                                            QStringLiteral("-o"),
                                            QStringLiteral("/dev/null")});
        if (!curl.waitForFinished(60000) || curl.exitCode() != 0) {
            std::fprintf(stderr, "curl failed (exit %d)\n", curl.exitCode());
            return 1;
        }
        curlTimes.push_back(t.nsecsElapsed() / 1e9);
    }

    // The window, opened as the site manager opens it: from the directory
    // change to every row present.
    plover::test::RecordingSiteManager sites;
    plover::TFTPForm form(sites);
    form.show();
    std::vector<double> windowTimes;
    try {
        form.Session().Open(plover::test::TestSite(static_cast<uint16_t>(port)));
        for (int run = 0; run < Runs; ++run) {
            QElapsedTimer t;
            t.start();
            form.ChangeDirectory("/dir");
            const double s = t.nsecsElapsed() / 1e9;
            if (form.RemoteModel().rowCount() != EntryCount) {
                std::fprintf(stderr, "the window shows %d rows, not %d\n", form.RemoteModel().rowCount(), EntryCount);
                return 1;
            }
            windowTimes.push_back(s);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "listing failed: %s\n", e.what());
        return 1;
    }

    const double ratio = best(windowTimes) / best(curlTimes);
    std::printf("listing %d entries: window %.3f s, curl %.3f s (best of %d), ratio %.2f (goal <= %.1f) %s\n",
                EntryCount, best(windowTimes), best(curlTimes), Runs, ratio, RatioGoal,
                ratio <= RatioGoal ? "ok" : "MISSED");

    const char* names[3] = {"name", "date", "size"};
    for (int section = 0; section < 3; ++section) {
        QElapsedTimer t;
        t.start();
        form.FilesHdSectionClick(section);
        QApplication::processEvents();
        const double s = t.nsecsElapsed() / 1e9;
        std::printf("sort by %s: %.3f s (goal < %.1f) %s\n", names[section], s, SortGoalSeconds,
                    s < SortGoalSeconds ? "ok" : "MISSED");
    }
    form.Session().Close();
    return 0;
}
