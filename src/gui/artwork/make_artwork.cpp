// Draws the wizard's pictures into PNG files and writes the resource list for them:
//   311.png, 311@2x.png   watermark of the first and last pages, 164 x 314
//   312.png, 312@2x.png   header picture of the inner pages, 49 x 49
//   501-N.png             the program icon at N = 16 ... 256
// The motif: a database (a cylinder of stacked disks) whose rows flow along an arrow into a
// file (a sheet with a folded corner and a table on it). Everything is vector drawing, so each
// size and scale is drawn crisp rather than scaled.
//
// Usage: make_artwork <output folder>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <cstdio>

namespace {

const QColor navy(0x0d, 0x26, 0x45);
const QColor deep_blue(0x16, 0x4a, 0x7e);
const QColor blue(0x23, 0x6c, 0xb0);
const QColor light_blue(0x6f, 0xb1, 0xe8);
const QColor pale_blue(0xc9, 0xe2, 0xf7);
const QColor accent(0xf0, 0x9a, 0x2a);
const QColor accent_light(0xfb, 0xc2, 0x5f);
const QColor paper(0xfd, 0xfe, 0xff);
const QColor paper_shade(0xdc, 0xe6, 0xf0);
const QColor ink(0x2b, 0x4a, 0x6b);

// A database cylinder in the rectangle: body with a rounded shading, three disk seams, a lit top.
void draw_database(QPainter& p, const QRectF& r, qreal line) {
    const qreal cap = r.height() * 0.13;  // height of the top and bottom ellipses
    QPainterPath body;
    body.moveTo(r.left(), r.top() + cap);
    body.lineTo(r.left(), r.bottom() - cap);
    body.arcTo(QRectF(r.left(), r.bottom() - 2 * cap, r.width(), 2 * cap), 180, 180);
    body.lineTo(r.right(), r.top() + cap);
    body.arcTo(QRectF(r.left(), r.top(), r.width(), 2 * cap), 0, -180);
    body.closeSubpath();

    QLinearGradient shade(r.left(), 0, r.right(), 0);
    shade.setColorAt(0.0, deep_blue);
    shade.setColorAt(0.35, blue);
    shade.setColorAt(0.6, light_blue);
    shade.setColorAt(1.0, deep_blue);
    p.setPen(QPen(navy, line));
    p.setBrush(shade);
    p.drawPath(body);

    // Seams between the disks.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 150), line));
    const int disks = 3;
    for (int i = 1; i < disks; ++i) {
        const qreal y = r.top() + cap + (r.height() - 2 * cap) * i / disks;
        p.drawArc(QRectF(r.left() + line / 2, y - cap, r.width() - line, 2 * cap), 180 * 16, 180 * 16);
    }

    QRadialGradient top_light(r.center().x() - r.width() * 0.15, r.top() + cap * 0.7, r.width() * 0.6);
    top_light.setColorAt(0.0, QColor(0xf2, 0xf8, 0xff));
    top_light.setColorAt(1.0, light_blue);
    p.setPen(QPen(navy, line));
    p.setBrush(top_light);
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), 2 * cap));
}

