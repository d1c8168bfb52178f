// The IP settings window against the simulated camera: its design contents,
// the spinners, "Get Settings", the address, port, password and DHCP changes
// with their requests in order and their messages, what the camera does after
// them (moving its port, taking the new password, rebooting), "Change Camera",
// and the field checks that keep a mistyped value from reaching the camera.
#include "tests/app/CameraWindows.h"
#include "app/Forms.h"
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/Unit15.h"
#include "windowsupport/UpDown.h"
#include "protocol/CameraError.h"
#include "protocol/RequestTarget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QAction>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include "tests/support/ConnectWatch.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using qzr::sim::FaultMode;

namespace {

// The camera's reboot in these tests: long enough that the request right
// after a restart finds it down, short enough to wait for its return.
constexpr int kRestart_ms = 3000;
constexpr int kComeBackTimeout_ms = kRestart_ms + 15000;

const QString kNotice = QStringLiteral("Please wait 2-3 minutes if you change Network Settings like IP address, "
                                       "until camera has rebooted with new settings");
const QString kMac = QStringLiteral("00:11:22:33:44:55");

UpDown *spinner(int index)
{
    UpDown *const spinners[] = {Form15->UpDown1, Form15->UpDown2, Form15->UpDown3, Form15->UpDown4};
    return spinners[index];
}

QLineEdit *octetField(int index)
{
    QLineEdit *const fields[] = {Form15->Edit1, Form15->Edit2, Form15->Edit3, Form15->Edit4};
    return fields[index];
}

// A loopback port that nothing listens on right now.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : quint16(0);
}

bool refusesConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return !socket.waitForConnected(5000) && socket.error() == QAbstractSocket::ConnectionRefusedError;
}

} // namespace

using qzr::testsupport::ConnectWatch;

class IpSettingsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_camera.close(); }

    void startsWithItsDesignContents();
    void menuItemShowsTheWindow();
    void spinnersWriteTheirPosition_data();
    void spinnersWriteTheirPosition();
    void getSettingsFillsTheFieldsThenRunsFirmware();
    void getSettingsStopsAtAFailedRead_data();
    void getSettingsStopsAtAFailedRead();
    void setAddressSendsOneRequestThenTheRestart();
    void cancelledAddressChangeSendsNothing();
    void setAddressStopsWhereTheCameraFails_data();
    void setAddressStopsWhereTheCameraFails();
    void badAddressSettingsSendNothing_data();
    void badAddressSettingsSendNothing();
    void restartLeavesTheCameraUnreachableForAWhile();
    void dhcpSwitchSendsItsQueryAsItStands_data();
    void dhcpSwitchSendsItsQueryAsItStands();
    void chosenDhcpButtonSendsNothingAgain();
    void httpPortMovesTheCamera();
    void badHttpPortSendsNothing_data();
    void badHttpPortSendsNothing();
    void failedHttpPortChangeKeepsTheOldPort();
    void httpPortChangeReportsWhereTheCameraIs_data();
    void httpPortChangeReportsWhereTheCameraIs();
    void passwordChangeTakesEffectAtOnce();
    void passwordTheCameraDidNotTakeIsNotUsed();
    void failedPasswordChangeKeepsTheOldPassword();
    void changeCameraFlushesThenOpensTheAddressWindow_data();
    void changeCameraFlushesThenOpensTheAddressWindow();

private:
    QStringList wireTargets() const
    {
        QStringList list;
        for (const auto &request : m_camera.sim->requests())
            list << QString::fromLatin1(request.raw.left(request.raw.indexOf("\r\n")));
        return list;
    }
    void setAddressFields(const QStringList &octets, const QString &mask, const QString &gateway)
    {
        for (int i = 0; i < 4; ++i)
            octetField(i)->setText(octets[i]);
        Form15->Edit5->setText(mask);
        Form15->Edit6->setText(gateway);
    }
    QString errors() const { return m_camera.dialogs->errors.join(QLatin1Char('|')); }

    CameraWindows m_camera;
    QList<qzr::network::DetachedCommand> m_started;
    QString m_flushFailure;
    bool m_addressWindowVisibleAtFlush = true;
};

