#pragma once
// A test on a screen of a given size. The size of the offscreen screen is fixed for a process: the
// test starts the same test program for one case in a process whose one screen has that size, and
// fails with what that process wrote when the case fails there. In that process ScreenUnderTest()
// names the size; elsewhere it is invalid, and the case skips.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kvtest {

inline constexpr const char* kScreenUnderTest = "KELVANE_TEST_SCREEN";

// The size of the screen the process was started for; invalid in a process of the whole suite.
inline QSize ScreenUnderTest()
{
    const QStringList parts =
        QString::fromLocal8Bit(qgetenv(kScreenUnderTest)).split(QLatin1Char('x'));
    if (parts.size() != 2)
        return {};
    return QSize(parts.at(0).toInt(), parts.at(1).toInt());
}

// Runs the cases the filter names ("Suite.Case") in a process whose one screen has the size, with
// the environment given besides; fails unless exactly one case ran there and passed.
inline void RunOnScreen(const QSize& size, const QString& filter,
                        const QProcessEnvironment& extra = {}, int timeoutMs = 300000)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QString file = config.filePath(QStringLiteral("screen.json"));
    QFile json(file);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, "
                              "\"width\": %1, \"height\": %2, \"logicalDpi\": 96}]}")
                   .arg(size.width())
                   .arg(size.height())
                   .toUtf8());
    json.close();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen:configfile=") + file);
    environment.insert(QLatin1String(kScreenUnderTest),
                       QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(child.waitForStarted(30000));
    const bool ended = child.waitForFinished(timeoutMs);
    if (!ended)
        child.kill();
    const QString output = QString::fromLocal8Bit(child.readAll());
    const std::string where = QStringLiteral("%1 on %2x%3\n")
                                  .arg(filter)
                                  .arg(size.width())
                                  .arg(size.height())
                                  .toStdString();
    ASSERT_TRUE(ended) << where << "did not end in time\n" << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << where << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << where << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test")))
        << where << output.toStdString();
}

} // namespace kvtest
