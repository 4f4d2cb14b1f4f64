// A 1 GiB download through the session window's Copy command, progress
// display on, from a pyftpdlib server on 127.0.0.1, against curl fetching
// the same file from the same server in the same run (passive mode, both
// writing a file in the same folder; the window's time includes its EPSV and
// RETR exchanges, curl's does not). Also the window's responsiveness: the
// longest gap between two processed ticks of a 10 ms timer during the
// transfer. Goals: throughput ratio >= 0.8, longest gap < 100 ms.
// BENCH_DOWNLOAD_MIB sets another size.
#include "platform/dialogs.h"
#include "session/ftpform.h"
#include "session/remotefiles.h"
#include "tests/support/serverprocess.h"
#include "tests/support/sessionsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr double RatioGoal = 0.8;
constexpr qint64 GapGoalMs = 100;
constexpr int Runs = 3;

// Random-looking, incompressible bytes written once (bounded by the size).
bool makeFile(const QString& path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    uint64_t x = 88172645463325252ull;
    for (char& c : block) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x);
    }
    for (qint64 done = 0; done < bytes; done += block.size())
        if (f.write(block.constData(), std::min<qint64>(block.size(), bytes - done)) < 0)
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const char* mibText = std::getenv("BENCH_DOWNLOAD_MIB");
    const qint64 mib = mibText ? std::max(1, std::atoi(mibText)) : 1024;
    const qint64 bytes = mib << 20;

    QTemporaryDir temp;
    const QString root = temp.path() + QStringLiteral("/serve");
    const QString out = temp.path() + QStringLiteral("/out");
    QDir().mkpath(root);
    QDir().mkpath(out);
    if (!makeFile(root + QStringLiteral("/big.bin"), bytes)) {
        std::fprintf(stderr, "could not write the test file\n");
        return 1;
    }

    plover::test::FtpServer server(root.toStdString());
    const int port = server.Port();
    if (port == 0) {
        std::fprintf(stderr, "the FTP server did not start: %s\n", server.Output().c_str());
        return 1;
    }

    // curl: the transfer alone (its total less the time before the transfer).
    auto curlRun = [&]() -> double {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-w"), QStringLiteral("%{time_pretransfer} %{time_total}"),
                    QStringLiteral("--ftp-pasv"), QStringLiteral("-o"),
                    out + QStringLiteral("/curl.bin"),
                    QStringLiteral("ftp://user:password@127.0.0.1:%1/big.bin").arg(port)});
        if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
            std::fprintf(stderr, "curl failed (exit %d)\n", curl.exitCode());
            return -1;
        }
        const QList<QByteArray> times = curl.readAllStandardOutput().split(' ');
        QFile::remove(out + QStringLiteral("/curl.bin"));
        return times.value(1).toDouble() - times.value(0).toDouble();
    };

    // The window: log on, list, select the file, click Copy.
    plover::test::RecordingSiteManager sites;
    plover::Dialogs::SetResponder([](const plover::DialogRequest& r) {
        std::fprintf(stderr, "dialog: %s\n", r.text.toUtf8().constData());
        return int(plover::mrOk);
    });
    plover::TFTPForm form(sites);
    form.show();
    try {
        // As the site manager opens it, with the output folder as the
        // profile's local directory.
        form.Session().Open(plover::test::TestSite(static_cast<uint16_t>(port), "/", out.toStdString()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "log-on failed: %s\n", e.what());
        return 1;
    }
    if (form.RemoteModel().rowCount() != 1) {
        std::fprintf(stderr, "the listing shows %d rows\n", form.RemoteModel().rowCount());
        return 1;
    }

    // Ticks of a 10 ms timer, processed while the command waits in the transfer.
    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (lastTick >= 0)
            longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        ++ticks;
    });
    auto windowRun = [&]() -> double {
        form.lFiles->selectionModel()->select(form.RemoteModel().index(0), QItemSelectionModel::Select);
        form.lFiles->setCurrentIndex(form.RemoteModel().index(0));
        form.ChangeButtonNames(true);
        lastTick = -1;
        clock.start();
        ticker.start(10);
        QElapsedTimer t;
        t.start();
        form.Download->click();
        const double seconds = t.nsecsElapsed() / 1e9;
        ticker.stop();
        const qint64 got = QFileInfo(out + QStringLiteral("/big.bin")).size();
        QFile::remove(out + QStringLiteral("/big.bin"));
        if (got != bytes) {
            std::fprintf(stderr, "the window downloaded %lld of %lld bytes\n", static_cast<long long>(got),
                         static_cast<long long>(bytes));
            return -1;
        }
        return seconds;
    };

    // Alternating runs, best of each, so a passing disturbance hits both alike.
    double curlSeconds = 1e9;
    double windowSeconds = 1e9;
    for (int run = 0; run < Runs; ++run) {
        const double c = curlRun();
        const double w = windowRun();
        if (c < 0 || w < 0)
            return 1;
        curlSeconds = std::min(curlSeconds, c);
        windowSeconds = std::min(windowSeconds, w);
    }
    const double mb = bytes / 1e6;
    const double ratio = curlSeconds / windowSeconds;
    std::printf("download %lld MiB from pyftpdlib, best of %d: window %.1f MB/s (%.2f s), curl %.1f MB/s (%.2f s), "
                "ratio %.2f (goal >= %.1f) %s\n",
                static_cast<long long>(mib), Runs, mb / windowSeconds, windowSeconds, mb / curlSeconds, curlSeconds, ratio,
                RatioGoal, ratio >= RatioGoal ? "ok" : "MISSED");
    std::printf("responsiveness: %d ticks of a 10 ms timer over the window's runs, longest gap %lld ms (goal < %lld) %s\n", ticks,
                static_cast<long long>(longestGap), static_cast<long long>(GapGoalMs),
                longestGap < GapGoalMs && ticks > 1 ? "ok" : "MISSED");
    form.Session().Close();
    return 0;
}
