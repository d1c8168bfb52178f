#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "TestStreams.h"
#include "video/StreamSource.h"
#include "video/VideoLogging.h"
#include "video/VideoReceiver.h"

using namespace qzr::video;

namespace {

// The stream source's colour should survive decoding and RGB conversion.
bool near(QRgb actual, QRgb expected, int tolerance)
{
    return qAbs(qRed(actual) - qRed(expected)) <= tolerance
        && qAbs(qGreen(actual) - qGreen(expected)) <= tolerance
        && qAbs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

QString rgbText(QRgb colour)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour));
}

// Counts distinct colours on a coarse grid: a decoded test pattern has many.
int colourVariety(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += image.height() / 8 + 1)
        for (int x = 0; x < image.width(); x += image.width() / 8 + 1)
            colours.insert(image.pixel(x, y) & 0xF0F0F0);
    return colours.size();
}

// Captures the video log so that a test can check what it never contains.
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;
void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// The RTSP side of a hostile camera: it asks for the password (Basic),
// takes it, and answers DESCRIBE with `describeReply` ("CSEQ" standing for
// the request's sequence number).
class HostileRtspCamera : public QObject
{
public:
    explicit HostileRtspCamera(const QByteArray &describeReply) : m_describeReply(describeReply)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    qsizetype end = 0;
                    while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                        answer(socket, buffer->left(end + 4));
                        buffer->remove(0, end + 4);
                    }
                });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    int describes = 0;

    // After PLAY, RTP packets made by `packet` go interleaved on the RTSP
    // connection (channel 0), as fast as the viewer takes them.
    std::function<QByteArray()> packet;
    qint64 bytesStreamed = 0;

private:
    void answer(QTcpSocket *socket, const QByteArray &request)
    {
        QByteArray sequence = "0";
        for (const QByteArray &line : request.split('\n')) {
            if (line.toLower().startsWith("cseq:"))
                sequence = line.mid(5).trimmed();
        }
        QByteArray reply = "RTSP/1.0 200 OK\r\nCSeq: " + sequence + "\r\nPublic: DESCRIBE, SETUP, PLAY\r\n\r\n";
        if (!request.contains("Authorization:")) {
            reply = "RTSP/1.0 401 Unauthorized\r\nCSeq: " + sequence + "\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n\r\n";
        } else if (request.startsWith("DESCRIBE")) {
            reply = QByteArray(m_describeReply).replace("CSEQ", sequence);
            ++describes;
        } else if (request.startsWith("SETUP")) {
            reply = "RTSP/1.0 200 OK\r\nCSeq: " + sequence
                + "\r\nSession: 4711\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n";
        } else if (request.startsWith("PLAY")) {
            reply = "RTSP/1.0 200 OK\r\nCSeq: " + sequence + "\r\nSession: 4711\r\n\r\n";
            if (packet)
                stream(socket);
        }
        socket->write(reply);
    }

    // Keeps at most 256 KiB waiting in the socket, so that only the viewer's
    // memory is measured.
    void stream(QTcpSocket *socket)
    {
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket] {
            while (socket->bytesToWrite() < 256 * 1024) {
                const QByteArray rtp = packet();
                const quint16 size = quint16(rtp.size());
                socket->write(QByteArray("$\0", 2) + char(size >> 8) + char(size & 0xFF) + rtp);
                bytesStreamed += rtp.size();
            }
        });
        timer->start(1);
    }

    QTcpServer m_server;
    QByteArray m_describeReply;
};

// The peak of this process's virtual memory, in KiB.
qint64 virtualPeakKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmPeak:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The peak of this process's resident memory since the last resetPeak(), in KiB.
qint64 residentPeakKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool resetResidentPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// RTP packets of an H.264 stream made of noise: parameter sets, slices,
// fragments and aggregates with random content, the first bytes of each
// parameter set biased towards the profiles that cost most memory.
class NoiseStream
{
public:
    explicit NoiseStream(quint32 seed) : m_random(seed) {}