// A file: a sheet with a folded top-right corner and a small table (header row and rows).
void draw_file(QPainter& p, const QRectF& r, qreal line, bool detailed) {
    const qreal fold = r.width() * 0.28;
    QPainterPath sheet;
    sheet.moveTo(r.topLeft());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();
    QLinearGradient shade(r.topLeft(), r.bottomRight());
    shade.setColorAt(0.0, paper);
    shade.setColorAt(1.0, paper_shade);
    p.setPen(QPen(ink, line, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(shade);
    p.drawPath(sheet);

    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    corner.closeSubpath();
    p.setBrush(paper_shade.darker(108));
    p.drawPath(corner);

    // The table.
    const qreal margin = r.width() * 0.16;
    const QRectF table(r.left() + margin, r.top() + fold + r.height() * 0.06, r.width() - 2 * margin,
                       r.bottom() - (r.top() + fold + r.height() * 0.06) - margin);
    const int rows = detailed ? 4 : 3;
    const qreal row_h = table.height() / (rows + 1);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRect(QRectF(table.left(), table.top(), table.width(), row_h));
    p.setBrush(pale_blue);
    for (int i = 1; i <= rows; i += 2) p.drawRect(QRectF(table.left(), table.top() + i * row_h, table.width(), row_h));
    p.setPen(QPen(ink.lighter(150), line * 0.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(table);
    if (detailed) {
        const qreal x = table.left() + table.width() * 0.4;
        p.drawLine(QPointF(x, table.top()), QPointF(x, table.bottom()));
    }
}

// A bold arrow from one point to another.
void draw_arrow(QPainter& p, QPointF from, QPointF to, qreal width) {
    const QLineF axis(from, to);
    const qreal head = width * 1.9;
    QLineF shaft(from, to);
    shaft.setLength(axis.length() - head * 0.9);
    const QPointF n = QPointF(-axis.unitVector().dy(), axis.unitVector().dx()) * 1.0;
    const QPointF unit(axis.unitVector().dx(), axis.unitVector().dy());
    QPainterPath arrow;
    arrow.moveTo(from + n * (width / 2));
    arrow.lineTo(shaft.p2() + n * (width / 2));
    arrow.lineTo(shaft.p2() + n * head);
    arrow.lineTo(to);
    arrow.lineTo(shaft.p2() - n * head);
    arrow.lineTo(shaft.p2() - n * (width / 2));
    arrow.lineTo(from - n * (width / 2));
    arrow.closeSubpath();
    (void)unit;
    QLinearGradient fill(from, to);
    fill.setColorAt(0.0, accent_light);
    fill.setColorAt(1.0, accent);
    p.setPen(QPen(accent.darker(140), width * 0.18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(arrow);
}

QImage canvas(int width, int height, int scale) {
    QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    return image;
}

// The icon: the database at the back left, the file at the front right, the arrow between
// them from 32 pixels up.
QImage icon(int size) {
    QImage image = canvas(size, size, 1);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const qreal line = std::max(1.0, s / 32.0);
    draw_database(p, QRectF(s * 0.06, s * 0.06, s * 0.50, s * 0.66), line);
    draw_file(p, QRectF(s * 0.50, s * 0.34, s * 0.44, s * 0.60), line, size >= 48);
    if (size >= 32) draw_arrow(p, QPointF(s * 0.30, s * 0.80), QPointF(s * 0.50, s * 0.80), s * 0.085);
    return image;
}

// The header picture sits on the white header band of the inner pages.
QImage header(int scale) {
    QImage image = canvas(49, 49, scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw_database(p, QRectF(3, 3, 25, 33), 1.0);
    draw_file(p, QRectF(25, 16, 21, 30), 1.0, false);
    draw_arrow(p, QPointF(13, 41), QPointF(25, 41), 3.6);
    return image;
}

// The watermark: a deep blue band with soft light, the database above, the arrow down, the file
// below.
QImage watermark(int scale) {
    const int w = 164, h = 314;
    QImage image = canvas(w, h, scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, w * 0.35, h);
    band.setColorAt(0.0, deep_blue);
    band.setColorAt(0.55, navy);
    band.setColorAt(1.0, QColor(0x08, 0x1a, 0x31));
    p.fillRect(QRectF(0, 0, w, h), band);

    // Soft light behind the motif and faint diagonal lines for depth.
    QRadialGradient glow(w * 0.5, h * 0.42, w * 0.85);
    glow.setColorAt(0.0, QColor(0x6f, 0xb1, 0xe8, 70));
    glow.setColorAt(1.0, QColor(0x6f, 0xb1, 0xe8, 0));
    p.fillRect(QRectF(0, 0, w, h), glow);
    p.setPen(QPen(QColor(255, 255, 255, 14), 1.0));
    for (int i = -h; i < w; i += 14) p.drawLine(QPointF(i, h), QPointF(i + h, 0));

    draw_database(p, QRectF(44, 42, 76, 96), 1.6);
    draw_arrow(p, QPointF(82, 148), QPointF(82, 190), 11);
    draw_file(p, QRectF(50, 200, 64, 84), 1.6, true);

    // A thin light edge towards the page.
    p.fillRect(QRectF(w - 1, 0, 1, h), QColor(255, 255, 255, 60));
    return image;
}

bool save(const QImage& image, const QString& folder, const QString& name, QStringList& names) {
    names << name;
    if (image.save(folder + QLatin1Char('/') + name)) return true;
    std::fprintf(stderr, "make_artwork: cannot write %s\n", qPrintable(folder + QLatin1Char('/') + name));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QStringList names;
    bool ok = save(watermark(1), folder, QStringLiteral("311.png"), names) &&
              save(watermark(2), folder, QStringLiteral("311@2x.png"), names) &&
              save(header(1), folder, QStringLiteral("312.png"), names) &&
              save(header(2), folder, QStringLiteral("312@2x.png"), names);
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        ok = ok && save(icon(size), folder, QStringLiteral("501-%1.png").arg(size), names);
    if (!ok) return 1;

    QFile list(folder + QStringLiteral("/vkpart.qrc"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QTextStream out(&list);
    out << "<RCC>\n  <qresource prefix=\"/vkp/art\">\n";
    for (const QString& name : names) out << "    <file>" << name << "</file>\n";
    out << "  </qresource>\n</RCC>\n";
    return 0;
}