void IpSettingsWindowTest::init()
{
    qzr::sim::ServerOptions server;
    server.restart_ms = kRestart_ms;
    m_camera.sim = std::make_unique<qzr::sim::SimThread>(qzr::sim::CameraOptions{}, server);
    QVERIFY(m_camera.sim->start() != 0);
    m_camera.openWindows();
    m_started.clear();
    m_flushFailure.clear();
    // Nothing is really run on the test machine; what would be is recorded,
    // and it ends as told.
    Form15->setCommandRunner([this](QObject *, const qzr::network::DetachedCommand &command,
                                    const qzr::network::CommandDone &done) {
        m_started << command;
        m_addressWindowVisibleAtFlush = Form3->isVisible();
        done(m_flushFailure);
    });
}

void IpSettingsWindowTest::startsWithItsDesignContents()
{
    QVERIFY(!Form15->isVisible());
    QCOMPARE(Form15->windowTitle(), QString("IP Settings"));
    const Qt::WindowFlags flags = Form15->windowFlags();
    QVERIFY2(flags.testFlag(Qt::WindowStaysOnTopHint), "stays on top");
    QVERIFY2(flags.testFlag(Qt::CustomizeWindowHint), "only the icons asked for");
    QVERIFY2(flags.testFlag(Qt::WindowSystemMenuHint), "system menu");
    QVERIFY2(flags.testFlag(Qt::WindowMinimizeButtonHint), "minimise icon");
    QVERIFY2(!flags.testFlag(Qt::WindowMaximizeButtonHint), "no maximise icon");

    QCOMPARE(Form15->Label6->text(), QString("Current IP Address"));
    QCOMPARE(Form15->Label7->text(), QString("IP"));
    QCOMPARE(Form15->Label9->text(), QString("Current MAC Address"));
    QCOMPARE(Form15->Label8->text(), QString("MAC Address"));
    QVERIFY(Form15->Label7->font().bold());
    QCOMPARE(Form15->Label7->palette().color(QPalette::WindowText), QColor(Qt::red));
    QVERIFY(Form15->Label8->font().bold());
    QCOMPARE(Form15->Label8->palette().color(QPalette::WindowText), QColor(Qt::blue));

    const QStringList octets{"192", "168", "0", "2"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(octetField(i)->text(), octets[i]);
        QCOMPARE(spinner(i)->objectName(), QString("UpDown%1").arg(i + 1));
        QCOMPARE(spinner(i)->minimum(), i == 3 ? 1 : 0);
        QCOMPARE(spinner(i)->maximum(), 254);
        QCOMPARE(spinner(i)->position(), i == 3 ? 1 : 0);
    }
    QCOMPARE(Form15->Edit5->text(), QString("255.255.255.0"));
    QCOMPARE(Form15->Edit6->text(), QString("192.168.0.1"));
    QCOMPARE(Form15->Edit7->text(), QString("80"));
    QCOMPARE(Form15->Edit8->text(), QString("554"));
    QVERIFY2(Form15->Edit8->isReadOnly(), "the RTSP port is only shown");
    QCOMPARE(Form15->Edit9->text(), QString("kqm"));
    QCOMPARE(Form15->Button1->text(), QString("Set IP + Subnetmask + Gateway"));
    QCOMPARE(Form15->Button2->text(), QString("Get Settings"));
    QCOMPARE(Form15->Button3->text(), QString("Change Camera"));
    QCOMPARE(Form15->Button4->text(), QString("Set"));
    QCOMPARE(Form15->Button6->text(), QString("Set"));
    QCOMPARE(Form15->RadioButton1->text(), QString("DHCP Enabled"));
    QCOMPARE(Form15->RadioButton2->text(), QString("DHCP Disabled"));
    QVERIFY(!Form15->RadioButton1->isChecked());
    QVERIFY(!Form15->RadioButton2->isChecked());
    QVERIFY(m_camera.sim->requests().isEmpty());
}

void IpSettingsWindowTest::menuItemShowsTheWindow()
{
    auto *item = Form1->findChild<QAction *>(QStringLiteral("ChangeCameraIPaddress1"));
    QVERIFY(item);
    QCOMPARE(item->text(), QString("Change Camera IP address"));
    item->trigger();
    QVERIFY(Form15->isVisible());
}