    QByteArray nextPacket()
    {
        QByteArray rtp(12, '\0');
        rtp[0] = char(0x80);
        rtp[1] = char(96 | (m_random.bounded(4) == 0 ? 0x80 : 0)); // marker now and then
        const quint16 sequence = m_sequence++;
        rtp[2] = char(sequence >> 8);
        rtp[3] = char(sequence & 0xFF);
        m_timestamp += m_random.bounded(4) == 0 ? 6000 : 0;
        for (int i = 0; i < 4; ++i)
            rtp[4 + i] = char(m_timestamp >> (24 - 8 * i));
        rtp[8] = 0x12; // SSRC
        static const char kinds[] = {0x67, 0x68, 0x65, 0x41, 0x7C, 0x78};
        const char kind = kinds[m_random.bounded(int(sizeof kinds))];
        rtp += kind;
        if (kind == 0x67) { // sequence parameter set
            static const char profiles[] = {66, 77, 100, 110, 122, char(244)};
            rtp += profiles[m_random.bounded(int(sizeof profiles))];
            rtp += noise(2 + m_random.bounded(30));
        } else if (kind == 0x68 || kind == 0x78) {
            rtp += noise(2 + m_random.bounded(60));
        } else {
            rtp += noise(100 + m_random.bounded(1300));
        }
        return rtp;
    }

private:
    QByteArray noise(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(m_random.bounded(256));
        return bytes;
    }

    QRandomGenerator m_random;
    quint16 m_sequence = 1;
    quint32 m_timestamp = 0;
};

} // namespace

class VideoReceiverTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void decodesEachCodecAtRequestedSize_data();
    void decodesEachCodecAtRequestedSize();
    void keepsColourOfEachCodec_data();
    void keepsColourOfEachCodec();
    void outputSizeChangesWhileRunning();
    void reportsFrameStats();

    void refusedPortIsTransientWithBackoff();
    void silentServerIsNoData();
    void missingFileIsNotFoundWithoutRetry();
    void stopInterruptsBlockedOpen();
    void passwordNeverLogged();
    void redirectIsNotFollowed();
    void hugeDescriptionIsNotAllocated();
    void oversizedPictureIsNotDecoded();
    void noiseStreamStaysBounded();
    void referencePicturesAreBudgeted();
    void floodOfMessagesIsSummarised();

    void credentialsArePercentEncoded_data();
    void credentialsArePercentEncoded();
    void retryPolicy_data();
    void retryPolicy();

private:
    QTemporaryDir m_dir;
    QHash<QString, QString> m_clips; // codec -> 640x360 test pattern, 1 s at 15 fps
    QHash<QString, QString> m_solidClips; // codec -> solid colour
};

void VideoReceiverTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const QString &codec : {QStringLiteral("h264"), QStringLiteral("mjpeg"), QStringLiteral("mpeg4")}) {
        QString error;
        const QString container = codec == QLatin1String("h264") ? QStringLiteral("mp4") : QStringLiteral("avi");
        const QString clip = test::makeClip(m_dir.path(), codec + QStringLiteral(".") + container,
                                            QStringLiteral("testsrc=size=640x360:rate=15"), 1.0,
                                            test::codecArguments(codec), &error);
        QVERIFY2(!clip.isEmpty(), qPrintable(error));
        m_clips.insert(codec, clip);
        const QString solid = test::makeClip(m_dir.path(), codec + QStringLiteral("-solid.") + container,
                                             QStringLiteral("color=c=0xC03020:size=320x240:rate=15"), 0.4,
                                             test::codecArguments(codec), &error);
        QVERIFY2(!solid.isEmpty(), qPrintable(error));
        m_solidClips.insert(codec, solid);
    }
}

void VideoReceiverTest::decodesEachCodecAtRequestedSize_data()
{
    QTest::addColumn<QString>("codec");
    QTest::newRow("H.264") << QStringLiteral("h264");
    QTest::newRow("Motion JPEG") << QStringLiteral("mjpeg");
    QTest::newRow("MPEG-4 Part 2") << QStringLiteral("mpeg4");
}

