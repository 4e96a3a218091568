#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace qs {

class ZazeVurora;

// The centred placeholder where a list has nothing to show: a symbol, a
// title, a description of at most 300 px and, when both a title and an
// action are given, a secondary button.
class FlowEmptyState : public QWidget {
    Q_OBJECT
public:
    FlowEmptyState(const QString &icon, const QString &title, const QString &description,
                   const QString &actionTitle = {}, std::function<void()> action = {}, QWidget *parent = nullptr);

    ZazeVurora *actionButton() const { return m_button; }

private:
    ZazeVurora *m_button = nullptr;
};

} // namespace qs
