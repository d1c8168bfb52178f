// Live viewer benchmark against a 1080p15 H.264 stream of the simulated camera
// on loopback. The simulator runs as a separate process (qzr-camsim), so its
// encoding CPU is not counted here.
//
//   qzr_bench_viewer [--camsim PATH] [--seconds S=20] [--starts N=5]
//                    [--ffmpeg PATH] [--skip-ffmpeg]
//
// Prints:
//   1. CPU time of this process per frame shown by a TLiveViewer (offscreen,
//      shown) at 1920x1080 and at 640x360, over the same S seconds, against
//      the CPU of an "ffmpeg ... -f null -" child on the same stream per
//      frame it decoded (rusage from wait4), and the ratios;
//   2. StartLive() to the first painted picture, N runs, median;
//   3. capture-to-paint delay from the frame stamps of painted pictures
//      (native size, read at the moment of painting), p50 and p95.
// Not a test: exits 0 with the figures, 1 when something did not work.

#include "BenchSupport.h"
#include "video/StreamSettings.h"
#include "windowsupport/TLiveViewer.h"
#include "sim/FrameStamp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

using qzr::bench::cpuSeconds;
using qzr::bench::processCpuSeconds;
using qzr::bench::runEventsFor;
using qzr::bench::simulatorGet;

namespace {

constexpr int kStreamWidth = 1920;
constexpr int kStreamHeight = 1080;
constexpr int kWarmUpMs = 2000;          // after the first picture, before a CPU window
constexpr int kFirstFrameTimeoutMs = 10000;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double rank = p / 100.0 * double(values.size() - 1);
    const std::size_t low = std::size_t(rank);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (rank - double(low));
}

// Watches the viewer's paint events: the picture it is about to paint, at
// the moment it paints it.
class PaintWatcher : public QObject
{
public:
    explicit PaintWatcher(TLiveViewer *viewer) : m_viewer(viewer) { viewer->installEventFilter(this); }

    std::function<void()> onFirstPicture; // the first paint that shows a picture
    bool readStamps = false;              // collect capture-to-paint delays
    std::vector<double> delaysMs;
    int unreadableStamps = 0;
    qint64 paintsWithNewPicture = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_viewer || event->type() != QEvent::Paint)
            return false;
        const qint64 shown = m_viewer->framesShown();
        if (shown == 0 || shown == m_lastShown)
            return false; // no picture yet, or a repaint of the same one
        m_lastShown = shown;
        ++paintsWithNewPicture;
        if (readStamps) {
            const quint64 now = qzr::sim::frameStampNow();
            const QImage picture = m_viewer->currentPicture();
            if (const auto stamp = qzr::sim::decodeFrameStamp(picture))
                delaysMs.push_back(double(qzr::sim::frameStampAgeMs(*stamp, now)));
            else
                ++unreadableStamps;
        }
        if (onFirstPicture) {
            auto callback = std::move(onFirstPicture);
            onFirstPicture = nullptr;
            callback();
        }
        return false;
    }

private:
    TLiveViewer *m_viewer;
    qint64 m_lastShown = 0;
};

struct Viewer
{
    std::unique_ptr<TLiveViewer> widget;
    std::unique_ptr<PaintWatcher> watcher;
};

Viewer makeViewer(int width, int height)
{
    Viewer v;
    v.widget = std::make_unique<TLiveViewer>();
    v.widget->setIP(QStringLiteral("127.0.0.1"));
    v.widget->setChannel(QStringLiteral("1"));
    v.widget->setOpPassword(QStringLiteral("kqm"));
    v.widget->setDispWidth(width);
    v.widget->setDispHeight(height);
    v.widget->resize(width, height);
    v.widget->show();
    v.watcher = std::make_unique<PaintWatcher>(v.widget.get());
    return v;
}