// Every picture of the clip is decoded and handed over in RGB32 at the requested size.
void VideoReceiverTest::decodesEachCodecAtRequestedSize()
{
    QFETCH(QString, codec);
    VideoReceiver receiver(std::make_unique<FileStreamSource>(m_clips.value(codec)));
    receiver.setOutputSize(QSize(320, 180));
    QSignalSpy started(&receiver, &VideoReceiver::started);
    QSignalSpy first(&receiver, &VideoReceiver::firstFrame);
    QSignalSpy finished(&receiver, &VideoReceiver::finished);
    QSignalSpy errors(&receiver, &VideoReceiver::errorOccurred);
    VideoFrame last;
    int delivered = 0;
    connect(&receiver, &VideoReceiver::frameReady, this, [&](const VideoFrame &frame) {
        QCOMPARE(frame.image.size(), QSize(320, 180));
        QCOMPARE(frame.image.format(), QImage::Format_RGB32);
        last = frame;
        ++delivered;
    });
    receiver.start();
    QVERIFY2(finished.wait(10000), "the clip should be decoded to its end");
    QVERIFY2(errors.isEmpty(), "a clean clip should give no error");
    QCOMPARE(started.count(), 1);
    QCOMPARE(first.count(), 1);
    QVERIFY(delivered >= 1);
    QCOMPARE(last.sequence, 15); // 1 s at 15 fps, the decoder flushed at the end
    QCOMPARE(last.codecName, codec);
    QCOMPARE(last.sourceSize, QSize(640, 360));
    QVERIFY2(colourVariety(last.image) >= 6,
             qPrintable(QStringLiteral("expected the test pattern, found %1 colours").arg(colourVariety(last.image))));
}

void VideoReceiverTest::keepsColourOfEachCodec_data()
{
    decodesEachCodecAtRequestedSize_data();
}

// A solid colour comes out as that colour (full-range JPEG mapped correctly),
// at the stream's own size, shrunk a little, shrunk a lot and enlarged.
void VideoReceiverTest::keepsColourOfEachCodec()
{
    QFETCH(QString, codec);
    for (const QSize &size : {QSize(), QSize(200, 150), QSize(64, 48), QSize(480, 360)}) {
        VideoReceiver receiver(std::make_unique<FileStreamSource>(m_solidClips.value(codec)));
        receiver.setOutputSize(size);
        QSignalSpy finished(&receiver, &VideoReceiver::finished);
        VideoFrame last;
        connect(&receiver, &VideoReceiver::frameReady, this, [&](const VideoFrame &frame) { last = frame; });
        receiver.start();
        QVERIFY(finished.wait(10000));
        QCOMPARE(last.image.size(), size.isEmpty() ? QSize(320, 240) : size); // none asked: the stream's own
        const QRgb centre = last.image.pixel(last.image.width() / 2, last.image.height() / 2);
        // Within 5 levels: Motion JPEG's full range taken for the limited
        // one comes out as (202,38,21).
        QVERIFY2(near(centre, qRgb(0xC0, 0x30, 0x20), 5),
                 qPrintable(QStringLiteral("at %1x%2: expected about (192,48,32), got ")
                                .arg(last.image.width())
                                .arg(last.image.height())
                            + rgbText(centre)));
    }
}

// A new output size applies to the following pictures of a running stream,
// in the stream's colours (here Motion JPEG's full range) at every size.
void VideoReceiverTest::outputSizeChangesWhileRunning()
{
    VideoReceiver receiver(std::make_unique<FileStreamSource>(m_solidClips.value("mjpeg"), true));
    receiver.setOutputSize(QSize(160, 120));
    VideoFrame last;
    connect(&receiver, &VideoReceiver::frameReady, this, [&](const VideoFrame &frame) { last = frame; });
    receiver.start();
    for (const QSize &size : {QSize(160, 120), QSize(200, 100), QSize(), QSize(400, 300), QSize(160, 120)}) {
        receiver.setOutputSize(size);
        const QSize expected = size.isEmpty() ? QSize(320, 240) : size;
        QTRY_COMPARE_WITH_TIMEOUT(last.image.size(), expected, 5000);
        const QRgb centre = last.image.pixel(expected.width() / 2, expected.height() / 2);
        QVERIFY2(near(centre, qRgb(0xC0, 0x30, 0x20), 5),
                 qPrintable(QStringLiteral("at %1x%2: ").arg(expected.width()).arg(expected.height())
                            + rgbText(centre)));
    }
}

