#include "gui/gui_artwork.hpp"

#include <QFile>
#include <QGuiApplication>

namespace {

QString picture_path(int resource_id, const char* suffix) {
    return QStringLiteral(":/vkp/art/%1%2.png").arg(resource_id).arg(QLatin1String(suffix));
}

}  // namespace

// The resources live in a static library: they are registered once, before the first use.
static void ensure_resources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(vkpart);
        return true;
    }();
    (void)registered;
}

QPixmap gui_bitmap(int resource_id) {
    ensure_resources();
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    if (ratio > 1.0 && QFile::exists(picture_path(resource_id, "@2x"))) {
        QPixmap picture(picture_path(resource_id, "@2x"));
        picture.setDevicePixelRatio(2.0);
        return picture;
    }
    return QPixmap(picture_path(resource_id, ""));
}

QIcon gui_icon(int resource_id) {
    ensure_resources();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString path = QStringLiteral(":/vkp/art/%1-%2.png").arg(resource_id).arg(size);
        if (QFile::exists(path)) icon.addFile(path, QSize(size, size));
    }
    return icon;
}
