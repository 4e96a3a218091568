#pragma once

#include <QFont>
#include <QObject>
#include <QString>

namespace qs {

// The typeface and size of flow cell text and its headings, application
// wide (not per account), kept under "fontFamily", "fontSize" and
// "boldHeadings". Views redraw on its signals. Main thread only.
class FontSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY fontFamilyChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(bool boldHeadings READ boldHeadings WRITE setBoldHeadings NOTIFY boldHeadingsChanged)
public:
    static constexpr double defaultSize = 14;
    static constexpr double minimumSize = 8;
    static constexpr double maximumSize = 72;
    static constexpr int maximumFamilyLength = 256;

    static FontSettings &shared();
    // Reads the stored values again (tests, after changing the settings file).
    static void resetSharedForTesting();

    // A size that is not finite becomes 14; any other is clamped to 8...72.
    static double sanitizedSize(double size);

    QString fontFamily() const { return m_fontFamily; }
    double fontSize() const { return m_fontSize; }
    bool boldHeadings() const { return m_boldHeadings; }
    void setFontFamily(const QString &family);
    void setFontSize(double size);
    void setBoldHeadings(bool bold);

    // Cell text: the family at the size; "System", or a family this machine
    // lacks, gives the system font.
    QFont textFont() const;
    // Headings: two points larger (still at most 72), bold when asked.
    QFont headingFont() const;

    static QFont resolvedFont(const QString &family, double size);

signals:
    void fontFamilyChanged();
    void fontSizeChanged();
    void boldHeadingsChanged();

private:
    FontSettings();

    QString m_fontFamily;
    double m_fontSize = defaultSize;
    bool m_boldHeadings = false;
};

} // namespace qs