// A looping clip read at its frame rate reports about 15 received frames per second.
void VideoReceiverTest::reportsFrameStats()
{
    VideoReceiver receiver(std::make_unique<FileStreamSource>(m_clips.value("h264"), true));
    receiver.setOutputSize(QSize(640, 360));
    QSignalSpy stats(&receiver, &VideoReceiver::statsUpdated);
    receiver.start();
    QVERIFY2(stats.wait(5000), "statistics should arrive once a second");
    QVERIFY(stats.wait(3000));
    const auto last = stats.last().at(0).value<FrameStats>();
    QVERIFY2(last.receivedFps > 10 && last.receivedFps < 20,
             qPrintable(QStringLiteral("expected about 15 fps, got %1").arg(last.receivedFps)));
    QVERIFY2(last.decodeMsPerFrame > 0 && last.decodeMsPerFrame < 50,
             qPrintable(QStringLiteral("decode time %1 ms").arg(last.decodeMsPerFrame)));
    qInfo("640x360 H.264: %.2f ms decode+convert per frame", last.decodeMsPerFrame);
}

// Nothing listening: "refused", transient, retried with a growing delay.
void VideoReceiverTest::refusedPortIsTransientWithBackoff()
{
    const quint16 port = test::closedLoopbackPort();
    VideoReceiver receiver(std::make_unique<UrlStreamSource>(
        QStringLiteral("rtsp://127.0.0.1:%1/channel1").arg(port), "admin", "kqm"));
    QSignalSpy errors(&receiver, &VideoReceiver::errorOccurred);
    receiver.start();
    QTRY_VERIFY_WITH_TIMEOUT(errors.count() >= 3, 5000);
    QList<int> delays;
    for (const auto &arguments : errors) {
        const auto error = arguments.at(0).value<VideoError>();
        QCOMPARE(error.category, VideoErrorCategory::Refused);
        QVERIFY2(!error.fatal, "a refused connection is transient");
        delays << error.retryInMs;
    }
    QCOMPARE(delays.mid(0, 3), (QList<int>{250, 500, 1000}));
}

// A server that accepts and never answers: "no data" after the open time-out,
// with the production limits (FFmpeg's own socket time-out must not come
// first and pass for a bad stream), retried soon.
void VideoReceiverTest::silentServerIsNoData()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    VideoReceiver receiver(std::make_unique<UrlStreamSource>(
        QStringLiteral("rtsp://127.0.0.1:%1/channel1").arg(silent.serverPort()), "", ""));
    QSignalSpy errors(&receiver, &VideoReceiver::errorOccurred);
    receiver.start();
    QVERIFY(errors.wait(15000));
    const auto error = errors.first().at(0).value<VideoError>();
    QCOMPARE(error.category, VideoErrorCategory::NoData);
    QCOMPARE(error.detail, QString("no answer within 5000 ms"));
    QVERIFY(!error.fatal);
    QCOMPARE(error.retryInMs, 250);
}

// A non-live source that cannot be opened ends with "not found" and no retry.
void VideoReceiverTest::missingFileIsNotFoundWithoutRetry()
{
    VideoReceiver receiver(std::make_unique<FileStreamSource>(m_dir.filePath("missing.mp4")));
    QSignalSpy errors(&receiver, &VideoReceiver::errorOccurred);
    QSignalSpy finished(&receiver, &VideoReceiver::finished);
    receiver.start();
    QVERIFY(finished.wait(5000));
    QCOMPARE(errors.count(), 1);
    const auto error = errors.first().at(0).value<VideoError>();
    QCOMPARE(error.category, VideoErrorCategory::NotFound);
    QCOMPARE(error.retryInMs, -1);
}