// StartLive() and the event loop until the first painted picture; returns
// the milliseconds it took, or -1 on time-out.
double startAndWaitForPicture(Viewer &v)
{
    QEventLoop loop;
    QElapsedTimer timer;
    double elapsedMs = -1;
    v.watcher->onFirstPicture = [&] {
        elapsedMs = double(timer.nsecsElapsed()) / 1e6;
        loop.quit();
    };
    QTimer::singleShot(kFirstFrameTimeoutMs, &loop, &QEventLoop::quit);
    timer.start();
    v.widget->StartLive();
    loop.exec();
    v.watcher->onFirstPicture = nullptr;
    return elapsedMs;
}

struct CpuResult
{
    double cpuSeconds = 0;
    double wallSeconds = 0;
    qint64 frames = 0;
    qint64 dropped = 0;
    qint64 painted = 0;
    double msPerFrame() const { return frames ? cpuSeconds * 1000.0 / double(frames) : 0; }
};

std::optional<CpuResult> measureViewer(int width, int height, int windowSeconds, std::vector<double> *delays,
                                       int *unreadable)
{
    Viewer v = makeViewer(width, height);
    if (startAndWaitForPicture(v) < 0) {
        std::fprintf(stderr, "viewer %dx%d: no picture within %d ms\n", width, height, kFirstFrameTimeoutMs);
        return std::nullopt;
    }
    runEventsFor(kWarmUpMs);
    v.watcher->readStamps = delays != nullptr;
    const qint64 framesBefore = v.widget->framesShown();
    const qint64 paintedBefore = v.watcher->paintsWithNewPicture;
    const qint64 droppedBefore = v.widget->receiver()->stats().droppedFrames;
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = processCpuSeconds();
    runEventsFor(windowSeconds * 1000);
    CpuResult r;
    r.cpuSeconds = processCpuSeconds() - cpuBefore;
    r.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    r.frames = v.widget->framesShown() - framesBefore;
    r.painted = v.watcher->paintsWithNewPicture - paintedBefore;
    r.dropped = v.widget->receiver()->stats().droppedFrames - droppedBefore;
    v.watcher->readStamps = false;
    if (delays)
        *delays = v.watcher->delaysMs;
    if (unreadable)
        *unreadable = v.watcher->unreadableStamps;
    return r;
}

// ffmpeg as a child: CPU from wait4's rusage, frames from its last "frame=".
std::optional<CpuResult> measureFfmpeg(const QString &ffmpeg, const QString &url, double windowSeconds)
{
    QTemporaryFile log;
    if (!log.open())
        return std::nullopt;
    const QByteArray program = ffmpeg.toLocal8Bit();
    const QByteArray input = url.toUtf8();
    const QByteArray duration = QByteArray::number(windowSeconds, 'f', 1);
    const char *argv[] = {program.constData(), "-nostdin", "-hide_banner", "-rtsp_transport", "tcp",
                          "-fflags", "nobuffer", "-flags", "low_delay", "-probesize", "32",
                          "-analyzeduration", "0", "-i", input.constData(), "-t", duration.constData(),
                          "-f", "null", "-", nullptr};
    QElapsedTimer wall;
    wall.start();
    const pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(log.handle(), 2);
        execvp(argv[0], const_cast<char *const *>(argv));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "ffmpeg failed (wait status %d); the end of its log:\n", status);
        QFile text(log.fileName());
        if (text.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "%s\n", text.readAll().right(2000).constData());
        return std::nullopt;
    }
    CpuResult r;
    r.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    r.cpuSeconds = cpuSeconds(usage);
    QFile text(log.fileName());
    if (!text.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString output = QString::fromLocal8Bit(text.readAll());
    static const QRegularExpression frameField(QStringLiteral("frame=\\s*(\\d+)"));
    auto it = frameField.globalMatch(output);
    while (it.hasNext())
        r.frames = it.next().captured(1).toLongLong();
    if (r.frames <= 0) {
        std::fprintf(stderr, "ffmpeg reported no frame count:\n%s\n", qPrintable(output.right(2000)));
        return std::nullopt;
    }
    return r;
}

struct Options
{
    QString camsim;
    QString ffmpeg = QStringLiteral("ffmpeg");
    int seconds = 20;
    int starts = 5;
    bool skipFfmpeg = false;
};

