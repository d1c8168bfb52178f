// The "Site Overview" wall against a separate qzr-camsim fleet of 16 cameras
// with 640x360 15 fps H.264 video each, on loopback: the tool's CPU and peak
// memory while all 16 tiles play for the measured window, and 16 ffmpeg
// children decoding the same 16 streams to "-f null" for as long, with the
// ratio of the two.
//
//   qzr_bench_wall --camsim PATH [--seconds 60] [--cameras 16] [--ffmpeg PATH]
#include "BenchSupport.h"
#include "app/SiteOverviewWindow.h"
#include "app/WindowSet.h"
#include "windowsupport/CameraTile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using qzr::bench::cpuSeconds;
using qzr::bench::processCpuSeconds;
using qzr::bench::runEventsFor;
using qzr::bench::simulatorGet;

namespace {

struct Ffmpeg
{
    pid_t pid = -1;
};

// Starts ffmpeg decoding url to "-f null" for `seconds`.
Ffmpeg startFfmpeg(const QString &ffmpeg, const QString &url, int seconds)
{
    const QByteArray program = ffmpeg.toLocal8Bit();
    const QByteArray input = url.toUtf8();
    const QByteArray duration = QByteArray::number(seconds);
    const char *argv[] = {program.constData(), "-nostdin", "-hide_banner", "-loglevel", "error",
                          "-rtsp_transport", "tcp", "-i", input.constData(), "-t", duration.constData(),
                          "-f", "null", "-", nullptr};
    Ffmpeg child;
    child.pid = fork();
    if (child.pid == 0) {
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        execvp(argv[0], const_cast<char *const *>(argv));
        _exit(127);
    }
    return child;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString camsim;
    QString ffmpeg = QStringLiteral("ffmpeg");
    int seconds = 60;
    int cameras = 16;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--camsim"))
            camsim = arguments[i + 1];
        else if (arguments[i] == QLatin1String("--seconds"))
            seconds = qBound(5, arguments[i + 1].toInt(), 600);
        else if (arguments[i] == QLatin1String("--cameras"))
            cameras = qBound(1, arguments[i + 1].toInt(), 64);
        else if (arguments[i] == QLatin1String("--ffmpeg"))
            ffmpeg = arguments[i + 1];
    }
    if (camsim.isEmpty()) {
        std::fprintf(stderr, "usage: qzr_bench_wall --camsim PATH [--seconds 60] [--cameras 16] [--ffmpeg PATH]\n");
        return 2;
    }

    QProcess fleet;
    fleet.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fleet.start(camsim, {"--cameras", QString::number(cameras), "--port", "0", "--rtsp-port", "0", "--no-discovery"});
    if (!fleet.waitForStarted(5000) || !fleet.waitForReadyRead(15000)) {
        std::fprintf(stderr, "qzr-camsim did not start\n");
        return 1;
    }
    const quint16 first = fleet.readLine().trimmed().toUShort();
    QList<qzr::site::SiteCamera> wall;
    QStringList urls;
    for (int k = 0; k < cameras; ++k) {
        const quint16 port = quint16(first + k);
        if (!simulatorGet(port, "/api/param?encode(1).framesize=640x360&encode(1).framerate=15")) {
            std::fprintf(stderr, "camera %d refused 640x360 at 15 fps\n", k);
            return 1;
        }
        const QByteArray body = simulatorGet(port, "/api/param?network.rtsp.port").value_or(QByteArray());
        static const QRegularExpression rtspPort(QStringLiteral("network\\.rtsp\\.port=(\\d+)&"));
        const QRegularExpressionMatch match = rtspPort.match(QString::fromLatin1(body));
        if (!match.hasMatch()) {
            std::fprintf(stderr, "camera %d reported no RTSP port\n", k);
            return 1;
        }
        urls << QStringLiteral("rtsp://admin:kqm@127.0.0.1:%1/channel1").arg(match.captured(1));
        wall << qzr::site::SiteCamera{QStringLiteral("127.0.0.1"), port};
    }