// Destroying a receiver blocked in an open returns within a second and ends its thread.
void VideoReceiverTest::stopInterruptsBlockedOpen()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QSignalSpy connected(&silent, &QTcpServer::newConnection);
    const int threadsBefore = VideoReceiver::activeThreadCount();
    auto receiver = std::make_unique<VideoReceiver>(std::make_unique<UrlStreamSource>(
        QStringLiteral("rtsp://127.0.0.1:%1/channel1").arg(silent.serverPort()), "", ""));
    receiver->start();
    QCOMPARE(VideoReceiver::activeThreadCount(), threadsBefore + 1);
    QVERIFY2(connected.wait(5000), "the receiver should connect and wait for the answer");
    QElapsedTimer timer;
    timer.start();
    receiver.reset();
    const qint64 stopMs = timer.elapsed();
    qInfo("blocked open stopped in %lld ms", stopMs);
    QVERIFY2(stopMs < 1000, qPrintable(QStringLiteral("stopping took %1 ms").arg(stopMs)));
    QCOMPARE(VideoReceiver::activeThreadCount(), threadsBefore);
}

// A camera that answers with a redirect to another address is not followed:
// the viewer stops with a message naming where it was sent, and the other
// address (a listener on a second loopback address) receives nothing, the
// password above all.
void VideoReceiverTest::redirectIsNotFollowed()
{
    QTcpServer elsewhere;
    if (!elsewhere.listen(QHostAddress("127.0.0.2"), 0))
        QSKIP("127.0.0.2 is not a loopback address here");
    QByteArray reached;
    connect(&elsewhere, &QTcpServer::newConnection, &elsewhere, [&] {
        while (QTcpSocket *socket = elsewhere.nextPendingConnection())
            connect(socket, &QTcpSocket::readyRead, socket, [&reached, socket] { reached += socket->readAll(); });
    });
    const QByteArray location = "rtsp://127.0.0.2:" + QByteArray::number(elsewhere.serverPort()) + "/channel1";
    HostileRtspCamera camera("RTSP/1.0 302 Found\r\nCSeq: CSEQ\r\nLocation: " + location + "\r\n\r\n");
    QVERIFY(camera.listen());
    {
        VideoReceiver receiver(std::make_unique<UrlStreamSource>(
            QStringLiteral("rtsp://127.0.0.1:%1/channel1").arg(camera.port()), "admin", "Hidden-Pw-7"));
        QSignalSpy errors(&receiver, &VideoReceiver::errorOccurred);
        receiver.start();
        QVERIFY(errors.wait(10000));
        const auto error = errors.first().at(0).value<VideoError>();
        QCOMPARE(error.category, VideoErrorCategory::Redirected);
        QCOMPARE(error.detail, "the camera sent the viewer to " + QString::fromLatin1(location)
                                   + "; the tool follows no redirect, so that the password goes only to the camera "
                                     "chosen");
        QCOMPARE(camera.describes, 1);
    }
    // Whatever reached the other address has arrived by now.
    QCoreApplication::processEvents();
    QCOMPARE(reached, QByteArray());
}

// A camera announcing a 2 GB session description costs no 2 GB: the open
// fails at once (well before the socket's time limit) and the process's
// virtual memory never grows by anything like it.
void VideoReceiverTest::hugeDescriptionIsNotAllocated()
{
    HostileRtspCamera camera("RTSP/1.0 200 OK\r\nCSeq: CSEQ\r\nContent-Type: application/sdp\r\n"
                             "Content-Length: 2000000000\r\n\r\nv=0\r\n");
    QVERIFY(camera.listen());
    const qint64 peakBefore = virtualPeakKib();
    QVERIFY(peakBefore > 0);
    VideoReceiver receiver(std::make_unique<UrlStreamSource>(
        QStringLiteral("rtsp://127.0.0.1:%1/channel1").arg(camera.port()), "admin", "kqm"));
    QSignalSpy errors(&receiver, &VideoReceiver::errorOccurred);
    receiver.start();
    QVERIFY2(errors.wait(UrlStreamSource::kSocketTimeoutMs / 2), "the open should fail, not wait for 2 GB");
    QCOMPARE(camera.describes, 1);
    const auto error = errors.first().at(0).value<VideoError>();
    QVERIFY2(error.category != VideoErrorCategory::NoData, qPrintable(error.detail));
    const qint64 growthKib = virtualPeakKib() - peakBefore;
    QVERIFY2(growthKib < 512 * 1024, qPrintable(QStringLiteral("virtual memory grew by %1 KiB").arg(growthKib)));
}