void IpSettingsWindowTest::spinnersWriteTheirPosition_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("ups");
    QTest::addColumn<int>("downs");
    QTest::addColumn<QString>("text");
    QTest::newRow("first up of UpDown1") << 0 << 1 << 0 << "1";
    QTest::newRow("UpDown1 down at 0") << 0 << 0 << 1 << "0";
    QTest::newRow("UpDown1 up 3, down 1") << 0 << 3 << 1 << "2";
    QTest::newRow("UpDown1 stops at 254") << 0 << 300 << 0 << "254";
    QTest::newRow("UpDown2 first up") << 1 << 1 << 0 << "1";
    QTest::newRow("UpDown3 stops at 254") << 2 << 260 << 0 << "254";
    QTest::newRow("UpDown3 stops at 0") << 2 << 2 << 5 << "0";
    QTest::newRow("first up of UpDown4") << 3 << 1 << 0 << "2";
    QTest::newRow("UpDown4 down at 1") << 3 << 0 << 1 << "1";
    QTest::newRow("UpDown4 stops at 254") << 3 << 300 << 0 << "254";
}

void IpSettingsWindowTest::spinnersWriteTheirPosition()
{
    QFETCH(int, index);
    QFETCH(int, ups);
    QFETCH(int, downs);
    QFETCH(QString, text);
    // What is typed into the field does not move its spinner.
    octetField(index)->setText(QStringLiteral("77"));
    for (int i = 0; i < ups; ++i)
        spinner(index)->upButton()->click();
    for (int i = 0; i < downs; ++i)
        spinner(index)->downButton()->click();
    QCOMPARE(octetField(index)->text(), text);
    QCOMPARE(spinner(index)->position(), text.toInt());
    const QStringList untouched{"192", "168", "0", "2"};
    for (int other = 0; other < 4; ++other) {
        if (other != index)
            QCOMPARE(octetField(other)->text(), untouched[other]);
    }
    QVERIFY(m_camera.sim->requests().isEmpty());
    QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
}

void IpSettingsWindowTest::getSettingsFillsTheFieldsThenRunsFirmware()
{
    m_camera.sim->setValue("network.interface.subnetmask", "255.255.240.0");
    m_camera.sim->setValue("network.gateway(ipv4)", "10.1.2.254");
    m_camera.sim->setValue("network.rtsp.port", "8554");
    Form15->Button2->click();
    QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
    QCOMPARE(m_camera.queries(),
             QStringList({"network.interface.subnetmask", "network.gateway(ipv4)", "network.http.port",
                          "network.rtsp.port", "system.software.revision", "network.interface.mac"}));
    QCOMPARE(Form15->Edit5->text(), QString("255.255.240.0"));
    QCOMPARE(Form15->Edit6->text(), QString("10.1.2.254"));
    // The camera reports the port it serves.
    QCOMPARE(Form15->Edit7->text(), QString::number(m_camera.sim->port()));
    QCOMPARE(Form15->Edit8->text(), QString("8554"));
    QCOMPARE(Form15->Label8->text(), kMac);
    QCOMPARE(Form1->Label22->text(), QString("FW 2.10.0045"));
    QVERIFY(m_camera.dialogs->messages.isEmpty());
}

void IpSettingsWindowTest::getSettingsStopsAtAFailedRead_data()
{
    QTest::addColumn<int>("failing");
    QTest::newRow("subnet mask") << 1;
    QTest::newRow("gateway") << 2;
    QTest::newRow("http port") << 3;
    QTest::newRow("rtsp port") << 4;
    QTest::newRow("firmware") << 5;
}

