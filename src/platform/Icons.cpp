#include "Icons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QMutex>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace qs::Icons {
namespace {

// Exact names first: the symbols the screens use most.
const QHash<QString, QString> &exactMap()
{
    static const QHash<QString, QString> map = {
        {"chevron.right", "go-next"}, {"chevron.left", "go-previous"},
        {"chevron.down", "pan-down"}, {"chevron.up", "pan-up"},
        {"chevron.up.chevron.down", "pan-down"},
        {"arrow.right", "go-next"}, {"arrow.left", "go-previous"}, {"arrow.backward", "go-previous"},
        {"arrow.up", "go-up"}, {"arrow.down", "go-down"}, {"arrow.down.circle", "go-down"},
        {"arrow.clockwise", "view-refresh"}, {"arrow.counterclockwise", "edit-undo"},
        {"arrow.uturn.backward", "edit-undo"}, {"arrow.uturn.forward", "edit-redo"},
        {"arrow.triangle.2.circlepath", "emblem-synchronizing"}, {"sync.now", "emblem-synchronizing"},
        {"arrow.up.right", "go-jump"}, {"arrow.up.right.square", "go-jump"}, {"arrow.up.forward.square", "go-jump"},
        {"checkmark", "object-select"}, {"checkmark.circle", "emblem-ok"}, {"checkmark.circle.fill", "emblem-default"},
        {"checkmark.seal.fill", "emblem-default"}, {"checkmark.seal", "emblem-default"},
        {"checkmark.square", "checkbox-checked"}, {"checkmark.square.fill", "checkbox-checked"},
        {"checkmark.shield", "channel-secure"}, {"checkmark.shield.fill", "channel-secure"},
        {"xmark", "window-close"}, {"xmark.circle", "window-close"}, {"xmark.circle.fill", "window-close"},
        {"exclamationmark.triangle", "dialog-warning"}, {"exclamationmark.triangle.fill", "dialog-warning"},
        {"exclamationmark.circle", "dialog-error"}, {"exclamationmark.circle.fill", "dialog-error"},
        {"info.circle", "help-about"}, {"info.circle.fill", "help-about"},
        {"questionmark.circle", "dialog-question"}, {"questionmark.bubble", "help-faq"},
        {"doc", "text-x-generic"}, {"doc.fill", "text-x-generic"}, {"doc.text", "text-x-generic"},
        {"doc.text.fill", "text-x-generic"}, {"doc.richtext", "format-text-rich"}, {"doc.richtext.fill", "format-text-rich"},
        {"doc.plaintext", "format-text-plaintext"}, {"doc.on.doc", "edit-copy"}, {"doc.on.clipboard", "edit-paste"},
        {"doc.text.magnifyingglass", "edit-find"}, {"doc.zipper", "package-x-generic"},
        {"square.and.arrow.up", "document-send"}, {"square.and.arrow.up.fill", "document-send"},
        {"square.and.arrow.down", "document-save"}, {"square.and.arrow.down.fill", "document-save"},
        {"square.and.pencil", "document-edit"}, {"pencil", "document-edit"}, {"pencil.line", "document-edit"},
        {"trash", "user-trash"}, {"trash.fill", "user-trash"},
        {"folder", "folder"}, {"folder.fill", "folder"}, {"folder.badge.plus", "folder-new"},
        {"folder.fill.badge.plus", "folder-new"},
        {"person", "avatar-default"}, {"person.fill", "avatar-default"}, {"person.crop.circle", "avatar-default"},
        {"person.crop.circle.fill", "avatar-default"}, {"person.2", "system-users"}, {"person.2.fill", "system-users"},
        {"person.3", "system-users"}, {"person.3.fill", "system-users"}, {"person.badge.plus", "contact-new"},
        {"person.2.badge.plus", "contact-new"},
        {"lock", "changes-prevent"}, {"lock.fill", "changes-prevent"}, {"lock.open", "changes-allow"},
        {"lock.shield", "channel-secure"}, {"lock.shield.fill", "channel-secure"},
        {"wifi", "network-wireless"}, {"wifi.slash", "network-wireless-offline"},
        {"wifi.exclamationmark", "network-wireless-no-route"},
        {"icloud.slash", "network-offline"}, {"exclamationmark.icloud", "network-error"},
        {"icloud.and.arrow.up", "network-transmit"}, {"checkmark.icloud", "network-idle"}, {"cloud.fill", "folder-remote"},
        {"clock", "alarm"}, {"clock.fill", "alarm"}, {"timer", "alarm"}, {"stopwatch", "alarm"}, {"clock.arrow.circlepath", "document-open-recent"},
        {"calendar", "x-office-calendar"}, {"calendar.badge.clock", "x-office-calendar"},
        {"star", "non-starred"}, {"star.fill", "starred"}, {"star.slash", "non-starred"},
        {"pin", "view-pin"}, {"pin.fill", "view-pin"}, {"pin.slash", "view-pin"},
        {"bookmark", "user-bookmarks"}, {"bookmark.fill", "user-bookmarks"},
        {"magnifyingglass", "edit-find"}, {"plus", "list-add"}, {"minus", "list-remove"},
        {"plus.circle.fill", "list-add"}, {"plus.magnifyingglass", "zoom-in"}, {"minus.magnifyingglass", "zoom-out"},
        {"play.fill", "media-playback-start"}, {"pause.fill", "media-playback-pause"},
        {"stop.fill", "media-playback-stop"}, {"play.circle", "media-playback-start"},
        {"gearshape", "emblem-system"}, {"gearshape.fill", "emblem-system"}, {"gear", "emblem-system"},
        {"slider.horizontal.3", "preferences-system"},
        {"list.bullet", "view-list"}, {"list.number", "view-list-ordered"}, {"list.bullet.rectangle", "view-list"},
        {"square.grid.2x2", "view-grid"}, {"square.grid.3x3", "view-app-grid"}, {"square.grid.3x3.fill", "view-app-grid"},
        {"sidebar.left", "sidebar-show"}, {"sidebar.right", "sidebar-show-right"},
        {"text.alignleft", "format-justify-left"}, {"text.aligncenter", "format-justify-center"},
        {"text.alignright", "format-justify-right"},
        {"bold", "format-text-bold"}, {"italic", "format-text-italic"}, {"underline", "format-text-underline"},
        {"strikethrough", "format-text-strikethrough"},
        {"link", "insert-link"}, {"link.badge.plus", "insert-link"},
        {"envelope", "mail-unread"}, {"envelope.open", "mail-read"}, {"paperplane.fill", "mail-send"},
        {"bubble.left", "chat-message-new"}, {"bubble.left.fill", "chat-message-new"},
        {"bubble.left.and.bubble.right", "chat-message-new"}, {"bubble.left.and.bubble.right.fill", "chat-message-new"},
        {"text.bubble", "chat-message-new"}, {"text.bubble.fill", "chat-message-new"},
        {"eye", "view-reveal"}, {"eye.slash", "view-conceal"},
        {"globe.americas", "web-browser"}, {"globe.americas.fill", "web-browser"}, {"safari.fill", "web-browser"},
        {"printer", "printer"}, {"externaldrive.badge.exclamationmark", "drive-harddisk"}, {"camera.fill", "camera-photo"}, {"photo", "image-x-generic"}, {"music.note", "audio-x-generic"},
        {"circle", "radio"}, {"arrow.down.doc", "document-save-as"}, {"tablecells", "x-office-spreadsheet"},
        {"plus.rectangle.on.folder", "folder-new"}, {"square.and.arrow.up.on.square", "document-send"},
        {"rectangle.split.2x1", "view-dual"},
        {"mic", "audio-input-microphone"}, {"mic.fill", "audio-input-microphone"},
        {"antenna.radiowaves.left.and.right", "network-wireless-hotspot"},
        {"dot.radiowaves.left.and.right", "network-wireless-hotspot"},
        {"sparkles", "starred"}, {"wand.and.stars", "starred"}, {"bolt.fill", "weather-storm"},
        {"tray.full", "mail-inbox"}, {"tray.and.arrow.down", "document-save"}, {"tray.and.arrow.down.fill", "document-save"},
        {"tray.and.arrow.up", "document-send"}, {"archivebox.fill", "package-x-generic"},
        {"ellipsis", "view-more"}, {"ellipsis.circle", "view-more"}, {"line.3.horizontal", "open-menu"},
        {"hand.raised", "action-unavailable"}, {"hand.raised.fill", "action-unavailable"},
        {"circle.slash", "action-unavailable"}, {"megaphone.fill", "audio-volume-high"},
        {"books.vertical", "accessories-dictionary"}, {"books.vertical.fill", "accessories-dictionary"},
        {"book.closed", "accessories-dictionary"}, {"text.book.closed", "accessories-dictionary"},
        {"chart.bar", "utilities-system-monitor"}, {"chart.bar.fill", "utilities-system-monitor"},
        {"chart.line.uptrend.xyaxis", "utilities-system-monitor"},
        {"keyboard", "input-keyboard"}, {"desktopcomputer", "computer"}, {"laptopcomputer", "computer"},
        {"externaldrive.badge.exclamationmark", "drive-harddisk"}, {"internaldrive.fill", "drive-harddisk"},
        {"house", "go-home"}, {"house.fill", "go-home"}, {"face.smiling", "face-smile"},
        {"square.stack", "edit-copy"}, {"rectangle.stack", "edit-copy"}, {"rectangle.on.rectangle", "edit-copy"},
    };
    return map;
}

// Families for everything else, by the symbol's first word.
const QHash<QString, QString> &familyMap()
{
    static const QHash<QString, QString> map = {
        {"chevron", "go-next"}, {"arrow", "go-next"}, {"checkmark", "object-select"},
        {"xmark", "window-close"}, {"exclamationmark", "dialog-warning"}, {"info", "dialog-information"},
        {"questionmark", "dialog-question"}, {"doc", "text-x-generic"}, {"person", "avatar-default"},
        {"lock", "changes-prevent"}, {"folder", "folder"}, {"trash", "user-trash"}, {"wifi", "network-wireless"},
        {"icloud", "folder-remote"}, {"cloud", "folder-remote"}, {"clock", "alarm"},
        {"calendar", "x-office-calendar"}, {"star", "starred"}, {"pin", "view-pin"}, {"bookmark", "user-bookmarks"},
        {"play", "media-playback-start"}, {"pause", "media-playback-pause"}, {"list", "view-list"},
        {"square", "view-grid"}, {"rectangle", "view-grid"}, {"text", "format-text-rich"},
        {"textformat", "font-select"}, {"bubble", "chat-message-new"}, {"quote", "chat-message-new"},
        {"envelope", "mail-unread"}, {"chart", "utilities-system-monitor"}, {"books", "accessories-dictionary"},
        {"book", "accessories-dictionary"}, {"building", "network-workgroup"}, {"globe", "web-browser"},
        {"tray", "mail-inbox"}, {"shield", "channel-secure"}, {"sparkle", "starred"}, {"sparkles", "starred"},
        {"plus", "list-add"}, {"minus", "list-remove"}, {"link", "insert-link"}, {"flag", "emblem-important"},
        {"timer", "alarm"}, {"trophy", "emblem-favorite"}, {"crown", "emblem-favorite"}, {"hand", "action-unavailable"},
        {"eye", "view-reveal"}, {"magnifyingglass", "edit-find"}, {"gearshape", "emblem-system"},
        {"slider", "preferences-system"}, {"antenna", "network-wireless-hotspot"}, {"dot", "network-wireless-hotspot"},
        {"paperplane", "mail-send"}, {"camera", "camera-photo"},
        {"pencil", "document-edit"}, {"sidebar", "sidebar-show"}, {"scale", "view-restore"},
    };
    return map;
}

QString themeRoot()
{
    static const QString root = [] {
        const QStringList candidates{QStringLiteral("/usr/share/icons/Adwaita/scalable"),
                                     QStringLiteral("/usr/local/share/icons/Adwaita/scalable")};
        for (const QString &c : candidates)
            if (QFileInfo(c).isDir())
                return c;
        return QString();
    }();
    return root;
}

QString findFile(const QString &themeName)
{
    static QMutex mutex;
    static QHash<QString, QString> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(themeName);
    if (it != cache.constEnd())
        return *it;
    QString found;
    const QString root = themeRoot();
    if (!root.isEmpty()) {
        const QString file = themeName + QStringLiteral("-symbolic.svg");
        const QStringList contexts = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &ctx : contexts) {
            const QString path = root + QLatin1Char('/') + ctx + QLatin1Char('/') + file;
            if (QFileInfo::exists(path)) {
                found = path;
                break;
            }
        }
    }
    cache.insert(themeName, found);
    return found;
}