// A stream whose pictures are larger than 2560 x 1600 is not decoded (no
// picture buffer of that size is made): no frame reaches the window, and
// the refusal is logged once, not per picture.
void VideoReceiverTest::oversizedPictureIsNotDecoded()
{
    QString error;
    const QString clip = test::makeClip(m_dir.path(), QStringLiteral("oversized.avi"),
                                        QStringLiteral("color=c=0xC03020:size=2576x1600:rate=15"), 0.5,
                                        test::codecArguments(QStringLiteral("mjpeg")), &error);
    QVERIFY2(!clip.isEmpty(), qPrintable(error));
    g_log.clear();
    g_previousHandler = qInstallMessageHandler(captureLog);
    {
        VideoReceiver receiver(std::make_unique<FileStreamSource>(clip));
        QSignalSpy frames(&receiver, &VideoReceiver::frameReady);
        QSignalSpy finished(&receiver, &VideoReceiver::finished);
        receiver.start();
        QVERIFY(finished.wait(20000));
        QCOMPARE(frames.count(), 0);
    }
    qInstallMessageHandler(g_previousHandler);
    int complaints = 0;
    for (const QString &line : std::as_const(g_log))
        complaints += line.contains(QLatin1String("ffmpeg:")) && line.contains(QLatin1String("2576")) ? 1 : 0;
    QVERIFY2(complaints <= 2, qPrintable(g_log.join('\n')));
}

// A camera streaming noise as H.264 (random parameter sets, slices and
// fragments) keeps the process under 300 MB (about 150 MB after 64 MB of
// noise, 240 MB after 400 MB); FFmpeg's complaints, thousands a second,
// come to the log as a few lines with counts.
void VideoReceiverTest::noiseStreamStaysBounded()
{
    const QByteArray description = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=noise\r\nt=0 0\r\n"
                                   "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=0\r\n";
    HostileRtspCamera camera("RTSP/1.0 200 OK\r\nCSeq: CSEQ\r\nContent-Type: application/sdp\r\nContent-Length: "
                             + QByteArray::number(description.size()) + "\r\n\r\n" + description);
    NoiseStream noise(20261208);
    camera.packet = [&noise] { return noise.nextPacket(); };
    QVERIFY(camera.listen());
    g_log.clear();
    g_previousHandler = qInstallMessageHandler(captureLog);
    QVERIFY2(resetResidentPeak(), "the peak of resident memory cannot be reset here");
    qint64 frames = 0;
    {
        VideoReceiver receiver(std::make_unique<UrlStreamSource>(
            QStringLiteral("rtsp://127.0.0.1:%1/channel1").arg(camera.port()), "admin", "kqm"));
        receiver.setOutputSize(QSize(640, 360)); // as the viewer asks
        connect(&receiver, &VideoReceiver::frameReady, this, [&frames] { ++frames; });
        receiver.start();
        QElapsedTimer clock;
        clock.start();
        // At least 64 MB of noise, or 20 s on a slow machine.
        while (camera.bytesStreamed < 64 * 1024 * 1024 && clock.elapsed() < 20000)
            QTest::qWait(50);
    }
    qInstallMessageHandler(g_previousHandler);
    const qint64 peakKib = residentPeakKib();
    qInfo() << "noise streamed:" << camera.bytesStreamed / 1024 << "KiB; pictures:" << frames
            << "; resident peak:" << peakKib << "KiB; log lines:" << g_log.size();
    QVERIFY2(camera.bytesStreamed > 8 * 1024 * 1024, "the viewer should have taken the noise");
#ifndef __SANITIZE_ADDRESS__ // its shadow memory and quarantine count too
    QVERIFY2(peakKib < 300 * 1024, qPrintable(QStringLiteral("resident peak %1 KiB").arg(peakKib)));
#endif
    int fromFfmpeg = 0;
    for (const QString &line : std::as_const(g_log))
        fromFfmpeg += line.startsWith(QLatin1String("ffmpeg:")) ? 1 : 0;
    QVERIFY2(fromFfmpeg > 0 && fromFfmpeg <= 3 * 41, qPrintable(QString::number(fromFfmpeg)));
}