void IpSettingsWindowTest::getSettingsStopsAtAFailedRead()
{
    QFETCH(int, failing);
    m_camera.sim->setValue("network.interface.subnetmask", "255.255.0.0");
    m_camera.sim->setValue("network.gateway(ipv4)", "10.9.9.9");
    m_camera.sim->setValue("network.http.port", "8081");
    m_camera.sim->setValue("network.rtsp.port", "8554");
    m_camera.sim->setFault(FaultMode::ServerError, failing);
    Form15->Button2->click();
    QCOMPARE(errors(), m_camera.serverError());
    QCOMPARE(m_camera.sim->requests().size(), failing);
    QLineEdit *const fields[] = {Form15->Edit5, Form15->Edit6, Form15->Edit7, Form15->Edit8};
    const QStringList read{"255.255.0.0", "10.9.9.9", "8081", "8554"};
    const QStringList design{"255.255.255.0", "192.168.0.1", "80", "554"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(fields[i]->text(), i + 1 < failing ? read[i] : design[i]);
    QCOMPARE(Form15->Label8->text(), QString("MAC Address"));
}

void IpSettingsWindowTest::setAddressSendsOneRequestThenTheRestart()
{
    setAddressFields({"10", "1", "2", "3"}, "255.255.0.0", "10.1.0.1");
    Form15->Button1->click();
    QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
    QCOMPARE(m_camera.dialogs->confirmations,
             QStringList({"Confirm|Do you want to change Camera Network settings now ? New IP will be 10.1.2.3"}));
    QCOMPARE(wireTargets(),
             QStringList({"GET /api/param?network.interface.ip=10.1.2.3&network.interface.subnetmask=255.255.0.0"
                          "&network.gateway(ipv4)=10.1.0.1 HTTP/1.1",
                          "GET /api/param?network.interface.status=restart HTTP/1.1"}));
    QCOMPARE(m_camera.dialogs->messages, QStringList({kNotice}));
    QCOMPARE(m_camera.sim->value("network.interface.ip").value_or("?"), QString("10.1.2.3"));
    QCOMPARE(m_camera.sim->value("network.interface.subnetmask").value_or("?"), QString("255.255.0.0"));
    QCOMPARE(m_camera.sim->value("network.gateway(ipv4)").value_or("?"), QString("10.1.0.1"));
    // The tool keeps talking to the old address until the address window says otherwise.
    QCOMPARE(Form1->Edit1->text(), QString("127.0.0.1"));
    QCOMPARE(Form15->Label7->text(), QString("IP"));
}

void IpSettingsWindowTest::cancelledAddressChangeSendsNothing()
{
    m_camera.dialogs->confirmAnswer = false;
    Form15->Button1->click();
    QCOMPARE(m_camera.dialogs->confirmations,
             QStringList({"Confirm|Do you want to change Camera Network settings now ? New IP will be 192.168.0.2"}));
    QCOMPARE(m_camera.dialogs->messages, QStringList({"Nothing changed"}));
    QVERIFY(m_camera.sim->requests().isEmpty());
    QCOMPARE(m_camera.sim->value("network.interface.ip").value_or("?"), QString("192.168.0.57"));
}

void IpSettingsWindowTest::setAddressStopsWhereTheCameraFails_data()
{
    QTest::addColumn<int>("failing");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("address request") << 1 << QStringList{"network.interface.ip=192.168.0.2&network.interface."
                                                         "subnetmask=255.255.255.0&network.gateway(ipv4)=192.168.0.1"};
    QTest::newRow("restart request") << 2 << QStringList{"network.interface.ip=192.168.0.2&network.interface."
                                                         "subnetmask=255.255.255.0&network.gateway(ipv4)=192.168.0.1",
                                                         "network.interface.status=restart"};
}

void IpSettingsWindowTest::setAddressStopsWhereTheCameraFails()
{
    QFETCH(int, failing);
    QFETCH(QStringList, sent);
    m_camera.sim->setFault(FaultMode::ServerError, failing);
    Form15->Button1->click();
    QCOMPARE(errors(), m_camera.serverError());
    QCOMPARE(m_camera.queries(), sent);
    QVERIFY2(m_camera.dialogs->messages.isEmpty(), "no restart notice after a failure");
    QVERIFY2(m_camera.sim->isListening(), "no restart reached the camera");
}

void IpSettingsWindowTest::badAddressSettingsSendNothing_data()
{
    QTest::addColumn<QStringList>("octets");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("start");
    const QStringList good{"192", "168", "0", "2"};
    QTest::newRow("empty third octet") << QStringList{"192", "168", "", "2"} << "255.255.255.0" << "192.168.0.1"
                                       << "New IP Address: the third octet is empty.";
    QTest::newRow("letters in an octet") << QStringList{"192", "16B", "0", "2"} << "255.255.255.0" << "192.168.0.1"
                                         << "New IP Address: the second octet \"16B\"";
    QTest::newRow("octet 300") << QStringList{"192", "168", "0", "300"} << "255.255.255.0" << "192.168.0.1"
                               << "New IP Address: the fourth octet \"300\"";
    QTest::newRow("mask with a gap") << good << "255.255.0.255" << "192.168.0.1"
                                     << "New Subnetmask: \"255.255.0.255\" is not a subnet mask";
    QTest::newRow("mask of three octets") << good << "255.255.255" << "192.168.0.1"
                                          << "New Subnetmask: \"255.255.255\"";
    QTest::newRow("gateway mistyped") << good << "255.255.255.0" << "192.168.0.l" << "New Gateway: \"192.168.0.l\"";
    QTest::newRow("gateway empty") << good << "255.255.255.0" << "" << "New Gateway: the field is empty.";
}

void IpSettingsWindowTest::badAddressSettingsSendNothing()
{
    QFETCH(QStringList, octets);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, start);
    setAddressFields(octets, mask, gateway);
    Form15->Button1->click();
    QVERIFY(m_camera.sim->requests().isEmpty());
    QVERIFY2(m_camera.dialogs->confirmations.isEmpty(), "no confirmation for a value that cannot be used");
    QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
    QCOMPARE(m_camera.dialogs->messages.size(), 1);
    const QString message = m_camera.dialogs->messages.first();
    QVERIFY2(message.startsWith(start), qPrintable(message));
    QVERIFY2(message.endsWith("Nothing was sent to the camera."), qPrintable(message));
    QCOMPARE(Form15->Edit5->text(), mask);
    QCOMPARE(m_camera.sim->value("network.interface.ip").value_or("?"), QString("192.168.0.57"));
}

