/*
 * Brings each test to its start in a fixed order: the unit is plugged in before the program starts
 * with one unit, and only then is the terminal opened, which the path and button helpers build on.
 */
#include "CaptureFixture.h"

#include <QFile>
#include <QTest>
#include <fstream>
#include <iterator>

std::string FileBytes(const QString& path) {
    std::ifstream file(QFile::encodeName(path).constData(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void CaptureFixture::SetUp() {
    KestruneFixture::SetUp();
    ASSERT_TRUE(m_folder.isValid());
    m_unit = PlugInUnit("Alpha");
    StartProgram(1);
    m_terminal = ConnectTo("Alpha");
    ASSERT_NE(m_terminal, nullptr);
}

QString CaptureFixture::PathOf(const char* name) const {
    return m_folder.filePath(QString::fromLatin1(name));
}

void CaptureFixture::StopCapture() { QTest::mouseClick(CaptureButton(m_terminal), Qt::LeftButton); }