// A stream that keeps sixteen reference pictures of 2560 x 1600 in 4:4:4
// (about 12 MB each; FFmpeg's own player needs 300 MB for it) decodes
// within the 64 MiB picture budget: pictures beyond it are refused and
// the process does not grow by the 200 MB the pictures would take.
void VideoReceiverTest::referencePicturesAreBudgeted()
{
    QString error;
    const QString clip = test::makeClip(m_dir.path(), QStringLiteral("references.mp4"),
                                        QStringLiteral("testsrc=size=2560x1600:rate=15"), 2.0,
                                        {"-c:v", "libx264", "-preset", "ultrafast", "-refs", "16", "-bf", "0",
                                         "-g", "300", "-pix_fmt", "yuv444p"},
                                        &error);
    QVERIFY2(!clip.isEmpty(), qPrintable(error));
    QVERIFY(resetResidentPeak());
    const qint64 before = residentPeakKib();
    int frames = 0;
    {
        VideoReceiver receiver(std::make_unique<FileStreamSource>(clip));
        receiver.setOutputSize(QSize(640, 360));
        connect(&receiver, &VideoReceiver::frameReady, this, [&frames] { ++frames; });
        QSignalSpy finished(&receiver, &VideoReceiver::finished);
        receiver.start();
        QVERIFY(finished.wait(30000));
    }
    const qint64 growthKib = residentPeakKib() - before;
    qInfo() << "pictures:" << frames << "; resident growth:" << growthKib << "KiB";
    QVERIFY2(frames > 0, "the pictures within the budget should still be shown");
    QVERIFY2(growthKib < 150 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(growthKib)));
}

// Within ten seconds each message is logged once, at most 20 different
// ones; the next message after the ten seconds brings the counts.
void VideoReceiverTest::floodOfMessagesIsSummarised()
{
    using std::chrono::seconds;
    MessageThrottle throttle;
    const MessageThrottle::Clock::time_point start{};
    QCOMPARE(throttle.admit("[h264 @ 0x1] no frame!", start), QStringList{"[h264 @ 0x1] no frame!"});
    QCOMPARE(throttle.admit("[h264 @ 0x1] no frame!", start + seconds(1)), QStringList());
    QCOMPARE(throttle.admit("[h264 @ 0x1] no frame!", start + seconds(2)), QStringList());
    for (int i = 0; i < 25; ++i) {
        const QString text = QStringLiteral("[NULL @ 0x2] non-existing PPS %1 referenced").arg(i);
        QCOMPARE(throttle.admit(text, start + seconds(3)), i < 19 ? QStringList{text} : QStringList());
    }
    QCOMPARE(throttle.admit("[h264 @ 0x1] no frame!", start + seconds(9)), QStringList());
    QCOMPARE(throttle.admit("[h264 @ 0x1] decode_slice_header error", start + seconds(10)),
             (QStringList{"(3 times more: [h264 @ 0x1] no frame!)", "(6 other messages left out)",
                          "[h264 @ 0x1] decode_slice_header error"}));
    QCOMPARE(throttle.admit("[h264 @ 0x1] no frame!", start + seconds(11)), QStringList{"[h264 @ 0x1] no frame!"});
}