void IpSettingsWindowTest::restartLeavesTheCameraUnreachableForAWhile()
{
    Form15->Button1->click();
    QCOMPARE(m_camera.queries().size(), 2);
    m_camera.sim->clearRequests();

    // Rebooting: the next operation fails at its first request.
    Form15->Button2->click();
    QCOMPARE(m_camera.dialogs->errors.size(), 1);
    const QString failure = m_camera.dialogs->errors.first();
    QVERIFY2(failure.contains("Connection refused") || failure == "Connection Closed Gracefully.",
             qPrintable(failure));
    QVERIFY(m_camera.sim->requests().isEmpty());
    QCOMPARE(Form15->Edit5->text(), QString("255.255.255.0"));

    // Back after the configured time, on the same port.
    QTRY_VERIFY_WITH_TIMEOUT(m_camera.sim->isListening(), kComeBackTimeout_ms);
    QCOMPARE(m_camera.sim->currentPort(), m_camera.sim->port());
    m_camera.sim->setValue("network.interface.subnetmask", "255.255.0.0");
    Form15->Button2->click();
    QCOMPARE(m_camera.dialogs->errors.size(), 1);
    QCOMPARE(Form15->Edit5->text(), QString("255.255.0.0"));

    // "Change Camera" and the address window bring the current address back.
    Form15->Button3->click();
    QVERIFY(Form3->isVisible());
    Form3->Edit1->setText(QStringLiteral("127.0.0.1"));
    Form3->Button1->click();
    QCOMPARE(m_camera.dialogs->errors.size(), 1);
    QCOMPARE(Form15->Label7->text(), QString("127.0.0.1"));
    QCOMPARE(Form15->Label8->text(), kMac);
}

void IpSettingsWindowTest::dhcpSwitchSendsItsQueryAsItStands_data()
{
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("value");
    QTest::newRow("enable") << true << "GET /api/param?&network.interface.dhcp.status=on HTTP/1.1" << "on";
    QTest::newRow("disable") << false << "GET /api/param?&network.interface.dhcp.status=off HTTP/1.1" << "off";
}

void IpSettingsWindowTest::dhcpSwitchSendsItsQueryAsItStands()
{
    QFETCH(bool, enable);
    QFETCH(QString, target);
    QFETCH(QString, value);
    QRadioButton *chosen = enable ? Form15->RadioButton1 : Form15->RadioButton2;
    QRadioButton *other = enable ? Form15->RadioButton2 : Form15->RadioButton1;
    // The other mode was chosen earlier.
    {
        const QSignalBlocker quiet(other);
        other->setChecked(true);
    }
    m_camera.sim->setValue("network.interface.dhcp.status", enable ? "off" : "on");

    QTest::mouseClick(chosen, Qt::LeftButton, {}, QPoint(8, chosen->height() / 2));
    QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
    QCOMPARE(wireTargets(), QStringList({target, "GET /api/param?network.interface.status=restart HTTP/1.1"}));
    QCOMPARE(m_camera.sim->value("network.interface.dhcp.status").value_or("?"), value);
    QVERIFY(chosen->isChecked());
    QVERIFY(!other->isChecked());
    QCOMPARE(m_camera.dialogs->messages, QStringList({kNotice}));
}

