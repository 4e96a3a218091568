#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qs {

// The user's speech times for the built-in formats and the prep bank, each
// kept under its own "speechTime.*" key. App-wide, not per account: every
// account on this machine shares them. Main thread only.
class SpeechTimeSettings : public QObject {
    Q_OBJECT
public:
    // A writable reference to one of the fields below.
    using KeyPath = int SpeechTimeSettings::*;

    enum class BaseFormat { pf, ld, policy };

    struct Field {
        QString label;
        KeyPath keyPath = nullptr;
    };

    // Two-way binding for the settings window: set() clamps to the field's
    // bounds before assigning.
    struct Binding {
        std::function<int()> get;
        std::function<void(int)> set;
    };

    static SpeechTimeSettings &shared();
    // Drops the shared instance so the next shared() reads the store again.
    static void resetSharedForTesting();

    // Fields in seconds. Assign only through set() so every change is saved.
    int pfConstructive = 240;
    int pfRebuttal = 240;
    int pfSummary = 180;
    int pfFinalFocus = 120;
    int ldAC = 360;
    int ldNC = 420;
    int ldCX = 180;
    int ld1AR = 240;
    int ld2NR = 360;
    int ld2AR = 180;
    int policyConstructive = 480;
    int policyCX = 180;
    int policyRebuttal = 300;
    int prepSeconds = 180;

    int value(KeyPath field) const { return this->*field; }
    // Stores the value as given (unclamped in memory) and saves it clamped.
    void set(KeyPath field, int value);
    Binding binding(KeyPath field);

    QList<QPair<QString, int>> segmentsWithTimes(const QStringList &columns, const QString &formatKey) const;
    QList<QPair<QString, int>> effectiveSegments(const QString &formatKey) const;
    qint64 roundTotalSeconds(BaseFormat baseFormat) const;

    void resetPF();
    void resetLD();
    void resetPolicy();
    void reset(BaseFormat format);

    static const QList<Field> &pfFields();
    static const QList<Field> &ldFields();
    static const QList<Field> &policyFields();
    static const QList<Field> &fields(BaseFormat format);

    static QString rawValue(BaseFormat format);
    static QString shortName(BaseFormat format);
    static QString representativeKey(BaseFormat format);
    static std::optional<BaseFormat> baseFormat(const QString &raw);
    static const QList<BaseFormat> &allFormats();

    // The defaults key and bounds of a field; empty key for a foreign pointer.
    static QString defaultsKey(KeyPath field);
    static int lowerBound(KeyPath field);
    static constexpr int kUpperBound = 1800;

signals:
    void changed();

private:
    SpeechTimeSettings();
    void save(KeyPath field);
    std::optional<int> duration(const QString &speech, const QString &formatKey) const;
    int defaultSeconds(const QString &formatKey) const;
};

} // namespace qs