// The password is put into the address FFmpeg sees, but never into the log.
void VideoReceiverTest::passwordNeverLogged()
{
    const QString password = QStringLiteral("S3cret-Pw");
    g_log.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("qzr.video.debug=true"));
    g_previousHandler = qInstallMessageHandler(captureLog);
    {
        VideoReceiver receiver(std::make_unique<UrlStreamSource>(
            QStringLiteral("rtsp://127.0.0.1:%1/channel1").arg(test::closedLoopbackPort()), "admin", password));
        QSignalSpy errors(&receiver, &VideoReceiver::errorOccurred);
        receiver.start();
        QVERIFY(errors.wait(5000));
        const auto error = errors.first().at(0).value<VideoError>();
        QVERIFY(!error.detail.contains(password));
        QCOMPARE(receiver.sourceDescription(), QStringLiteral("rtsp://127.0.0.1:%1/channel1")
                                                   .arg(QUrl(receiver.sourceDescription()).port()));
    }
    qInstallMessageHandler(g_previousHandler);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY2(!g_log.isEmpty(), "the receiver should have logged something");
    for (const QString &line : std::as_const(g_log))
        QVERIFY2(!line.contains(password), qPrintable(QStringLiteral("password in log: ") + line));
}

void VideoReceiverTest::credentialsArePercentEncoded_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "rtsp://10.0.0.5:554/channel1" << "admin" << "kqm"
                           << "rtsp://admin:kqm@10.0.0.5:554/channel1";
    QTest::newRow("special characters") << "rtsp://10.0.0.5/channel2" << "ad min" << "p@ss:w/rd%#?"
                                        << "rtsp://ad%20min:p%40ss%3Aw%2Frd%25%23%3F@10.0.0.5/channel2";
    QTest::newRow("no user") << "rtsp://10.0.0.5/channel1" << "" << ""
                             << "rtsp://10.0.0.5/channel1";
    QTest::newRow("existing user information replaced") << "rtsp://old:pw@10.0.0.5/channel1" << "admin"
                                                        << "kqm" << "rtsp://admin:kqm@10.0.0.5/channel1";
    QTest::newRow("file path untouched") << "/tmp/clip.mp4" << "admin" << "kqm" << "/tmp/clip.mp4";
}

// Credentials go percent-encoded into the address; redaction removes them again.
void VideoReceiverTest::credentialsArePercentEncoded()
{
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    const QString withCredentials = UrlStreamSource::urlWithCredentials(url, user, password);
    QCOMPARE(withCredentials, expected);
    QVERIFY(!UrlStreamSource::redacted(withCredentials).contains(QLatin1Char('@')));
}

void VideoReceiverTest::retryPolicy_data()
{
    QTest::addColumn<VideoErrorCategory>("category");
    QTest::addColumn<QList<int>>("delays");
    QTest::addColumn<bool>("fatal");
    const QList<int> fast{250, 500, 1000, 2000, 2000};
    const QList<int> slow{5000, 5000, 5000, 5000, 5000};
    QTest::newRow("refused") << VideoErrorCategory::Refused << fast << false;
    QTest::newRow("no data") << VideoErrorCategory::NoData << fast << false;
    QTest::newRow("stream lost") << VideoErrorCategory::StreamLost << fast << false;
    QTest::newRow("unauthorised") << VideoErrorCategory::Unauthorised << slow << true;
    QTest::newRow("not found") << VideoErrorCategory::NotFound << slow << true;
    QTest::newRow("bad stream") << VideoErrorCategory::BadStream << slow << true;
}

// Transient failures back off 250..2000 ms; fatal ones retry slowly every 5 s.
void VideoReceiverTest::retryPolicy()
{
    QFETCH(VideoErrorCategory, category);
    QFETCH(QList<int>, delays);
    QFETCH(bool, fatal);
    RetryPolicy policy;
    QCOMPARE(RetryPolicy::isFatal(category), fatal);
    QList<int> actual;
    for (int failures = 1; failures <= delays.size(); ++failures)
        actual << policy.delayMs(category, failures);
    QCOMPARE(actual, delays);
}

QTEST_GUILESS_MAIN(VideoReceiverTest)
#include "VideoReceiverTest.moc"