    qzr::StartOptions options;
    options.address = QStringLiteral("127.0.0.1");
    options.port = QString::number(first);
    qzr::WindowSet windows(options);
    SiteOverviewWindow *window = siteOverviewWindow();
    window->resize(1280, 800);
    window->show();
    window->showCameras(wall);
    QElapsedTimer warmup;
    warmup.start();
    const auto allShowing = [&] {
        for (int k = 0; k < cameras; ++k) {
            if (window->tile(k)->picturesShown() == 0)
                return false;
        }
        return true;
    };
    while (!allShowing() && warmup.elapsed() < 30000)
        runEventsFor(100);
    if (!allShowing()) {
        std::fprintf(stderr, "not every tile showed a picture within 30 s\n");
        return 1;
    }
    runEventsFor(2000); // past the first pictures' start-up

    std::vector<qint64> before;
    for (int k = 0; k < cameras; ++k)
        before.push_back(window->tile(k)->picturesShown());
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer measured;
    measured.start();
    runEventsFor(seconds * 1000);
    const double wallSeconds = double(measured.nsecsElapsed()) / 1e9;
    const double toolCpu = processCpuSeconds() - cpuBefore;
    double slowest = 1e9;
    int notLive = 0;
    for (int k = 0; k < cameras; ++k) {
        CameraTile *tile = window->tile(k);
        slowest = std::min(slowest, double(tile->picturesShown() - before[size_t(k)]) / wallSeconds);
        if (tile->stateText() != CameraTile::liveText())
            ++notLive;
    }
    const QSize pictureSize = window->tile(0)->currentPicture().size();
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const double peakMb = double(self.ru_maxrss) / 1024.0;
    window->close(); // the tiles' streams end

    std::vector<Ffmpeg> children;
    QElapsedTimer ffmpegWall;
    ffmpegWall.start();
    for (const QString &url : urls)
        children.push_back(startFfmpeg(ffmpeg, url, seconds));
    double ffmpegCpu = 0;
    int ffmpegFailed = 0;
    for (const Ffmpeg &child : children) {
        int status = 0;
        rusage usage{};
        if (child.pid <= 0 || wait4(child.pid, &status, 0, &usage) != child.pid || !WIFEXITED(status)
            || WEXITSTATUS(status) != 0)
            ++ffmpegFailed;
        ffmpegCpu += cpuSeconds(usage);
    }
    const double ffmpegSeconds = double(ffmpegWall.nsecsElapsed()) / 1e9;
    fleet.terminate();
    fleet.waitForFinished(5000);

    std::printf("wall, %d cameras at 640x360 15 fps, %.1f s measured:\n", cameras, wallSeconds);
    std::printf("  tool CPU          %.2f s (%.1f%% of one core), peak memory %.0f MB (target < 600)\n", toolCpu,
                100.0 * toolCpu / wallSeconds, peakMb);
    std::printf("  slowest tile      %.1f pictures/s; tiles not live at the end: %d; pictures %dx%d\n", slowest,
                notLive, pictureSize.width(), pictureSize.height());
    std::printf("  ffmpeg x %d       %.2f s CPU over %.1f s (%d failed)\n", int(children.size()), ffmpegCpu,
                ffmpegSeconds, ffmpegFailed);
    const double ratio = ffmpegCpu > 0 ? (toolCpu / wallSeconds) / (ffmpegCpu / ffmpegSeconds) : 0;
    std::printf("  ratio tool/ffmpeg %.2f (target <= 1.20)\n", ratio);
    const bool met = ffmpegFailed == 0 && notLive == 0 && slowest >= 12.0 && peakMb < 600 && ratio <= 1.2;
    std::printf("  %s\n", met ? "targets met" : "targets NOT met");
    return met ? 0 : 3;
}