void IpSettingsWindowTest::chosenDhcpButtonSendsNothingAgain()
{
    Form15->RadioButton1->click();
    QCOMPARE(m_camera.queries(), QStringList({"&network.interface.dhcp.status=on", "network.interface.status=restart"}));
    Form15->RadioButton1->click();
    QCOMPARE(m_camera.queries().size(), 2);
    QCOMPARE(m_camera.dialogs->messages, QStringList({kNotice}));
    QVERIFY(Form15->RadioButton1->isChecked());
}

void IpSettingsWindowTest::httpPortMovesTheCamera()
{
    const quint16 oldPort = m_camera.sim->port();
    const quint16 newPort = freePort();
    QVERIFY(newPort != 0 && newPort != oldPort);
    const QString port = QString::number(newPort);
    Form15->Edit7->setText(port);
    QString portFieldAtDone;
    m_camera.dialogs->onMessage = [&](const QString &) { portFieldAtDone = Form1->Edit2->text(); };
    // The camera opens its new port on its own thread just after answering
    // the restart; on a busy machine the first look may come before that, so
    // a search pause lets it catch up.
    m_camera.dialogs->onPause = [](int) { QThread::msleep(50); };
    ConnectWatch::clear();
    Form15->Button4->click();
    QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
    // The camera's old and new port, and nothing else.
    QVERIFY2(ConnectWatch::destinations().contains(QStringLiteral("tcp 127.0.0.1:%1").arg(newPort)),
             qPrintable(ConnectWatch::destinations().join(", ")));
    QCOMPARE(ConnectWatch::elsewhere("127.0.0.1", {oldPort, newPort}), QStringList());
    // Both reached the camera, so both went to the old port: it moves only
    // once the restart is answered. Then the camera is found on its new port.
    QCOMPARE(m_camera.queries(),
             QStringList({"network.http.port=" + port, "network.http.status=restart", "network.http.port"}));
    for (const int pause_ms : m_camera.dialogs->pauses)
        QCOMPARE(pause_ms, 1000);
    QCOMPARE(m_camera.dialogs->messages, QStringList({"Done !"}));
    QCOMPARE(portFieldAtDone, port);
    QCOMPARE(Form1->Edit2->text(), port);
    QCOMPARE(m_camera.sim->currentPort(), newPort);
    QVERIFY2(refusesConnections(oldPort), "the old port is closed");

    // The tool's next operation reaches the camera on its new port.
    m_camera.sim->clearRequests();
    Form15->Edit7->setText(QStringLiteral("80"));
    Form15->Button2->click();
    QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
    QCOMPARE(m_camera.queries().size(), 6);
    QCOMPARE(Form15->Edit7->text(), port);
    QCOMPARE(Form1->session().requestPort(), int(newPort));
}

void IpSettingsWindowTest::httpPortChangeReportsWhereTheCameraIs_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("restart reply lost, camera moved") << "lost reply";
    QTest::newRow("new port taken, camera stayed") << "taken";
    QTest::newRow("camera answers on neither port") << "gone";
}

