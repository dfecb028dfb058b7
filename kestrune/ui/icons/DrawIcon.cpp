// Draws the application icon at 16, 32 and 48 pixels into the given folder:
// kestrune-16.png, kestrune-32.png, kestrune-48.png. Run by hand when the drawing changes, then
// `convert kestrune-16.png kestrune-32.png kestrune-48.png kestrune.ico` for the Windows program.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>

namespace {

// Drawn on a 48 x 48 grid and scaled, with stroke widths kept legible at 16 pixels.
QImage DrawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 48.0, size / 48.0);

    // A terminal screen.
    QLinearGradient screen(0, 2, 0, 46);
    screen.setColorAt(0, QColor(0x27, 0x3a, 0x52));
    screen.setColorAt(1, QColor(0x12, 0x1c, 0x2a));
    painter.setPen(QPen(QColor(0x5d, 0x7a, 0x99), size <= 16 ? 3.0 : 2.0));
    painter.setBrush(screen);
    painter.drawRoundedRect(QRectF(2, 2, 44, 44), 8, 8);

    // The K rune, which doubles as a prompt, and the cursor after it.
    const QColor amber(0xf5, 0xad, 0x3c);
    const double stroke = size <= 16 ? 6.0 : 5.0;
    painter.setPen(QPen(amber, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath rune;
    rune.moveTo(23, 11);
    rune.lineTo(11, 23);
    rune.lineTo(23, 35);
    painter.drawPath(rune);
    painter.drawLine(QPointF(31, 36), QPointF(37, 36));

    // The link to the unit: a small lit lamp.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x6f, 0xd6, 0x8c));
    painter.drawEllipse(QPointF(36, 13), size <= 16 ? 4.5 : 3.5, size <= 16 ? 4.5 : 3.5);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    for (int size : {16, 32, 48}) {
        const QString path =
            QStringLiteral("%1/kestrune-%2.png").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!DrawIcon(size).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