Options parseOptions(const QStringList &arguments)
{
    Options o;
    o.camsim = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qzr-camsim"));
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == QLatin1String("--camsim") && hasValue)
            o.camsim = arguments[++i];
        else if (a == QLatin1String("--ffmpeg") && hasValue)
            o.ffmpeg = arguments[++i];
        else if (a == QLatin1String("--seconds") && hasValue)
            o.seconds = std::clamp(arguments[++i].toInt(), 1, 600);
        else if (a == QLatin1String("--starts") && hasValue)
            o.starts = std::clamp(arguments[++i].toInt(), 1, 50);
        else if (a == QLatin1String("--skip-ffmpeg"))
            o.skipFfmpeg = true;
        else {
            std::fprintf(stderr, "usage: qzr_bench_viewer [--camsim PATH] [--seconds S] [--starts N] "
                                 "[--ffmpeg PATH] [--skip-ffmpeg]\n");
            std::exit(2);
        }
    }
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("qzr.*.debug=false\nqzr.*.info=false"));
    const Options options = parseOptions(app.arguments());

    // The simulated camera, a process of its own.
    QProcess camsim;
    camsim.setProgram(options.camsim);
    camsim.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--rtsp-port"),
                         QStringLiteral("0")});
    camsim.setProcessChannelMode(QProcess::SeparateChannels);
    // The simulator goes when this process goes, even when killed (time-out).
    camsim.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    camsim.start();
    if (!camsim.waitForStarted(5000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(options.camsim));
        return 1;
    }
    quint16 httpPort = 0;
    quint16 rtspPort = 0;
    for (int i = 0; i < 100 && (httpPort == 0 || rtspPort == 0); ++i) {
        if (!camsim.canReadLine())
            camsim.waitForReadyRead(100);
        while (camsim.canReadLine()) {
            const QByteArray line = camsim.readLine().trimmed();
            if (line.startsWith("rtsp "))
                rtspPort = quint16(line.mid(5).toUInt());
            else if (httpPort == 0)
                httpPort = quint16(line.toUInt());
        }
    }
    auto stopCamsim = [&camsim] {
        camsim.terminate();
        if (!camsim.waitForFinished(3000))
            camsim.kill();
        camsim.waitForFinished(3000);
    };
    if (httpPort == 0 || rtspPort == 0) {
        std::fprintf(stderr, "the simulator did not report its ports\n");
        stopCamsim();
        return 1;
    }
    // Encoder 1: H.264 high, 1080p, 15 fps, 4 Mbit/s (the defaults, set anyway).
    if (!simulatorGet(httpPort, "/api/param?encode(1).type=h264high&encode(1).framesize=1920x1080"
                           "&encode(1).framerate=15&encode(1).bitrate=4000000")) {
        std::fprintf(stderr, "could not set encoder 1 through the parameter interface\n");
        stopCamsim();
        return 1;
    }
    const QString url = QStringLiteral("rtsp://admin:kqm@127.0.0.1:%1/channel1").arg(rtspPort);
    auto &settings = qzr::video::StreamSettings::current();
    settings.urlTemplate = QStringLiteral("rtsp://{ip}:%1/channel{channel}").arg(rtspPort);
    settings.user = QStringLiteral("admin");
    std::printf("stream: rtsp://127.0.0.1:%u/channel1, H.264 high 1920x1080 15 fps 4 Mbit/s "
                "(qzr-camsim pid %lld)\n", unsigned(rtspPort), qint64(camsim.processId()));
    std::fflush(stdout);

    bool ok = true;

    // 2. StartLive() to the first painted picture.
    std::vector<double> startMs;
    for (int run = 0; run < options.starts; ++run) {
        Viewer v = makeViewer(640, 360);
        const double ms = startAndWaitForPicture(v);
        if (ms < 0) {
            std::fprintf(stderr, "start %d: no picture within %d ms\n", run + 1, kFirstFrameTimeoutMs);
            ok = false;
            break;
        }
        startMs.push_back(ms);
        std::printf("start %d: first painted picture after %.0f ms\n", run + 1, ms);
        std::fflush(stdout);
    }

    // 1 and 3. The viewer at the stream's own size (delays read there too),
    // then at the tool's size.
    std::vector<double> delays;
    int unreadable = 0;
    const auto native = measureViewer(kStreamWidth, kStreamHeight, options.seconds, &delays, &unreadable);
    if (native)
        std::printf("viewer 1920x1080: %.3f s CPU over %.1f s, %lld frames shown, %lld painted, %lld dropped\n",
                    native->cpuSeconds, native->wallSeconds, native->frames, native->painted, native->dropped);
    std::fflush(stdout);
    const auto small = measureViewer(640, 360, options.seconds, nullptr, nullptr);
    if (small)
        std::printf("viewer  640x360 : %.3f s CPU over %.1f s, %lld frames shown, %lld painted, %lld dropped\n",
                    small->cpuSeconds, small->wallSeconds, small->frames, small->painted, small->dropped);
    std::fflush(stdout);
    std::optional<CpuResult> reference;
    std::optional<CpuResult> referenceSteady;
    if (!options.skipFfmpeg) {
        reference = measureFfmpeg(options.ffmpeg, url, options.seconds);
        if (reference)
            std::printf("ffmpeg -f null  : %.3f s CPU over %.1f s (start-up included), %lld frames\n",
                        reference->cpuSeconds, reference->wallSeconds, reference->frames);
        else
            ok = false;
        // A short run gives ffmpeg's start-up cost, so that its steady-state
        // cost per frame (the viewer's window excludes start-up) can be shown too.
        if (reference) {
            const auto shortRun = measureFfmpeg(options.ffmpeg, url, 2.0);
            if (shortRun && reference->frames > shortRun->frames) {
                CpuResult steady;
                steady.cpuSeconds = reference->cpuSeconds - shortRun->cpuSeconds;
                steady.frames = reference->frames - shortRun->frames;
                referenceSteady = steady;
                std::printf("ffmpeg -t 2     : %.3f s CPU, %lld frames (steady state: %.3f s CPU for %lld frames)\n",
                            shortRun->cpuSeconds, shortRun->frames, steady.cpuSeconds, steady.frames);
            }
        }
    }
    stopCamsim();
    ok = ok && native && small;

    std::printf("\n== results ==\n");
    if (native && small) {
        std::printf("1. CPU per frame: viewer 1920x1080 %.2f ms, viewer 640x360 %.2f ms", native->msPerFrame(),
                    small->msPerFrame());
        if (reference) {
            const double ref = reference->msPerFrame();
            std::printf(", ffmpeg %.2f ms\n   ratio viewer/ffmpeg: 1920x1080 %.2f, 640x360 %.2f (target <= 1.10)\n",
                        ref, native->msPerFrame() / ref, small->msPerFrame() / ref);
            if (referenceSteady) {
                const double steady = referenceSteady->msPerFrame();
                std::printf("   against ffmpeg without its start-up (%.2f ms per frame): 1920x1080 %.2f, "
                            "640x360 %.2f\n",
                            steady, native->msPerFrame() / steady, small->msPerFrame() / steady);
            }
        } else {
            std::printf("\n");
        }
    }
    if (!startMs.empty())
        std::printf("2. StartLive() to first painted picture: median %.0f ms over %zu runs (min %.0f, max %.0f; "
                    "target <= 1000)\n",
                    percentile(startMs, 50), startMs.size(), *std::min_element(startMs.begin(), startMs.end()),
                    *std::max_element(startMs.begin(), startMs.end()));
    if (!delays.empty())
        std::printf("3. capture-to-paint delay (1920x1080, %zu pictures, %d unreadable stamps): p50 %.0f ms, "
                    "p95 %.0f ms (target p50 <= 150)\n",
                    delays.size(), unreadable, percentile(delays, 50), percentile(delays, 95));
    else {
        std::printf("3. capture-to-paint delay: no stamp could be read (%d unreadable)\n", unreadable);
        ok = false;
    }
    return ok ? 0 : 1;
}