void IpSettingsWindowTest::httpPortChangeReportsWhereTheCameraIs()
{
    QFETCH(QString, situation);
    const quint16 oldPort = m_camera.sim->port();
    // A port held by a socket that does not listen: the camera cannot move
    // there, and a connection to it is refused.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(holder >= 0);
    const auto closeHolder = qScopeGuard([holder] { ::close(holder); });
    quint16 newPort = freePort();
    if (situation != "lost reply") {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QVERIFY(::bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        socklen_t length = sizeof address;
        QVERIFY(::getsockname(holder, reinterpret_cast<sockaddr *>(&address), &length) == 0);
        newPort = ntohs(address.sin_port);
    } else {
        // The restart takes effect, but its reply breaks off half way.
        m_camera.sim->setFault(FaultMode::CloseMidReply, 2);
    }
    if (situation == "gone")
        m_camera.dialogs->onPause = [this](int) { m_camera.sim->stopListening(); };
    const QString port = QString::number(newPort);
    const QString old = QString::number(oldPort);
    Form15->Edit7->setText(port);
    Form15->Button4->click();
    QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
    QCOMPARE(m_camera.queries().mid(0, 2), QStringList({"network.http.port=" + port, "network.http.status=restart"}));

    if (situation == "lost reply") {
        QCOMPARE(m_camera.sim->currentPort(), newPort);
        QCOMPARE(m_camera.dialogs->messages, QStringList({"Done !"}));
        QCOMPARE(Form1->Edit2->text(), port);
        QCOMPARE(m_camera.queries().size(), 3);
        return;
    }
    // Looked for on the new port for 30 s, a read a second; then on the old one.
    QCOMPARE(m_camera.dialogs->pauses, QList<int>(30, 1000));
    QCOMPARE(Form1->Edit2->text(), old);
    QCOMPARE(m_camera.dialogs->messages.size(), 1);
    const QString message = m_camera.dialogs->messages.first();
    QVERIFY2(message.contains(port) && message.contains(old) && !message.contains("Done"), qPrintable(message));
    if (situation == "taken") {
        QCOMPARE(m_camera.sim->currentPort(), oldPort);
        QVERIFY2(message.contains("still answers on port " + old), qPrintable(message));
        // The tool goes on with the port the camera answers on.
        m_camera.sim->clearRequests();
        Form15->Button2->click();
        QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
        QCOMPARE(Form15->Edit7->text(), old);
    } else {
        QVERIFY2(message.contains("neither"), qPrintable(message));
    }
}

void IpSettingsWindowTest::badHttpPortSendsNothing_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("letter") << "8o";
    QTest::newRow("zero") << "0";
    QTest::newRow("above 65535") << "65536";
    QTest::newRow("empty") << "";
}

void IpSettingsWindowTest::badHttpPortSendsNothing()
{
    QFETCH(QString, port);
    const QString before = Form1->Edit2->text();
    Form15->Edit7->setText(port);
    Form15->Button4->click();
    QVERIFY(m_camera.sim->requests().isEmpty());
    QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
    QCOMPARE(m_camera.dialogs->messages.size(), 1);
    const QString message = m_camera.dialogs->messages.first();
    QVERIFY2(message.startsWith("New HTTP Port: ") && message.endsWith("Nothing was sent to the camera."),
             qPrintable(message));
    QCOMPARE(Form1->Edit2->text(), before);
    QCOMPARE(m_camera.sim->currentPort(), m_camera.sim->port());
}

void IpSettingsWindowTest::failedHttpPortChangeKeepsTheOldPort()
{
    const QString before = Form1->Edit2->text();
    Form15->Edit7->setText(QString::number(freePort()));
    m_camera.sim->setFault(FaultMode::ServerError, 2);
    Form15->Button4->click();
    QCOMPARE(errors(), m_camera.serverError());
    QCOMPARE(m_camera.queries().size(), 2);
    QCOMPARE(Form1->Edit2->text(), before);
    QVERIFY(m_camera.dialogs->messages.isEmpty());
    QCOMPARE(m_camera.sim->currentPort(), m_camera.sim->port());
}

void IpSettingsWindowTest::passwordChangeTakesEffectAtOnce()
{
    Form15->Edit9->setText(QStringLiteral("n3wPass"));
    QString passwordFieldAtDone;
    QString requestAtDone;
    int pausesAtDone = -1;
    m_camera.dialogs->onMessage = [&](const QString &) {
        passwordFieldAtDone = Form1->Edit4->text();
        pausesAtDone = int(m_camera.dialogs->pauses.size());
        // The client already sends the new password, before the field shows it.
        try {
            Form1->CameraGet(qzr::ParamQuery::read(QStringLiteral("system.model")));
            requestAtDone = QStringLiteral("answered");
        } catch (const qzr::CameraError &error) {
            requestAtDone = error.text();
        }
    };
    Form15->Button6->click();
    QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
    // One read with the new password after the pause confirms the change.
    QCOMPARE(m_camera.queries(),
             QStringList({"system.password.operator(0)=n3wPass", "network.http.port", "system.model"}));
    QVERIFY(m_camera.sim->requests().at(1).raw.contains("\r\nAuthorization: Basic YWRtaW46bjN3UGFzcw==\r\n"));
    QCOMPARE(m_camera.dialogs->pauses, QList<int>({3000}));
    QCOMPARE(pausesAtDone, 1);
    QCOMPARE(m_camera.dialogs->messages, QStringList({"Done !"}));
    QCOMPARE(requestAtDone, QString("answered"));
    QCOMPARE(passwordFieldAtDone, QString("kqm"));
    QCOMPARE(Form1->Edit4->text(), QString("n3wPass"));
    QCOMPARE(m_camera.sim->value("system.password.operator(0)").value_or("?"), QString("n3wPass"));

    // The next operation authenticates with the new password...
    m_camera.dialogs->onMessage = nullptr;
    Form15->Button2->click();
    QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
    QCOMPARE(Form15->Label8->text(), kMac);
    // ...and the old one no longer opens the camera.
    Form1->Edit4->setText(QStringLiteral("kqm"));
    Form15->Button2->click();
    QCOMPARE(errors(), m_camera.loginRefused());
}