QPixmap placeholder(int size, const QColor &color, qreal dpr)
{
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color);
    pen.setWidthF(qMax(1.0, size / 12.0));
    p.setPen(pen);
    const QRectF r(pen.widthF(), pen.widthF(), size - 2 * pen.widthF(), size - 2 * pen.widthF());
    p.drawRoundedRect(r, size / 5.0, size / 5.0);
    QFont f = p.font();
    f.setPixelSize(qMax(6, int(size * 0.6)));
    f.setBold(true);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
    return pm;
}

class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString name, QColor color) : m_name(std::move(name)), m_color(std::move(color)) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor c = m_color;
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.4);
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = qMin(rect.width(), rect.height());
        painter->drawPixmap(QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side),
                            Icons::pixmap(m_name, side, c, dpr));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_color); }

private:
    QString m_name;
    QColor m_color;
};

} // namespace

QString themeNameFor(const QString &symbolName)
{
    if (auto it = exactMap().constFind(symbolName); it != exactMap().constEnd())
        return *it;
    const QString first = symbolName.section(QLatin1Char('.'), 0, 0);
    if (auto it = familyMap().constFind(first); it != familyMap().constEnd())
        return *it;
    return {};
}

QString filePathFor(const QString &symbolName)
{
    const QString themeName = themeNameFor(symbolName);
    return themeName.isEmpty() ? QString() : findFile(themeName);
}

bool hasIcon(const QString &symbolName)
{
    return !filePathFor(symbolName).isEmpty();
}

QPixmap pixmap(const QString &symbolName, int size, const QColor &color, qreal dpr)
{
    size = qMax(1, size);
    const QString key = QStringLiteral("qs-symbol:%1:%2:%3:%4").arg(symbolName).arg(size).arg(color.name(QColor::HexArgb)).arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    const QString path = filePathFor(symbolName);
    QSvgRenderer renderer;
    if (path.isEmpty() || !renderer.load(path)) {
        QPixmap pm = placeholder(size, color, dpr);
        QPixmapCache::insert(key, pm);
        return pm;
    }
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    renderer.render(&p, QRectF(0, 0, size, size));
    // Symbolic icons are one colour: tint every drawn pixel.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(0, 0, size, size), color);
    p.end();
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon icon(const QString &symbolName, const QColor &color)
{
    return QIcon(new SymbolIconEngine(symbolName, color));
}

} // namespace qs::Icons