void IpSettingsWindowTest::passwordTheCameraDidNotTakeIsNotUsed()
{
    m_camera.sim->refuseWrite(QStringLiteral("system.password.operator(0)"), QStringLiteral("n3wPass"));
    Form15->Edit9->setText(QStringLiteral("n3wPass"));
    Form15->Button6->click();
    QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
    QCOMPARE(m_camera.queries(), QStringList({"system.password.operator(0)=n3wPass", "network.http.port"}));
    QCOMPARE(m_camera.dialogs->pauses, QList<int>({3000}));
    QCOMPARE(m_camera.dialogs->messages.size(), 1);
    const QString message = m_camera.dialogs->messages.first();
    QVERIFY2(message.startsWith("The camera kept its old password") && message.contains("401 Unauthorized"),
             qPrintable(message));
    QCOMPARE(Form1->Edit4->text(), QString("kqm"));
    QCOMPARE(m_camera.sim->value("system.password.operator(0)").value_or("?"), QString("kqm"));
    // The client went back to the old password: the next operation works.
    Form15->Button2->click();
    QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
    QCOMPARE(Form15->Label8->text(), kMac);
}

void IpSettingsWindowTest::failedPasswordChangeKeepsTheOldPassword()
{
    Form15->Edit9->setText(QStringLiteral("n3wPass"));
    m_camera.sim->setFault(FaultMode::ServerError, 1);
    Form15->Button6->click();
    QCOMPARE(errors(), m_camera.serverError());
    QVERIFY(m_camera.dialogs->pauses.isEmpty());
    QVERIFY(m_camera.dialogs->messages.isEmpty());
    QCOMPARE(Form1->Edit4->text(), QString("kqm"));
    m_camera.dialogs->errors.clear();
    Form15->Button2->click();
    QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
}

void IpSettingsWindowTest::changeCameraFlushesThenOpensTheAddressWindow_data()
{
    QTest::addColumn<QString>("flushFailure");
    QTest::newRow("cache cleared") << "";
    QTest::newRow("not allowed") << "RTNETLINK answers: Operation not permitted";
    QTest::newRow("tool missing") << "/sbin/ip could not be started (execve: No such file or directory)";
}

void IpSettingsWindowTest::changeCameraFlushesThenOpensTheAddressWindow()
{
    QFETCH(QString, flushFailure);
    m_flushFailure = flushFailure;
    Form3->hide();
    Form15->Button3->click();
    QVERIFY2(m_camera.dialogs->errors.isEmpty(), qPrintable(errors()));
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_started.first().program, QString("/sbin/ip"));
    QCOMPARE(m_started.first().arguments, QStringList({"neigh", "flush", "all"}));
    QVERIFY2(!m_addressWindowVisibleAtFlush, "the cache is cleared before the address window opens");
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->windowTitle(), QString("IP Setup"));
    QVERIFY(m_camera.sim->requests().isEmpty());
    // No box to acknowledge; a failed flush is told once, with the way to do it.
    QVERIFY(m_camera.dialogs->messages.isEmpty());
    if (flushFailure.isEmpty()) {
        QVERIFY(m_camera.dialogs->notices.isEmpty());
        return;
    }
    QCOMPARE(m_camera.dialogs->notices.size(), 1);
    const QString notice = m_camera.dialogs->notices.first();
    QVERIFY2(notice.startsWith("The PC's address cache was not cleared: " + flushFailure)
                 && notice.contains("\"/sbin/ip neigh flush all\" as administrator"),
             qPrintable(notice));
}

QTEST_MAIN(IpSettingsWindowTest)
#include "IpSettingsWindowTest.moc"
